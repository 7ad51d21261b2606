#include "platform/render/WorldBatch.h"

#include "platform/animation/Animator.h"
#include "platform/effects/Effects.h"
#include "platform/physics/Physics.h"
#include "platform/render/GatherWorkers.h"
#include "platform/render/Poses.h"
#include "platform/render/SceneWalk.h"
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
    walked = 0;
    refound = 0;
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
    // The last row of the view-projection times (centre, 1), summed as the whole product sums it.
    const glm::mat4& m = camera.viewProjection;
    const float w = (m[0][3] * centre.x + m[1][3] * centre.y) + (m[2][3] * centre.z + m[3][3]);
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

/// A figure to pose this frame: small, for the serial part of the gather writes one per figure.
struct FigureAt {
    int32_t sample = -1; // into samples
    uint32_t memo = 0;   // object index of its FigureMemo
    uint32_t found = 0;  // into found
};

/// A figure as it is posed and emitted.
struct Figure {
    glm::mat4 posedWorld{1.0f};
    /// Its shapes' box in its own frame, their swing allowed for.
    glm::vec3 low{1e30f};
    glm::vec3 high{-1e30f};
    bool hidden = false;
    /// Its sphere is wholly in view: so is every shape's centre, and no shape can be culled.
    bool inside = false;
    Detail detail = Detail::Full;
};

/// The motion of a figure's Animator, checked against the Animator, its
/// definition's reading, its state and its object's parent.
struct MotionEntry {
    ComponentId animator;
    uint32_t revision = 0;
    int state = -1;
    const SceneObject* parent = nullptr;
    Motion motion = Motion::None;
};

} // namespace

// The working lists of BuildWorld, and what it keeps from one gather to the
// next: the walk of the scene and, per figure, its shapes.
struct WorldScratch {
    /// What a figure's shape is checked against when the shapes report a
    /// change or an object below the figure's moved: the shape and the fields
    /// its placement was worked out for. Apart from KeptShape, which is what
    /// drawing the figure reads.
    struct ShapeCheck {
        const ShapeRenderer* shape = nullptr;
        const SceneObject* object = nullptr;
        glm::vec3 offset{0.0f}; // what `matrix` was worked out for
        glm::vec3 half{0.0f};   // of its box in the figure's frame
        uint8_t steps = 0;      // its object below the figure's
    };
    /// A shape of a figure as last worked out, with the fields it is drawn with.
    struct KeptShape {
        glm::mat4 matrix{1.0f}; // in the figure's frame, offset included
        glm::vec4 colour{0.0f};
        glm::vec3 size{-1.0f}; // what `half` and `radius` were worked out for (x < 0: nothing yet)
        float radius = 0.0f;   // of the sphere round its box
        uint32_t group = 0;    // object index of its shadow group
        MeshKind kind = MeshKind::Box;
        Limb limb = Limb::Body;
        bool castShadow = false;
        bool drawn = false; // some opacity
    };
    /// A figure's shapes, kept at its object's index. They hold while the
    /// figure's object, its Animator and its StructureRevision are the same
    /// (so the pointers do: a shape or object cannot go without a change of
    /// that count). The shapes' fields are read again when one of them
    /// reports a change (`changes`); each shape's matrix is worked out again
    /// when its offset or the Revision of an object below the figure's
    /// changed, its box when its size did.
    struct FigureMemo {
        ObjectId object;
        ComponentId animator;
        uint32_t structure = 0;
        uint32_t revision = 0; // of the figure's object: its name is read again when it moves
        uint32_t seen = 0;     // of `changes`, when the shapes were last read
        ShapeChanges changes;  // the figure's shapes report to it
        std::vector<ShapeCheck> checks;
        std::vector<KeptShape> shapes;
        /// Every object below the figure's down to its shapes, with its Revision.
        std::vector<std::pair<const SceneObject*, uint32_t>> below;
        std::string name; // of the figure's object: the limb of shapes on it
        MotionEntry motion;
        /// Where the figure's object, its transform, its Animator, its parent
        /// and the parent's transform were in the last gather: asked for
        /// ahead of the next one (never read through).
        std::array<const void*, 5> seenAt{};
        /// The figure's local matrix, worked out for that Revision of its object.
        glm::mat4 local{1.0f};
        uint32_t localRevision = 0;
        // From the drawn shapes alone.
        float hip = -1e30f; // the highest top of its legs: where they swing from
        float largest = -1.0f;
        int32_t largestShape = -1; // into shapes
        uint32_t drawn = 0;
        /// Their box in the figure's frame, limbs still, and how far a limb's
        /// point may move per radian of swing (the largest of them).
        glm::vec3 low{1e30f};
        glm::vec3 high{-1e30f};
        float reach = 0.0f;
    };
    /// A figure as the parallel part of GatherFigures finds it.
    struct Found {
        uint32_t memo = 0;
        Motion motion = Motion::None;
        bool live = false;
        bool refound = false;
        float time = 0.0f;
        uint32_t parent = kNoParent; // object index of the figure's parent
        glm::mat4 parentWorld{1.0f};
        glm::mat4 world{1.0f};
    };
    static constexpr uint32_t kNoParent = 0xffffffffU;
    /// A shape outside any posed figure.
    struct Loose {
        const ShapeRenderer* shape = nullptr;
        uint32_t group = 0;
    };
    /// What shapes of one group next to each other in a range add to its
    /// shadow (summed as AddToShadow sums them into the group).
    struct ShadowPiece {
        glm::vec2 min;
        glm::vec2 max;
        float lowest;
        float alpha;
        uint32_t group;
    };
    /// What one range of figures or loose shapes draws; the first writes to the frame itself.
    struct EmitPart {
        std::array<std::vector<ShapeInstance>, kMeshKindCount> opaque;
        std::array<std::vector<ShapeInstance>, kMeshKindCount> transparent;
        std::vector<ShadowPiece> shadows;
        size_t culled = 0;
        size_t simplified = 0;
    };
    std::unique_ptr<GatherWorkers> workers;
    SceneWalk walk;
    std::vector<WalkItem> figureItems;
    std::vector<Found> found;
    std::vector<Loose> loose;
    std::vector<EmitPart> parts;
    std::vector<FigureAt> figures;
    std::vector<FigureMemo> memos; // by object index of the figure
    /// By object index: the gather that last saw a figure under it, and that figure (into found).
    std::vector<std::pair<uint64_t, uint32_t>> parentAt;
    uint64_t gathers = 0;
    std::vector<ShadowGroup> groups;
    std::vector<uint32_t> groupObjects; // object index of each group
    std::vector<int32_t> groupAt;       // by object index: into groups, -1: none
    std::vector<PoseSample> samples;
    std::vector<uint64_t> sampleKeys;
    std::vector<int32_t> sampleSlots; // open addressing over sampleKeys, -1: free

    template <class T>
    static void Fit(std::vector<T>& byIndex, uint32_t index, T none)
    {
        if (index >= byIndex.size()) {
            byIndex.resize(static_cast<size_t>(index) + 1 + byIndex.size() / 2, none);
        }
    }
    void Reset()
    {
        for (uint32_t i : groupObjects) {
            groupAt[i] = -1;
        }
        figures.clear();
        groups.clear();
        groupObjects.clear();
        samples.clear();
        sampleKeys.clear();
    }
};

namespace {

using KeptShape = WorldScratch::KeptShape;
using FigureMemo = WorldScratch::FigureMemo;

// Below these a range is not worth waking a thread for.
constexpr size_t kFiguresPerThread = 256;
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
Motion FigureMotion(const Animator& animator, const SceneObject* parent, MotionEntry& entry)
{
    const int state = animator.CurrentStateIndex();
    if (entry.animator != animator.Id() || entry.revision != animator.Revision() || entry.state != state ||
        entry.parent != parent) {
        entry = MotionEntry{animator.Id(), animator.Revision(), state, parent,
                            MotionFor(animator.CurrentState(), NamedLikeBoss(animator.Object()))};
    }
    return entry.motion;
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

/// The world matrix of an object's parent (at the root, none).
glm::mat4 ParentWorld(const SceneObject* parent, GrandparentMemo& memo)
{
    if (parent == nullptr) {
        return glm::mat4(1.0f);
    }
    const SceneObject* grandparent = parent->Parent();
    if (grandparent == nullptr) {
        return LocalMatrixOf(parent->GetTransform());
    }
    if (grandparent != memo.object) {
        memo.object = grandparent;
        memo.world = WorldFromLocals(*grandparent);
    }
    return memo.world * LocalMatrixOf(parent->GetTransform());
}

// ---- a figure's shapes ----------------------------------------------------------------------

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

/// The half extents along the axes of the box of a shape of `size` placed by `m`.
glm::vec3 HalfExtents(const glm::mat4& m, glm::vec3 size)
{
    const glm::vec3 half = 0.5f * size;
    return glm::abs(glm::vec3(m[0]) * half.x) + glm::abs(glm::vec3(m[1]) * half.y) + glm::abs(glm::vec3(m[2]) * half.z);
}

/// The shapes of `object` and below it up to other figures, with their
/// shadow groups (the nearest object at or above them with a RigidBody, else
/// the figure's own), `steps` below the figure's object, and the objects on
/// the way to them (only those: an object with a live shape below it cannot
/// be removed or moved without a change of the figure's StructureRevision).
void CollectShapes(const SceneObject& object, uint32_t group, int steps, FigureMemo& m)
{
    for (const auto& c : object.Components()) {
        if (IsLiveShape(*c)) {
            KeptShape k;
            k.group = group;
            m.shapes.push_back(k);
            const auto* shape = static_cast<const ShapeRenderer*>(c.get());
            shape->ReportTo(m.changes);
            m.checks.push_back(WorldScratch::ShapeCheck{shape, &object, glm::vec3(0.0f), glm::vec3(0.0f),
                                                        static_cast<uint8_t>(std::min(steps, 255))});
        }
    }
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        const SceneObject* child = object.Child(i);
        if (child == nullptr || !child->ActiveInScene()) {
            continue;
        }
        const Carried carried = CarriedBy(*child);
        if (carried.animator != nullptr) {
            continue; // a figure of its own
        }
        const size_t shapes = m.shapes.size();
        const size_t below = m.below.size();
        m.below.emplace_back(child, child->Revision() + 1); // +1: placed on the first check
        CollectShapes(*child, carried.body ? child->Id().index : group, steps + 1, m);
        if (m.shapes.size() == shapes) {
            // No shape below it: it could go without a change of the figure's count.
            m.below.resize(below);
        }
    }
}

/// Starts the memo of a figure afresh from the scene.
void NewMemo(FigureMemo& m, const SceneObject& figure, ComponentId animator)
{
    m.object = figure.Id();
    m.animator = animator;
    m.structure = figure.StructureRevision();
    m.shapes.clear();
    m.checks.clear();
    m.below.clear();
    m.name.clear();
    m.motion = MotionEntry{};
    if (m.changes == nullptr) {
        m.changes = std::make_shared<std::atomic<uint32_t>>(0);
    }
    CollectShapes(figure, figure.Id().index, 0, m);
    m.name = figure.Name();
    m.revision = figure.Revision();
    m.localRevision = m.revision - 1; // worked out on first use
    m.seen = m.changes->load(std::memory_order_relaxed) - 1; // the shapes are read on the first check
}

/// The height a limb swings about (`hip`: the figure's legs').
float PivotOf(const KeptShape& k, float hip, glm::vec3 size)
{
    return k.limb == Limb::Leg ? hip : k.matrix[1].y * 0.5f * size.y + k.matrix[3].y;
}

/// What follows from the drawn shapes alone: the hip, the largest part, the
/// box with the limbs still and the reach of their swing.
void Summarise(FigureMemo& m)
{
    m.hip = -1e30f;
    m.largest = -1.0f;
    m.largestShape = -1;
    m.drawn = 0;
    m.low = glm::vec3(1e30f);
    m.high = glm::vec3(-1e30f);
    m.reach = 0.0f;
    for (size_t i = 0; i < m.shapes.size(); ++i) {
        const KeptShape& k = m.shapes[i];
        if (k.drawn && k.limb == Limb::Leg) {
            m.hip = std::max(m.hip, k.matrix[1].y * 0.5f * k.size.y + k.matrix[3].y);
        }
    }
    for (size_t i = 0; i < m.shapes.size(); ++i) {
        const KeptShape& k = m.shapes[i];
        if (!k.drawn) {
            continue;
        }
        ++m.drawn;
        const glm::vec3 centre(k.matrix[3]);
        m.low = glm::min(m.low, centre - m.checks[i].half);
        m.high = glm::max(m.high, centre + m.checks[i].half);
        if (k.limb != Limb::Body) {
            // Every point moves by at most the angle times its distance to the pivot.
            const float factor = k.limb == Limb::Leg ? 1.0f : 0.7f;
            m.reach = std::max(m.reach, factor * (std::abs(PivotOf(k, m.hip, k.size) - centre.y) + k.radius));
        }
        if (k.radius > m.largest) {
            m.largest = k.radius;
            m.largestShape = static_cast<int32_t>(i);
        }
    }
}

/// Reads the figure's shapes again and checks what is kept against them: a
/// placement is worked out again when an object below the figure's moved (or
/// the figure was renamed) or the offset changed, a box when the placement or
/// size did.
void ReadShapes(FigureMemo& m, const SceneObject& figure, bool moved, bool renamed)
{
    bool changed = false;
    for (size_t i = 0; i < m.checks.size(); ++i) {
        WorldScratch::ShapeCheck& c = m.checks[i];
        KeptShape& k = m.shapes[i];
        const ShapeRenderer& shape = *c.shape;
        shape.ReportTo(m.changes); // back from another frame kept of the scene, if one took it
        const bool drawn = shape.colour.a > 0.002f;
        k.colour = shape.colour;
        k.kind = shape.Mesh();
        k.castShadow = shape.castShadow;
        if (moved || c.offset != shape.offset || k.size != shape.size || drawn != k.drawn || (renamed && c.steps == 0)) {
            k.matrix = glm::translate(InFigureFrame(*c.object, &figure, c.steps), shape.offset);
            k.limb = LimbFor(c.object->Name());
            c.half = HalfExtents(k.matrix, shape.size);
            k.radius = glm::length(c.half);
            c.offset = shape.offset;
            k.size = shape.size;
            k.drawn = drawn;
            changed = true;
        }
    }
    if (changed) {
        Summarise(m);
    }
}

/// Checks what is kept of the figure's shapes: they are read again when one
/// of them reported a change, an object below the figure's moved or the
/// figure was renamed.
void CheckShapes(FigureMemo& m, const SceneObject& figure)
{
    bool moved = false;
    for (auto& [object, revision] : m.below) {
        if (object->Revision() != revision) {
            revision = object->Revision();
            moved = true;
        }
    }
    bool renamed = false;
    if (figure.Revision() != m.revision) {
        m.revision = figure.Revision();
        renamed = figure.Name() != m.name;
        if (renamed) {
            m.name = figure.Name();
        }
    }
    const uint32_t changes = m.changes->load(std::memory_order_relaxed);
    if (moved || renamed || changes != m.seen) {
        m.seen = changes;
        ReadShapes(m, figure, moved, renamed);
    }
}

/// The figure's memo (worked out again if it does not hold), motion, time and
/// world matrix; its shapes are checked if it has a motion.
void FindFigure(const Scene& scene, const WalkItem& item, WorldScratch& s, WorldScratch::Found& f, GrandparentMemo& grandparent)
{
    f.memo = item.object.index;
    f.parent = WorldScratch::kNoParent;
    const SceneObject* object = scene.Get(item.object);
    const auto* animator = static_cast<const Animator*>(scene.Get(item.component));
    f.live = object != nullptr && animator != nullptr;
    if (!f.live) {
        return;
    }
    FigureMemo& m = s.memos[item.object.index];
    f.refound = m.object != item.object || m.animator != item.component || m.structure != object->StructureRevision();
    if (f.refound) {
        NewMemo(m, *object, item.component);
    }
    const SceneObject* parent = object->Parent();
    m.seenAt = {object, &object->GetTransform(), animator, parent, parent == nullptr ? nullptr : &parent->GetTransform()};
    f.motion = FigureMotion(*animator, parent, m.motion);
    f.time = animator->StateTime();
    if (f.motion != Motion::None) {
        f.parent = parent == nullptr ? WorldScratch::kNoParent : parent->Id().index;
        f.parentWorld = ParentWorld(parent, grandparent);
        if (object->Revision() != m.localRevision) {
            m.localRevision = object->Revision();
            m.local = LocalMatrixOf(object->GetTransform());
        }
        f.world = f.parentWorld * m.local;
        CheckShapes(m, *object);
    }
}

/// Asks for the memory of the figures a few places ahead: the gather waits
/// on memory far more than it computes. Furthest ahead their memos, then the
/// memos' lists, then, nearer, what those point to.
void Prefetch(const WorldScratch& s, size_t i, size_t last)
{
    if (i + 12 < last) {
        const auto* memo = reinterpret_cast<const char*>(&s.memos[s.figureItems[i + 12].object.index]);
        for (size_t line = 0; line < sizeof(FigureMemo); line += 64) {
            __builtin_prefetch(memo + line);
        }
    }
    if (i + 8 < last) {
        const FigureMemo& m = s.memos[s.figureItems[i + 8].object.index];
        __builtin_prefetch(m.changes.get());
        __builtin_prefetch(m.below.data());
        for (const void* at : m.seenAt) {
            __builtin_prefetch(at);
        }
    }
    if (i + 4 >= last) {
        return;
    }
    const FigureMemo& m = s.memos[s.figureItems[i + 4].object.index];
    if (m.changes != nullptr && m.changes->load(std::memory_order_relaxed) != m.seen) {
        for (const WorldScratch::ShapeCheck& c : m.checks) {
            __builtin_prefetch(&c.shape->mesh);
            __builtin_prefetch(&c.shape->colour);
            __builtin_prefetch(&c.shape->offset);
        }
    }
    // Their counts sit just before the transform.
    for (const auto& below : m.below) {
        __builtin_prefetch(reinterpret_cast<const char*>(&below.first->GetTransform()) - sizeof(uint32_t));
    }
}

void FindFigures(const Scene& scene, WorldScratch& s, size_t first, size_t last)
{
    GrandparentMemo grandparent; // for this gather only: the locals change from frame to frame
    for (size_t i = first; i < last; ++i) {
        Prefetch(s, i, last);
        FindFigure(scene, s.figureItems[i], s, s.found[i], grandparent);
    }
}

// The walk's figures (with their shapes checked) and loose shapes; the shapes
// of figures without a motion are loose too, in their shadow groups.
void GatherFigures(const Scene& scene, WorldScratch& s)
{
    ++s.gathers;
    s.figureItems.clear();
    s.loose.clear();
    uint32_t highest = 0;
    const std::vector<WalkItem>& items = s.walk.Walk(scene);
    if (s.walk.Restarted()) {
        s.memos.clear(); // of another scene
    }
    for (const WalkItem& item : items) {
        if (item.figure) {
            s.figureItems.push_back(item);
            highest = std::max(highest, item.object.index);
        } else if (const auto* shape = static_cast<const ShapeRenderer*>(scene.Get(item.component))) {
            s.loose.push_back(WorldScratch::Loose{shape, item.group});
        }
    }
    if (!s.figureItems.empty() && highest >= s.memos.size()) {
        s.memos.resize(static_cast<size_t>(highest) + 1 + highest / 4);
    }
    size_t slots = 16;
    while (slots < s.figureItems.size() * 2) {
        slots *= 2;
    }
    s.sampleSlots.assign(slots, -1);
    s.found.resize(s.figureItems.size());
    s.workers->Run(s.figureItems.size(), kFiguresPerThread,
                   [&](int, size_t first, size_t last) { FindFigures(scene, s, first, last); });
    for (const WorldScratch::Found& found : s.found) {
        if (!found.live) {
            continue;
        }
        if (found.motion == Motion::None) {
            const FigureMemo& m = s.memos[found.memo];
            for (size_t i = 0; i < m.shapes.size(); ++i) {
                s.loose.push_back(WorldScratch::Loose{m.checks[i].shape, m.shapes[i].group});
            }
            continue;
        }
        if (found.parent != WorldScratch::kNoParent) {
            WorldScratch::Fit(s.parentAt, found.parent, std::pair<uint64_t, uint32_t>{0, 0});
            s.parentAt[found.parent] = {s.gathers, static_cast<uint32_t>(&found - s.found.data())};
        }
        s.figures.push_back(FigureAt{SampleFor(found.motion, found.time, s), found.memo,
                                     static_cast<uint32_t>(&found - s.found.data())});
    }
}

// ---- posing and emitting ------------------------------------------------------------------

/// The limb's swing angle (cos, sin) this frame, and its pivot's height.
struct Swing {
    float c = 1.0f, s = 0.0f;
    float pivotY = 0.0f;
};

Swing SwingOf(const KeptShape& k, glm::vec3 size, const FigureMemo& m, const PoseSample& sample)
{
    const float side = k.matrix[3].x < 0.0f ? 1.0f : -1.0f;
    const float pivot = PivotOf(k, m.hip, size);
    if (k.limb == Limb::Leg) {
        return Swing{sample.legCos, sample.legSin * side, pivot};
    }
    return Swing{sample.armCos, sample.armSin * side, pivot};
}

/// The figure's box (its limbs' swing allowed for), whether it is hidden
/// with its shadow, and its level of detail.
void BoundFigure(Figure& f, const FigureMemo& m, const PoseSample& sample, const std::array<glm::vec4, 6>& planes,
                 const CameraView& camera)
{
    const float allowance = std::abs(sample.swing) * m.reach;
    f.low = m.low - allowance;
    f.high = m.high + allowance;
    const glm::mat4& w = f.posedWorld;
    // The largest column's length (the root of the largest square: the same bits, one root).
    const glm::vec3 c0(w[0]), c1(w[1]), c2(w[2]);
    const float scale = std::sqrt(std::max({glm::dot(c0, c0), glm::dot(c1, c1), glm::dot(c2, c2)}));
    const glm::vec3 centre(w * glm::vec4((f.low + f.high) * 0.5f, 1.0f));
    const float radius = glm::length(f.high - f.low) * 0.5f * scale;
    if (SphereVisible(planes, centre, radius)) {
        f.detail = DetailFor(ScreenShare(camera, centre, radius));
        f.inside = SphereVisible(planes, centre, -radius);
        return;
    }
    // Out of view; its blob (see EmitShadows) lies on the ground below it,
    // at most this wide, and is gone above 6 units.
    const float lowest = centre.y - radius;
    const float blob = radius * (1.05f + 0.1f * std::max(0.0f, centre.y + radius));
    f.hidden = lowest >= 6.0f || !SphereVisible(planes, glm::vec3(centre.x, 0.0f, centre.z), radius + blob);
}

// The shape's matrix posed by its figure: legs (boots included) swing about
// the hips, arms about their own top.
glm::mat4 Posed(const KeptShape& k, glm::vec3 size, const FigureMemo& m, const Figure& f, const PoseSample& sample)
{
    glm::mat4 local = k.matrix; // the shape in the figure's frame
    if (k.limb != Limb::Body && sample.swing != 0.0f && f.detail == Detail::Full) {
        // A turn about the x axis through the pivot (x and z of the limb's centre).
        const Swing w = SwingOf(k, size, m, sample);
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

/// Whether the figure's level of detail leaves its `index`-th shape out.
bool LeftOut(const KeptShape& k, const FigureMemo& m, const Figure& f, size_t index)
{
    switch (f.detail) {
    case Detail::Full: return false;
    case Detail::Reduced: return k.radius < 0.5f * m.largest;
    case Detail::Minimal: return static_cast<int32_t>(index) != m.largestShape;
    }
    return false;
}

/// What a shape placed by `m` in the world adds to the frame: its shadow
/// piece, and itself unless it is out of view.
struct Placed {
    glm::mat4 m;
    glm::vec4 colour;
    glm::vec3 size;
    uint32_t group;
    MeshKind kind;
    bool castShadow;
    /// Known to be in view (its figure's sphere is wholly inside it).
    bool inView = false;
};

void Emit(const Placed& p, const std::array<glm::vec4, 6>& planes, glm::vec3 eye, WorldScratch::EmitPart& part)
{
    // World half extents of the shape's box.
    const glm::vec3 extent = HalfExtents(p.m, p.size);
    const glm::vec3 centre(p.m[3]);
    if (p.castShadow && p.kind != MeshKind::Plane && centre.y + extent.y > 0.05f) {
        const glm::vec2 low(centre.x - extent.x, centre.z - extent.z);
        const glm::vec2 high(centre.x + extent.x, centre.z + extent.z);
        const float lowest = centre.y - extent.y;
        if (!part.shadows.empty() && part.shadows.back().group == p.group) {
            WorldScratch::ShadowPiece& piece = part.shadows.back();
            piece.min = glm::min(piece.min, low);
            piece.max = glm::max(piece.max, high);
            piece.lowest = std::min(piece.lowest, lowest);
            piece.alpha = std::max(piece.alpha, p.colour.a);
        } else {
            part.shadows.push_back(WorldScratch::ShadowPiece{low, high, lowest, p.colour.a, p.group});
        }
    }
    if (!p.inView && !SphereVisible(planes, centre, glm::length(extent))) {
        ++part.culled;
        return;
    }
    const glm::vec3 toCamera = centre - eye;
    ShapeInstance instance{p.m, p.colour, glm::vec4(p.size, glm::dot(toCamera, toCamera))};
    const int k = static_cast<int>(p.kind);
    (p.colour.a < 0.999f ? part.transparent[k] : part.opaque[k]).push_back(instance);
}

// The figures first..last: bounded, culled whole or posed and emitted shape by shape.
void EmitFigures(WorldScratch& s, const std::array<glm::vec4, 6>& planes, const CameraView& camera,
                 WorldScratch::EmitPart& part, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i) {
        const FigureAt& at = s.figures[i];
        const FigureMemo& m = s.memos[at.memo];
        const PoseSample& sample = s.samples[static_cast<size_t>(at.sample)];
        if (m.largestShape < 0) {
            continue;
        }
        Figure f;
        f.posedWorld = s.found[at.found].world * sample.pose;
        BoundFigure(f, m, sample, planes, camera);
        if (f.hidden) {
            part.culled += m.drawn;
            continue;
        }
        for (size_t k = 0; k < m.shapes.size(); ++k) {
            const KeptShape& shape = m.shapes[k];
            if (!shape.drawn) {
                continue;
            }
            if (LeftOut(shape, m, f, k)) {
                ++part.simplified;
                continue;
            }
            Emit(Placed{Posed(shape, shape.size, m, f, sample), shape.colour, shape.size, shape.group, shape.kind,
                        shape.castShadow, f.inside},
                 planes, camera.position, part);
        }
    }
}

// The loose shapes first..last, placed from their objects' world matrices.
void EmitLoose(WorldScratch& s, const std::array<glm::vec4, 6>& planes, glm::vec3 eye, WorldScratch::EmitPart& part,
               size_t first, size_t last)
{
    GrandparentMemo grandparent;
    for (size_t i = first; i < last; ++i) {
        const WorldScratch::Loose& loose = s.loose[i];
        const ShapeRenderer& shape = *loose.shape;
        if (shape.colour.a <= 0.002f) {
            continue;
        }
        // A figure's parent was placed already (often the shape's too: marks beside a figure).
        const SceneObject& object = shape.Object();
        const SceneObject* parent = object.Parent();
        const uint32_t at = parent == nullptr ? WorldScratch::kNoParent : parent->Id().index;
        const bool placed = at < s.parentAt.size() && s.parentAt[at].first == s.gathers;
        const glm::mat4 parentWorld = placed ? s.found[s.parentAt[at].second].parentWorld : ParentWorld(parent, grandparent);
        const glm::mat4 m = glm::translate(parentWorld * LocalMatrixOf(object.GetTransform()), shape.offset);
        Emit(Placed{m, shape.colour, shape.size, loose.group, shape.Mesh(), shape.castShadow}, planes, eye, part);
    }
}

void AddToShadow(WorldScratch& s, const WorldScratch::ShadowPiece& piece)
{
    WorldScratch::Fit(s.groupAt, piece.group, int32_t{-1});
    if (s.groupAt[piece.group] < 0) {
        s.groupAt[piece.group] = static_cast<int32_t>(s.groups.size());
        s.groupObjects.push_back(piece.group);
        s.groups.emplace_back();
    }
    ShadowGroup& g = s.groups[static_cast<size_t>(s.groupAt[piece.group])];
    g.min = glm::min(g.min, piece.min);
    g.max = glm::max(g.max, piece.max);
    g.lowest = std::min(g.lowest, piece.lowest);
    g.alpha = std::max(g.alpha, piece.alpha);
}

// Joins the ranges' lists in order (the first one is the frame's own) and
// sums the shadow pieces into their groups.
void JoinParts(WorldScratch& s, WorldFrame& out)
{
    for (size_t i = 0; i < s.parts.size(); ++i) {
        WorldScratch::EmitPart& part = s.parts[i];
        for (int k = 0; k < kMeshKindCount && i > 0; ++k) {
            out.opaque[k].insert(out.opaque[k].end(), part.opaque[k].begin(), part.opaque[k].end());
            out.transparent[k].insert(out.transparent[k].end(), part.transparent[k].begin(), part.transparent[k].end());
            part.opaque[k].clear();
            part.transparent[k].clear();
        }
        for (const WorldScratch::ShadowPiece& piece : part.shadows) {
            AddToShadow(s, piece);
        }
        part.shadows.clear();
        out.culled += part.culled;
        out.simplified += part.simplified;
        part.culled = part.simplified = 0;
    }
}

void EmitShapes(WorldScratch& s, const std::array<glm::vec4, 6>& planes, WorldFrame& out)
{
    const auto ranges = static_cast<size_t>(s.workers->MaxParts());
    s.parts.resize(2 * ranges);
    std::swap(s.parts[0].opaque, out.opaque);
    std::swap(s.parts[0].transparent, out.transparent);
    s.workers->Run(s.figures.size(), kFiguresPerThread, [&](int part, size_t first, size_t last) {
        EmitFigures(s, planes, out.camera, s.parts[static_cast<size_t>(part)], first, last);
    });
    s.workers->Run(s.loose.size(), kShapesPerThread, [&](int part, size_t first, size_t last) {
        EmitLoose(s, planes, out.camera.position, s.parts[ranges + static_cast<size_t>(part)], first, last);
    });
    std::swap(s.parts[0].opaque, out.opaque);
    std::swap(s.parts[0].transparent, out.transparent);
    JoinParts(s, out);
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
    // The figures with their shapes and the loose shapes; then each figure is
    // bounded, culled and given its level of detail before its shapes are posed.
    GatherFigures(scene, s);
    EmitShapes(s, planes, out);
    EmitShadows(s, planes, out);
    out.poseSamples = s.samples.size();
    out.walked = s.walk.Visited();
    for (const WorldScratch::Found& found : s.found) {
        out.refound += found.refound ? 1 : 0;
    }
    s.Reset();
    for (const ParticleEffect* effect : scene.FindAll<ParticleEffect>()) {
        if (effect->IsPlaying()) {
            AddParticles(*effect, out);
        }
    }
}

} // namespace engine::render
