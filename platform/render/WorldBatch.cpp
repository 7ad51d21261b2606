#include "platform/render/WorldBatch.h"

#include "platform/animation/Animator.h"
#include "platform/effects/Effects.h"
#include "platform/physics/Physics.h"
#include "platform/render/GatherWorkers.h"
#include "platform/render/Poses.h"
#include "platform/scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace engine::render {

namespace {

struct ShadowGroup {
    glm::vec2 min{1e30f};
    glm::vec2 max{-1e30f};
    float lowest = 1e30f;
    float alpha = 0.0f;
};

glm::mat4 PoseMatrix(const ModelPose& p)
{
    glm::mat4 m = glm::translate(glm::mat4(1.0f), p.offset);
    m = glm::rotate(m, p.roll, glm::vec3(0.0f, 0.0f, 1.0f));
    m = glm::rotate(m, p.pitch, glm::vec3(1.0f, 0.0f, 0.0f));
    return glm::scale(m, glm::vec3(1.0f, p.stretch, 1.0f));
}

uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

/// A number in 0..1 from a seed.
float Unit(uint32_t seed)
{
    return static_cast<float>(Hash(seed) & 0xffffffU) / static_cast<float>(0xffffff);
}

glm::vec3 UnitDirection(uint32_t seed)
{
    const float z = Unit(seed) * 2.0f - 1.0f;
    const float a = Unit(seed ^ 0x9e3779b9U) * glm::two_pi<float>();
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(a), z, r * std::sin(a)};
}

void AddParticles(const ParticleEffect& effect, WorldFrame& out)
{
    const int count = std::clamp(effect.count, 0, 512);
    if (count == 0 || effect.duration <= 0.0f) {
        return;
    }
    const std::string& kind = effect.kind;
    const glm::vec3 origin = effect.Object().GetTransform().Position();
    const float duration = effect.duration;
    const float progress = effect.Progress();
    const glm::vec4 base = effect.colour;
    const uint32_t seed = Hash(effect.Id().index * 7919U + effect.Id().generation);

    for (int i = 0; i < count; ++i) {
        const uint32_t s = Hash(seed + static_cast<uint32_t>(i) * 0x632be5abU);
        // A looping effect is a stream: every particle runs its own cycle.
        float age = effect.loop ? std::fmod(progress + static_cast<float>(i) / static_cast<float>(count), 1.0f) : progress;
        age = std::clamp(age, 0.0f, 1.0f);
        const float seconds = age * duration;
        const float speed = effect.spread * (0.45f + 0.55f * Unit(s ^ 0x51ed27U));
        glm::vec3 dir = UnitDirection(s);
        glm::vec3 position = origin;
        float size = effect.size;
        float alpha = base.a * (1.0f - age);
        bool additive = false;
        if (kind == "explosion") {
            dir.y = std::abs(dir.y);
            position += dir * speed * duration * (1.0f - (1.0f - age) * (1.0f - age)) * 0.6f;
            size *= 0.8f + 1.6f * age;
            additive = age < 0.35f;
        } else if (kind == "sparks") {
            dir.y = std::abs(dir.y) + 0.3f;
            position += dir * speed * seconds - glm::vec3(0.0f, 4.9f * seconds * seconds, 0.0f);
            position.y = std::max(position.y, 0.02f);
            size *= 0.5f;
            additive = true;
        } else if (kind == "smoke") {
            dir = glm::normalize(glm::vec3(dir.x * 0.35f, 1.0f, dir.z * 0.35f));
            position += dir * speed * seconds * 0.5f;
            size *= 1.0f + 2.0f * age;
            alpha *= 0.6f;
        } else if (kind == "glow") {
            position += dir * effect.size * 0.3f * Unit(s ^ 0xabcU);
            size *= 1.2f + 0.4f * std::sin(seconds * 12.0f + static_cast<float>(i));
            additive = true;
            alpha = base.a * 0.45f * (effect.loop ? 1.0f : 1.0f - age);
        } else { // burst
            position += dir * speed * seconds * (1.0f - 0.5f * age);
            size *= 1.0f - 0.5f * age;
        }
        if (alpha <= 0.004f || size <= 0.0f) {
            continue;
        }
        glm::vec4 colour(glm::vec3(base) * alpha, additive ? 0.0f : alpha);
        out.particles.push_back(ParticleInstance{glm::vec4(position, size), colour});
    }
}

} // namespace

void WorldFrame::Clear()
{
    for (auto& list : opaque) {
        list.clear();
    }
    for (auto& list : transparent) {
        list.clear();
    }
    shadows.clear();
    particles.clear();
    culled = 0;
    simplified = 0;
    poseSamples = 0;
}

size_t WorldFrame::ShapeCount() const
{
    size_t n = 0;
    for (int k = 0; k < kMeshKindCount; ++k) {
        n += opaque[k].size() + transparent[k].size();
    }
    return n;
}

int WorldFrame::DrawCalls() const
{
    int calls = 0;
    for (int k = 0; k < kMeshKindCount; ++k) {
        calls += opaque[k].empty() ? 0 : 1;
        calls += transparent[k].empty() ? 0 : 1;
    }
    calls += shadows.empty() ? 0 : 1;
    calls += particles.empty() ? 0 : 1;
    return calls;
}

std::array<glm::vec4, 6> FrustumPlanes(const glm::mat4& m)
{
    // Rows of the matrix (glm is column-major: m[column][row]).
    auto row = [&](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    std::array<glm::vec4, 6> planes{r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& p : planes) {
        const float length = glm::length(glm::vec3(p));
        if (length > 0.0f) {
            p /= length;
        }
    }
    return planes;
}

bool SphereVisible(const std::array<glm::vec4, 6>& planes, glm::vec3 centre, float radius)
{
    for (const glm::vec4& p : planes) {
        if (glm::dot(glm::vec3(p), centre) + p.w < -radius) {
            return false;
        }
    }
    return true;
}

Detail DetailFor(float share)
{
    if (share >= kFullDetailShare) {
        return Detail::Full;
    }
    return share >= kMinimalDetailShare ? Detail::Reduced : Detail::Minimal;
}

float ScreenShare(const CameraView& camera, glm::vec3 centre, float radius)
{
    const float w = (camera.viewProjection * glm::vec4(centre, 1.0f)).w;
    if (w <= radius) {
        return 1e30f;
    }
    return radius * camera.projection[1][1] / w;
}

namespace {

/// A motion's pose at one state time, shared by the figures that show it.
struct PoseSample {
    glm::mat4 pose{1.0f};
    float swing = 0.0f;
    /// cos and sin of the swing of a leg and of an arm on the model's left
    /// (on the right the sine changes sign).
    float legCos = 1.0f, legSin = 0.0f;
    float armCos = 1.0f, armSin = 0.0f;
};

/// One posed Animator's model this frame.
struct Figure {
    int32_t sample = -1; // into samples
    glm::mat4 world{1.0f};
    glm::mat4 posedWorld{1.0f};
    /// The highest top of its legs, in its own frame: where they swing from.
    float hip = -1e30f;
    /// Its shapes' box in its own frame, their swing allowed for.
    glm::vec3 low{1e30f};
    glm::vec3 high{-1e30f};
    /// The radius of its largest part, and that part (into pending).
    float largest = -1.0f;
    int32_t largestShape = -1;
    bool hidden = false;
    Detail detail = Detail::Full;
};

/// The motion of one Animator, kept from frame to frame at its place in the
/// list of Animators and checked against the Animator, its definition's
/// reading, its state and its object's parent.
struct MotionEntry {
    ComponentId animator;
    uint32_t revision = 0;
    int state = -1;
    const SceneObject* parent = nullptr;
    Motion motion = Motion::None;
};

/// The limb of a shape's object name, kept at the shape's place in the list
/// of shapes and checked against the name (names longer than `text` are
/// read every time).
struct LimbEntry {
    std::array<char, 22> text{};
    uint8_t length = 0xff; // 0xff: nothing kept
    Limb limb = Limb::Body;
};

} // namespace

// The working lists of BuildWorld. Objects are looked up by their slot
// index in the scene: every list by index is reset after use, entry by entry.
// The motions of the Animators and the limbs of the shapes' names are kept
// from frame to frame (see MotionEntry and LimbEntry).
struct WorldScratch {
    /// A shape, with its figure and shadow group, before the legs' hips are known.
    struct Pending {
        glm::mat4 matrix; // offset included; in the figure's frame, else the world
        // The shape's fields, read once.
        glm::vec4 colour;
        glm::vec3 size;
        glm::vec3 half; // half extents of its box in the figure's frame (figures only)
        float radius;   // of the sphere round that box
        const ShapeRenderer* shape;
        int32_t figure; // into figures, -1: none (or a figure without motion)
        uint32_t group; // object index of its shadow group
        Limb limb;
        MeshKind kind;
        bool castShadow;
        bool drawn; // false: see-through entirely, nothing to do
        // What it adds to its group's shadow (EmitShapes).
        bool shadow;
        glm::vec3 shadowCentre;
        glm::vec3 shadowExtent;
    };
    /// An Animator as the parallel part of GatherFigures finds it.
    struct Found {
        uint32_t object = 0;
        Motion motion = Motion::None;
        float time = 0.0f;
        glm::mat4 world{1.0f};
    };
    /// A shape's placement in its figure's frame as last worked out, kept at
    /// the shape's component index from frame to frame. It holds while the
    /// shape's offset and the revision of every object from the shape's up to
    /// (not including) the figure's stay the same, and none of them has become
    /// a figure or gained a RigidBody.
    struct ShapeMemo {
        static constexpr int kChain = 3;
        glm::mat4 matrix{1.0f}; // offset included
        glm::vec3 offset{0.0f};
        ComponentId shape;      // null: nothing kept
        uint32_t figureObject = 0;
        std::array<const SceneObject*, kChain> chain{}; // the shape's object first
        std::array<uint32_t, kChain> indices{};         // their object indices
        std::array<uint32_t, kChain> revisions{};
        uint8_t steps = 0; // objects in chain
        Limb limb = Limb::Body;
        // The box in the figure's frame for a shape of `size`.
        glm::vec3 size{-1.0f};
        glm::vec3 half{0.0f};
        float radius = 0.0f;
    };
    /// What one range of EmitShapes draws; the first range writes to the frame itself.
    struct EmitPart {
        std::array<std::vector<ShapeInstance>, kMeshKindCount> opaque;
        std::array<std::vector<ShapeInstance>, kMeshKindCount> transparent;
        size_t culled = 0;
        size_t simplified = 0;
    };
    std::unique_ptr<GatherWorkers> workers;
    std::vector<Found> found;
    std::vector<EmitPart> parts;
    std::vector<Figure> figures;
    std::vector<uint32_t> figureObjects; // object index of each figure
    std::vector<int32_t> figureAt;       // by object index: into figures, -1: none, -2: no motion
    std::vector<const SceneObject*> bodies; // open addressing: the objects with a RigidBody, nullptr: free
    std::vector<ShadowGroup> groups;
    std::vector<uint32_t> groupObjects; // object index of each group
    std::vector<int32_t> groupAt;       // by object index: into groups, -1: none
    std::vector<Pending> pending;
    std::vector<PoseSample> samples;
    std::vector<uint64_t> sampleKeys;
    std::vector<int32_t> sampleSlots; // open addressing over sampleKeys, -1: free
    std::vector<MotionEntry> motions; // by place in the list of Animators
    std::vector<LimbEntry> limbs;     // by place in the list of shapes
    std::vector<ShapeMemo> memos;     // by component index of the shape
    std::vector<uint32_t> highestShape; // per range of FindShapes: the highest component index met

    template <class T>
    static void Fit(std::vector<T>& byIndex, uint32_t index, T none)
    {
        if (index >= byIndex.size()) {
            byIndex.resize(static_cast<size_t>(index) + 1 + byIndex.size() / 2, none);
        }
    }
    void Reset()
    {
        for (uint32_t i : figureObjects) {
            figureAt[i] = -1;
        }
        for (uint32_t i : groupObjects) {
            groupAt[i] = -1;
        }
        figures.clear();
        figureObjects.clear();
        groups.clear();
        groupObjects.clear();
        samples.clear();
        sampleKeys.clear();
    }
};

namespace {

// Below these a range is not worth waking a thread for.
constexpr size_t kFiguresPerThread = 512;
constexpr size_t kShapesPerThread = 1024;

// ---- figures ------------------------------------------------------------------------------

bool NamedLikeBoss(const SceneObject& object)
{
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        if (LooksLikeBoss(o->Name())) {
            return true;
        }
    }
    return false;
}

/// The Animator's motion; the names are read again when its state, its
/// definition or its object's parent changes.
Motion FigureMotion(const Animator& animator, MotionEntry& entry)
{
    const int state = animator.CurrentStateIndex();
    const SceneObject* parent = animator.Object().Parent();
    if (entry.animator != animator.Id() || entry.revision != animator.Revision() || entry.state != state ||
        entry.parent != parent) {
        entry = MotionEntry{animator.Id(), animator.Revision(), state, parent,
                            MotionFor(animator.CurrentState(), NamedLikeBoss(animator.Object()))};
    }
    return entry.motion;
}

bool HasBody(const WorldScratch& s, const SceneObject* object)
{
    const size_t mask = s.bodies.size() - 1;
    for (size_t slot = Hash(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object) >> 4)) & mask;
         s.bodies[slot] != nullptr; slot = (slot + 1) & mask) {
        if (s.bodies[slot] == object) {
            return true;
        }
    }
    return false;
}

void GatherBodies(const Scene& scene, WorldScratch& s)
{
    const std::vector<RigidBody*> bodies = scene.FindAll<RigidBody>();
    size_t slots = 16;
    while (slots < bodies.size() * 2) {
        slots *= 2;
    }
    s.bodies.assign(slots, nullptr);
    const size_t mask = slots - 1;
    for (const RigidBody* body : bodies) {
        const SceneObject* object = &body->Object();
        size_t slot = Hash(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object) >> 4)) & mask;
        while (s.bodies[slot] != nullptr && s.bodies[slot] != object) {
            slot = (slot + 1) & mask;
        }
        s.bodies[slot] = object;
    }
}

/// The shared pose of a motion at a state time: worked out on first use this frame.
int32_t SampleFor(Motion motion, float stateTime, WorldScratch& s)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &stateTime, sizeof bits);
    const uint64_t key = (static_cast<uint64_t>(motion) << 32) | bits;
    const size_t mask = s.sampleSlots.size() - 1;
    size_t slot = Hash(bits ^ (static_cast<uint32_t>(motion) * 0x9e3779b9U)) & mask;
    while (s.sampleSlots[slot] >= 0) {
        if (s.sampleKeys[static_cast<size_t>(s.sampleSlots[slot])] == key) {
            return s.sampleSlots[slot];
        }
        slot = (slot + 1) & mask;
    }
    const ModelPose pose = PoseFor(motion, stateTime);
    PoseSample sample;
    sample.pose = PoseMatrix(pose);
    sample.swing = pose.swing;
    sample.legCos = std::cos(pose.swing);
    sample.legSin = std::sin(pose.swing);
    sample.armCos = std::cos(-0.7f * pose.swing);
    sample.armSin = std::sin(-0.7f * pose.swing);
    const auto index = static_cast<int32_t>(s.samples.size());
    s.sampleSlots[slot] = index;
    s.sampleKeys.push_back(key);
    s.samples.push_back(sample);
    return index;
}

glm::mat4 LocalMatrixOf(const Transform& t)
{
    const glm::mat3 r = glm::mat3_cast(t.LocalRotation());
    const glm::vec3 scale = t.LocalScale();
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(r[0] * scale.x, 0.0f);
    m[1] = glm::vec4(r[1] * scale.y, 0.0f);
    m[2] = glm::vec4(r[2] * scale.z, 0.0f);
    m[3] = glm::vec4(t.LocalPosition(), 1.0f);
    return m;
}

/// The object's world matrix from the local ones, the root's first: what
/// Transform caches, worked out the same way without writing to any cache (so
/// that several threads can ask at once).
glm::mat4 WorldFromLocals(const SceneObject& object)
{
    const glm::mat4 local = LocalMatrixOf(object.GetTransform());
    const SceneObject* parent = object.Parent();
    return parent == nullptr ? local : WorldFromLocals(*parent) * local;
}

/// The world matrix of the last grandparent seen: figures mostly stand under
/// the same level object, whose chain need not be worked out again.
struct GrandparentMemo {
    const SceneObject* object = nullptr;
    glm::mat4 world{1.0f};
};

glm::mat4 FigureWorld(const SceneObject& object, GrandparentMemo& memo)
{
    const SceneObject* parent = object.Parent();
    const SceneObject* grandparent = parent == nullptr ? nullptr : parent->Parent();
    if (grandparent == nullptr) {
        return WorldFromLocals(object);
    }
    if (grandparent != memo.object) {
        memo.object = grandparent;
        memo.world = WorldFromLocals(*grandparent);
    }
    return memo.world * LocalMatrixOf(parent->GetTransform()) * LocalMatrixOf(object.GetTransform());
}

void FindFigures(const std::vector<Animator*>& animators, WorldScratch& s, size_t first, size_t last)
{
    GrandparentMemo memo; // for this frame only: the locals change from frame to frame
    for (size_t i = first; i < last; ++i) {
        if (i + 8 < last) {
            __builtin_prefetch(animators[i + 8]);
            __builtin_prefetch(&animators[i + 8]->Object());
        }
        const Animator& animator = *animators[i];
        WorldScratch::Found& f = s.found[i];
        f.object = animator.Object().Id().index;
        f.motion = FigureMotion(animator, s.motions[i]);
        f.time = animator.StateTime();
        if (f.motion != Motion::None) {
            f.world = FigureWorld(animator.Object(), memo);
        }
    }
}

void GatherFigures(const Scene& scene, WorldScratch& s)
{
    const std::vector<Animator*> animators = scene.FindAll<Animator>();
    size_t slots = 16;
    while (slots < animators.size() * 2) {
        slots *= 2;
    }
    s.sampleSlots.assign(slots, -1);
    s.motions.resize(animators.size());
    s.found.resize(animators.size());
    s.workers->Run(animators.size(), kFiguresPerThread, [&](int, size_t first, size_t last) { FindFigures(animators, s, first, last); });
    for (const WorldScratch::Found& found : s.found) {
        WorldScratch::Fit(s.figureAt, found.object, int32_t{-1});
        if (s.figureAt[found.object] != -1) {
            continue; // a second Animator on the object: the first one poses it
        }
        s.figureObjects.push_back(found.object);
        if (found.motion == Motion::None) {
            s.figureAt[found.object] = -2;
            continue;
        }
        Figure f;
        f.sample = SampleFor(found.motion, found.time, s);
        f.world = found.world;
        f.posedWorld = f.world * s.samples[static_cast<size_t>(f.sample)].pose;
        s.figureAt[found.object] = static_cast<int32_t>(s.figures.size());
        s.figures.push_back(f);
    }
    GatherBodies(scene, s);
}

// ---- shapes -------------------------------------------------------------------------------

/// The object's matrix in the frame of `figure`, an object `steps` above it
/// (0: the object itself).
glm::mat4 InFigureFrame(const SceneObject& object, const SceneObject* figure, int steps)
{
    if (steps <= 1) {
        return steps == 0 ? glm::mat4(1.0f) : LocalMatrixOf(object.GetTransform());
    }
    glm::mat4 m(1.0f);
    for (const SceneObject* o = &object; o != nullptr && o != figure; o = o->Parent()) {
        m = LocalMatrixOf(o->GetTransform()) * m;
    }
    return m;
}

Limb LimbOf(const std::string& name, LimbEntry& entry)
{
    if (name.size() >= entry.text.size()) {
        return LimbFor(name);
    }
    if (entry.length != name.size() || std::memcmp(entry.text.data(), name.data(), name.size()) != 0) {
        entry.length = static_cast<uint8_t>(name.size());
        std::memcpy(entry.text.data(), name.data(), name.size());
        entry.limb = LimbFor(name);
    }
    return entry.limb;
}

// The shape's figure (the nearest Animator at or above it) and shadow group
// (the nearest object at or above it with an Animator or a RigidBody, else
// its own object). Returns the figure's object, `steps` above the shape's.
const SceneObject* FindFigureAndGroup(const SceneObject& object, WorldScratch& s, WorldScratch::Pending& p, int& steps)
{
    bool grouped = false;
    steps = 0;
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent(), ++steps) {
        const uint32_t index = o->Id().index;
        const int32_t figure = index < s.figureAt.size() ? s.figureAt[index] : -1;
        const bool body = HasBody(s, o);
        if (!grouped && (figure != -1 || body)) {
            p.group = index;
            grouped = true;
        }
        if (figure != -1) {
            p.figure = figure >= 0 ? figure : -1;
            return o;
        }
    }
    return nullptr;
}

/// The half extents along the axes of the box of a shape of `size` placed by `m`.
glm::vec3 HalfExtents(const glm::mat4& m, glm::vec3 size)
{
    const glm::vec3 half = 0.5f * size;
    return glm::abs(glm::vec3(m[0]) * half.x) + glm::abs(glm::vec3(m[1]) * half.y) + glm::abs(glm::vec3(m[2]) * half.z);
}

/// Asks for the memory a few shapes ahead: the gather waits on memory far
/// more than it computes.
void Prefetch(const std::vector<ShapeRenderer*>& shapes, size_t i, size_t last)
{
    if (i + 16 < last) {
        __builtin_prefetch(shapes[i + 16]);
    }
    if (i + 8 < last) {
        const SceneObject& object = shapes[i + 8]->Object();
        __builtin_prefetch(&object);
    }
}

int32_t FigureAtIndex(const WorldScratch& s, uint32_t index)
{
    return index < s.figureAt.size() ? s.figureAt[index] : -1;
}

/// Whether the shape's memo still holds (see ShapeMemo); if so, its figure,
/// group, limb and matrix go to `p`. Reads no object but those on the way to
/// the figure, and of those only the revision.
bool FromMemo(const WorldScratch::ShapeMemo& m, const ShapeRenderer& shape, const WorldScratch& s, WorldScratch::Pending& p)
{
    if (m.shape != shape.Id() || m.offset != shape.offset) {
        return false;
    }
    bool grouped = false;
    for (int k = 0; k < m.steps; ++k) {
        // Each object is the parent of the one before, which kept its parent.
        const SceneObject* o = m.chain[k];
        if (o->Revision() != m.revisions[k] || FigureAtIndex(s, m.indices[k]) != -1) {
            return false;
        }
        if (!grouped && HasBody(s, o)) {
            p.group = m.indices[k];
            grouped = true;
        }
    }
    const int32_t figure = FigureAtIndex(s, m.figureObject);
    if (figure < 0) {
        return false;
    }
    p.group = grouped ? p.group : m.figureObject;
    p.figure = figure;
    p.limb = m.limb;
    p.matrix = m.matrix;
    return true;
}

/// Keeps what FindShapes worked out for a shape `steps` below its figure.
void KeepMemo(WorldScratch::ShapeMemo& m, const ShapeRenderer& shape, const SceneObject& figure, int steps,
              const WorldScratch::Pending& p)
{
    if (steps > WorldScratch::ShapeMemo::kChain) {
        m.shape = ComponentId{};
        return;
    }
    const SceneObject* o = &shape.Object();
    for (int k = 0; k < steps; ++k, o = o->Parent()) {
        m.chain[k] = o;
        m.indices[k] = o->Id().index;
        m.revisions[k] = o->Revision();
    }
    m.steps = static_cast<uint8_t>(steps);
    m.figureObject = figure.Id().index;
    m.matrix = p.matrix;
    m.offset = shape.offset;
    m.limb = p.limb;
    m.shape = shape.Id();
}

/// The shape's figure, group, limb and matrix in the figure's frame worked
/// out from the scene (FindShapes, when its memo does not hold).
void PlaceShape(const ShapeRenderer& shape, WorldScratch& s, WorldScratch::Pending& p, size_t place,
                WorldScratch::ShapeMemo* memo)
{
    const SceneObject& object = shape.Object();
    p.group = object.Id().index;
    int steps = 0;
    const SceneObject* figureObject = FindFigureAndGroup(object, s, p, steps);
    if (p.figure < 0) {
        if (memo != nullptr) {
            memo->shape = ComponentId{};
        }
        return;
    }
    p.matrix = glm::translate(InFigureFrame(object, figureObject, steps), shape.offset);
    p.limb = LimbOf(object.Name(), s.limbs[place]);
    if (memo != nullptr) {
        KeepMemo(*memo, shape, *figureObject, steps, p);
    }
}

/// The half extents and radius of a figure's shape in the figure's frame:
/// taken from `from` when its size is the shape's, else worked out; kept in `to`.
void BoxInFigure(WorldScratch::Pending& p, const WorldScratch::ShapeMemo* from, WorldScratch::ShapeMemo* to)
{
    if (from != nullptr && from->size == p.size) {
        p.half = from->half;
        p.radius = from->radius;
        return;
    }
    p.half = HalfExtents(p.matrix, p.size);
    p.radius = glm::length(p.half);
    if (to != nullptr && !to->shape.IsNull()) {
        to->size = p.size;
        to->half = p.half;
        to->radius = p.radius;
    }
}

// The shapes first..last: their fields, figure, group and limb; the matrix in
// the figure's frame (the world matrix of the others comes later, on one
// thread). Shapes of figures whose memo holds take it from there.
void FindShapes(const std::vector<ShapeRenderer*>& shapes, WorldScratch& s, int part, size_t first, size_t last)
{
    uint32_t highest = 0;
    for (size_t i = first; i < last; ++i) {
        Prefetch(shapes, i, last);
        const ShapeRenderer* shape = shapes[i];
        WorldScratch::Pending& p = s.pending[i];
        p.drawn = shape->colour.a > 0.002f;
        if (!p.drawn) {
            continue;
        }
        p.colour = shape->colour;
        p.size = shape->size;
        p.shape = shape;
        p.figure = -1;
        p.limb = Limb::Body;
        p.kind = shape->Mesh();
        p.castShadow = shape->castShadow;
        const uint32_t index = shape->Id().index;
        highest = std::max(highest, index);
        WorldScratch::ShapeMemo* memo = index < s.memos.size() ? &s.memos[index] : nullptr;
        const bool kept = memo != nullptr && FromMemo(*memo, *shape, s, p);
        if (!kept) {
            p.figure = -1;
            p.limb = Limb::Body;
            PlaceShape(*shape, s, p, i, memo);
        }
        if (p.figure >= 0) {
            BoxInFigure(p, kept ? memo : nullptr, memo);
        }
    }
    s.highestShape[static_cast<size_t>(part)] = highest;
}

void GatherShapes(const Scene& scene, WorldScratch& s)
{
    const std::vector<ShapeRenderer*> shapes = scene.FindAll<ShapeRenderer>();
    s.limbs.resize(shapes.size());
    s.pending.resize(shapes.size());
    s.highestShape.assign(static_cast<size_t>(s.workers->Threads()), 0);
    s.workers->Run(shapes.size(), kShapesPerThread,
                   [&](int part, size_t first, size_t last) { FindShapes(shapes, s, part, first, last); });
    // Room for the memos of every shape met, from the next frame on.
    const uint32_t highest = *std::max_element(s.highestShape.begin(), s.highestShape.end());
    if (!shapes.empty() && highest >= s.memos.size()) {
        s.memos.resize(static_cast<size_t>(highest) + 1 + highest / 4);
    }
    for (WorldScratch::Pending& p : s.pending) {
        if (!p.drawn) {
            continue;
        }
        if (p.figure < 0) {
            p.matrix = glm::translate(p.shape->Object().GetTransform().WorldMatrix(), p.shape->offset);
        } else if (p.limb == Limb::Leg) {
            Figure& f = s.figures[static_cast<size_t>(p.figure)];
            f.hip = std::max(f.hip, p.matrix[1].y * 0.5f * p.size.y + p.matrix[3].y);
        }
    }
}

/// The limb's swing angle (cos, sin) this frame, and its pivot's height.
struct Swing {
    float c = 1.0f, s = 0.0f;
    float pivotY = 0.0f;
};

Swing SwingOf(const WorldScratch::Pending& p, const Figure& f, const PoseSample& sample)
{
    const glm::mat4& local = p.matrix;
    const float side = local[3].x < 0.0f ? 1.0f : -1.0f;
    Swing w;
    if (p.limb == Limb::Leg) {
        w = Swing{sample.legCos, sample.legSin * side, f.hip};
    } else {
        w = Swing{sample.armCos, sample.armSin * side, local[1].y * 0.5f * p.size.y + local[3].y};
    }
    return w;
}

// Each figure's box (swing allowed for), its largest part, whether it is
// hidden with its shadow, and its level of detail.
void BoundFigures(WorldScratch& s, const std::array<glm::vec4, 6>& planes, const CameraView& camera)
{
    for (size_t i = 0; i < s.pending.size(); ++i) {
        WorldScratch::Pending& p = s.pending[i];
        if (!p.drawn || p.figure < 0) {
            continue;
        }
        Figure& f = s.figures[static_cast<size_t>(p.figure)];
        const PoseSample& sample = s.samples[static_cast<size_t>(f.sample)];
        const glm::vec3 half = p.half;
        const glm::vec3 centre(p.matrix[3]);
        float allowance = 0.0f;
        if (p.limb != Limb::Body && sample.swing != 0.0f) {
            // Every point moves by at most the angle times its distance to the pivot.
            const float angle = std::abs(sample.swing) * (p.limb == Limb::Leg ? 1.0f : 0.7f);
            allowance = angle * (std::abs(SwingOf(p, f, sample).pivotY - centre.y) + p.radius);
        }
        f.low = glm::min(f.low, centre - half - allowance);
        f.high = glm::max(f.high, centre + half + allowance);
        if (p.radius > f.largest) {
            f.largest = p.radius;
            f.largestShape = static_cast<int32_t>(i);
        }
    }
    for (Figure& f : s.figures) {
        if (f.largestShape < 0) {
            continue;
        }
        const glm::mat4& m = f.posedWorld;
        const float scale = std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
        const glm::vec3 centre(m * glm::vec4((f.low + f.high) * 0.5f, 1.0f));
        const float radius = glm::length(f.high - f.low) * 0.5f * scale;
        if (SphereVisible(planes, centre, radius)) {
            f.detail = DetailFor(ScreenShare(camera, centre, radius));
            continue;
        }
        // Out of view; its blob (see EmitShadows) lies on the ground below it,
        // at most this wide, and is gone above 6 units.
        const float lowest = centre.y - radius;
        const float blob = radius * (1.05f + 0.1f * std::max(0.0f, centre.y + radius));
        f.hidden = lowest >= 6.0f || !SphereVisible(planes, glm::vec3(centre.x, 0.0f, centre.z), radius + blob);
    }
}

// The shape's matrix posed by its figure: legs (boots included) swing about
// the hips, arms about their own top.
glm::mat4 Posed(const WorldScratch::Pending& p, const Figure& f, const PoseSample& sample)
{
    glm::mat4 local = p.matrix; // the shape in the figure's frame
    if (p.limb != Limb::Body && sample.swing != 0.0f && f.detail == Detail::Full) {
        // A turn about the x axis through the pivot (x and z of the limb's centre).
        const Swing w = SwingOf(p, f, sample);
        const float pivotZ = local[3].z;
        for (int c = 0; c < 4; ++c) {
            const float wy = c == 3 ? w.pivotY : 0.0f;
            const float wz = c == 3 ? pivotZ : 0.0f;
            const float y = local[c].y - wy;
            const float z = local[c].z - wz;
            local[c].y = w.c * y - w.s * z + wy;
            local[c].z = w.s * y + w.c * z + wz;
        }
    }
    return f.posedWorld * local;
}

void AddToShadow(WorldScratch& s, uint32_t group, glm::vec3 centre, glm::vec3 extent, float alpha)
{
    WorldScratch::Fit(s.groupAt, group, int32_t{-1});
    if (s.groupAt[group] < 0) {
        s.groupAt[group] = static_cast<int32_t>(s.groups.size());
        s.groupObjects.push_back(group);
        s.groups.emplace_back();
    }
    ShadowGroup& g = s.groups[static_cast<size_t>(s.groupAt[group])];
    g.min = glm::min(g.min, glm::vec2(centre.x - extent.x, centre.z - extent.z));
    g.max = glm::max(g.max, glm::vec2(centre.x + extent.x, centre.z + extent.z));
    g.lowest = std::min(g.lowest, centre.y - extent.y);
    g.alpha = std::max(g.alpha, alpha);
}

/// Whether the figure's level of detail leaves the shape out.
bool LeftOut(const WorldScratch::Pending& p, const Figure& f, size_t index)
{
    switch (f.detail) {
    case Detail::Full: return false;
    case Detail::Reduced: return p.radius < 0.5f * f.largest;
    case Detail::Minimal: return static_cast<int32_t>(index) != f.largestShape;
    }
    return false;
}

// The shapes first..last, posed, culled and sorted into `part`'s lists; what
// each adds to its shadow is kept with it for EmitShadows.
void EmitRange(WorldScratch& s, const std::array<glm::vec4, 6>& planes, glm::vec3 eye, WorldScratch::EmitPart& part,
               size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i) {
        WorldScratch::Pending& p = s.pending[i];
        p.shadow = false;
        if (!p.drawn) {
            continue;
        }
        glm::mat4 m = p.matrix;
        if (p.figure >= 0) {
            const Figure& f = s.figures[static_cast<size_t>(p.figure)];
            if (f.hidden) {
                ++part.culled;
                continue;
            }
            if (LeftOut(p, f, i)) {
                ++part.simplified;
                continue;
            }
            m = Posed(p, f, s.samples[static_cast<size_t>(f.sample)]);
        }
        // World half extents of the shape's box.
        const glm::vec3 extent = HalfExtents(m, p.size);
        const glm::vec3 centre(m[3]);
        if (p.castShadow && p.kind != MeshKind::Plane && centre.y + extent.y > 0.05f) {
            p.shadow = true;
            p.shadowCentre = centre;
            p.shadowExtent = extent;
        }
        if (!SphereVisible(planes, centre, glm::length(extent))) {
            ++part.culled;
            continue;
        }
        const glm::vec3 toCamera = centre - eye;
        ShapeInstance instance{m, p.colour, glm::vec4(p.size, glm::dot(toCamera, toCamera))};
        const int k = static_cast<int>(p.kind);
        (p.colour.a < 0.999f ? part.transparent[k] : part.opaque[k]).push_back(instance);
    }
}

void EmitShapes(WorldScratch& s, const std::array<glm::vec4, 6>& planes, WorldFrame& out)
{
    s.parts.resize(static_cast<size_t>(s.workers->Threads()));
    // The first range writes straight into the frame, the others follow it in order.
    std::swap(s.parts[0].opaque, out.opaque);
    std::swap(s.parts[0].transparent, out.transparent);
    s.workers->Run(s.pending.size(), kShapesPerThread, [&](int part, size_t first, size_t last) {
        EmitRange(s, planes, out.camera.position, s.parts[static_cast<size_t>(part)], first, last);
    });
    std::swap(s.parts[0].opaque, out.opaque);
    std::swap(s.parts[0].transparent, out.transparent);
    for (size_t i = 0; i < s.parts.size(); ++i) {
        WorldScratch::EmitPart& part = s.parts[i];
        for (int k = 0; k < kMeshKindCount && i > 0; ++k) {
            out.opaque[k].insert(out.opaque[k].end(), part.opaque[k].begin(), part.opaque[k].end());
            out.transparent[k].insert(out.transparent[k].end(), part.transparent[k].begin(), part.transparent[k].end());
            part.opaque[k].clear();
            part.transparent[k].clear();
        }
        out.culled += part.culled;
        out.simplified += part.simplified;
        part.culled = part.simplified = 0;
    }
    for (const WorldScratch::Pending& p : s.pending) {
        if (p.drawn && p.shadow) {
            AddToShadow(s, p.group, p.shadowCentre, p.shadowExtent, p.colour.a);
        }
    }
    for (auto& list : out.transparent) {
        std::sort(list.begin(), list.end(), [](const ShapeInstance& a, const ShapeInstance& b) { return a.size.w > b.size.w; });
    }
}

void EmitShadows(const WorldScratch& s, const std::array<glm::vec4, 6>& planes, WorldFrame& out)
{
    for (const ShadowGroup& g : s.groups) {
        const float height = std::max(g.lowest, 0.0f);
        const float fade = std::clamp(1.0f - height / 6.0f, 0.0f, 1.0f);
        const float alpha = 0.42f * fade * g.alpha;
        if (alpha <= 0.01f) {
            continue;
        }
        const glm::vec2 c = (g.min + g.max) * 0.5f;
        // The blob spreads and softens a little as the group rises.
        const glm::vec2 e = (g.max - g.min) * 0.5f * (1.05f + 0.1f * height);
        if (!SphereVisible(planes, glm::vec3(c.x, 0.0f, c.y), std::max(e.x, e.y))) {
            continue;
        }
        out.shadows.push_back(ShadowInstance{glm::vec4(c, e), glm::vec4(0.02f, alpha, 0.0f, 0.0f)});
    }
}

} // namespace

void BuildWorld(const Scene& scene, const CameraView& camera, WorldFrame& out)
{
    out.Clear();
    out.camera = camera;
    if (out.scratch == nullptr) {
        out.scratch = std::make_shared<WorldScratch>();
    }
    WorldScratch& s = *out.scratch;
    const int threads = out.threads > 0 ? out.threads : kDefaultGatherThreads;
    if (s.workers == nullptr || s.workers->Threads() != threads) {
        s.workers = std::make_unique<GatherWorkers>(threads);
    }
    const std::array<glm::vec4, 6> planes = FrustumPlanes(camera.viewProjection);
    GatherFigures(scene, s);
    // First the shapes with their figure; legs need the figure's hip height,
    // which is known once every leg of it has been seen. Then the figures
    // are culled and given their level of detail before any shape is posed.
    GatherShapes(scene, s);
    BoundFigures(s, planes, camera);
    EmitShapes(s, planes, out);
    EmitShadows(s, planes, out);
    out.poseSamples = s.samples.size();
    s.Reset();
    for (const ParticleEffect* effect : scene.FindAll<ParticleEffect>()) {
        if (effect->IsPlaying()) {
            AddParticles(*effect, out);
        }
    }
}

} // namespace engine::render
