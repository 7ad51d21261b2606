#include "platform/render/WorldBatch.h"

#include "platform/animation/Animator.h"
#include "platform/effects/Effects.h"
#include "platform/physics/Physics.h"
#include "platform/render/Poses.h"
#include "platform/scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine::render {

namespace {

/// The pose of one Animator's model this frame.
struct ModelMotion {
    Motion motion = Motion::None;
    glm::mat4 world{1.0f};
    glm::mat4 inverseWorld{1.0f};
    /// The model's pose in its own frame.
    glm::mat4 pose{1.0f};
    float swing = 0.0f;
    /// The highest top of its legs, in its own frame: where they swing from.
    float hip = -1e30f;
};

struct ShadowGroup {
    glm::vec2 min{1e30f};
    glm::vec2 max{-1e30f};
    float lowest = 1e30f;
    float alpha = 0.0f;
};

bool NamedLikeBoss(const SceneObject& object)
{
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        if (LooksLikeBoss(o->Name())) {
            return true;
        }
    }
    return false;
}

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

// The working lists of BuildWorld. Objects are looked up by their slot
// index in the scene: every list by index is reset after use, entry by entry.
struct WorldScratch {
    /// A shape, with its model and shadow group, before the legs' hips are known.
    struct Pending {
        const ShapeRenderer* shape;
        int32_t model; // into models, -1: none
        uint32_t group; // object index of its shadow group
        Limb limb;
        glm::mat4 matrix; // the unposed matrix, offset included
    };
    std::vector<ModelMotion> models;
    std::vector<uint32_t> modelObjects; // object index of each model
    std::vector<int32_t> modelAt;       // by object index: into models, -1: none
    std::vector<uint32_t> bodyObjects;  // object index of each RigidBody
    std::vector<uint8_t> bodyAt;        // by object index: 1 if it carries one
    std::vector<ShadowGroup> groups;
    std::vector<uint32_t> groupObjects; // object index of each group
    std::vector<int32_t> groupAt;       // by object index: into groups, -1: none
    std::vector<Pending> pending;

    template <class T>
    static void Fit(std::vector<T>& byIndex, uint32_t index, T none)
    {
        if (index >= byIndex.size()) {
            byIndex.resize(static_cast<size_t>(index) + 1 + byIndex.size() / 2, none);
        }
    }
    void Reset()
    {
        for (uint32_t i : modelObjects) {
            modelAt[i] = -1;
        }
        for (uint32_t i : bodyObjects) {
            bodyAt[i] = 0;
        }
        for (uint32_t i : groupObjects) {
            groupAt[i] = -1;
        }
        models.clear();
        modelObjects.clear();
        bodyObjects.clear();
        groups.clear();
        groupObjects.clear();
        pending.clear();
    }
};

namespace {

void GatherModels(const Scene& scene, WorldScratch& s)
{
    for (const Animator* animator : scene.FindAll<Animator>()) {
        ModelMotion m;
        m.motion = MotionFor(animator->CurrentState(), NamedLikeBoss(animator->Object()));
        const ModelPose pose = PoseFor(m.motion, animator->StateTime());
        m.world = animator->Object().GetTransform().WorldMatrix();
        m.inverseWorld = glm::inverse(m.world);
        m.pose = PoseMatrix(pose);
        m.swing = pose.swing;
        const uint32_t index = animator->Object().Id().index;
        WorldScratch::Fit(s.modelAt, index, int32_t{-1});
        if (s.modelAt[index] < 0) {
            s.modelAt[index] = static_cast<int32_t>(s.models.size());
            s.modelObjects.push_back(index);
            s.models.push_back(m);
        }
    }
    for (const RigidBody* body : scene.FindAll<RigidBody>()) {
        const uint32_t index = body->Object().Id().index;
        WorldScratch::Fit(s.bodyAt, index, uint8_t{0});
        if (s.bodyAt[index] == 0) {
            s.bodyAt[index] = 1;
            s.bodyObjects.push_back(index);
        }
    }
}

// The shape's model (the nearest Animator at or above it) and shadow group
// (the nearest object at or above it with an Animator or a RigidBody, else
// its own object).
void FindModelAndGroup(const SceneObject& object, WorldScratch& s, WorldScratch::Pending& p)
{
    bool grouped = false;
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        const uint32_t index = o->Id().index;
        const bool model = index < s.modelAt.size() && s.modelAt[index] >= 0;
        if (model && p.model < 0) {
            p.model = s.modelAt[index];
        }
        if (!grouped && (model || (index < s.bodyAt.size() && s.bodyAt[index] != 0))) {
            p.group = index;
            grouped = true;
        }
        if (p.model >= 0 && grouped) {
            return;
        }
    }
}

void GatherShapes(const Scene& scene, WorldScratch& s)
{
    for (const ShapeRenderer* shape : scene.FindAll<ShapeRenderer>()) {
        if (shape->colour.a <= 0.002f) {
            continue;
        }
        const SceneObject& object = shape->Object();
        WorldScratch::Pending p{shape, -1, object.Id().index, Limb::Body, glm::translate(object.GetTransform().WorldMatrix(), shape->offset)};
        FindModelAndGroup(object, s, p);
        if (p.model >= 0 && s.models[static_cast<size_t>(p.model)].motion != Motion::None) {
            ModelMotion& model = s.models[static_cast<size_t>(p.model)];
            p.limb = LimbFor(object.Name());
            if (p.limb == Limb::Leg) {
                const glm::mat4 local = model.inverseWorld * p.matrix;
                const float top = (local * glm::vec4(0.0f, 0.5f * shape->size.y, 0.0f, 1.0f)).y;
                model.hip = std::max(model.hip, top);
            }
        }
        s.pending.push_back(p);
    }
}

// The shape's matrix posed by its model: legs (boots included) swing about
// the hips, arms about their own top.
glm::mat4 Posed(const WorldScratch::Pending& p, const ModelMotion& model)
{
    glm::mat4 local = model.inverseWorld * p.matrix; // the shape in the model's frame
    if (p.limb != Limb::Body && model.swing != 0.0f) {
        const glm::vec3 centre(local[3]);
        const float top = (local * glm::vec4(0.0f, 0.5f * p.shape->size.y, 0.0f, 1.0f)).y;
        const float side = centre.x < 0.0f ? 1.0f : -1.0f;
        const float angle = model.swing * side * (p.limb == Limb::Leg ? 1.0f : -0.7f);
        const glm::vec3 pivot(centre.x, p.limb == Limb::Leg ? model.hip : top, centre.z);
        glm::mat4 swing = glm::translate(glm::mat4(1.0f), pivot);
        swing = glm::rotate(swing, angle, glm::vec3(1.0f, 0.0f, 0.0f));
        swing = glm::translate(swing, -pivot);
        local = swing * local;
    }
    return model.world * model.pose * local;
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

void EmitShapes(WorldScratch& s, const std::array<glm::vec4, 6>& planes, WorldFrame& out)
{
    for (const WorldScratch::Pending& p : s.pending) {
        const ShapeRenderer* shape = p.shape;
        const glm::vec4 colour = shape->colour;
        const MeshKind kind = shape->Mesh();
        glm::mat4 m = p.matrix;
        if (p.model >= 0 && s.models[static_cast<size_t>(p.model)].motion != Motion::None) {
            m = Posed(p, s.models[static_cast<size_t>(p.model)]);
        }
        // World half extents of the shape's box.
        const glm::vec3 half = 0.5f * shape->size;
        const glm::vec3 ax = glm::vec3(m[0]) * half.x, ay = glm::vec3(m[1]) * half.y, az = glm::vec3(m[2]) * half.z;
        const glm::vec3 extent = glm::abs(ax) + glm::abs(ay) + glm::abs(az);
        const glm::vec3 centre(m[3]);
        if (shape->castShadow && kind != MeshKind::Plane && centre.y + extent.y > 0.05f) {
            AddToShadow(s, p.group, centre, extent, colour.a);
        }
        if (!SphereVisible(planes, centre, glm::length(extent))) {
            ++out.culled;
            continue;
        }
        const glm::vec3 toCamera = centre - out.camera.position;
        ShapeInstance instance{m, colour, glm::vec4(shape->size, glm::dot(toCamera, toCamera))};
        const int k = static_cast<int>(kind);
        (colour.a < 0.999f ? out.transparent[k] : out.opaque[k]).push_back(instance);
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
    const std::array<glm::vec4, 6> planes = FrustumPlanes(camera.viewProjection);
    GatherModels(scene, s);
    // First the shapes with their model; legs need the model's hip height,
    // which is known once every leg of it has been seen.
    GatherShapes(scene, s);
    EmitShapes(s, planes, out);
    EmitShadows(s, planes, out);
    s.Reset();
    for (const ParticleEffect* effect : scene.FindAll<ParticleEffect>()) {
        if (effect->IsPlaying()) {
            AddParticles(*effect, out);
        }
    }
}

} // namespace engine::render
