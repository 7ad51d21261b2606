#include "Scripts/EnemyShooting.h"

#include "Scripts/Aiming.h"
#include "Scripts/ContentChecks.h"
#include "platform/physics/Physics.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace game {

namespace {

// What the line test adds to every reach, in metres, on top of a share of
// the distances involved: far beyond the rounding between the world's poses
// and the transforms, so that it never skips a ray that could hit.
constexpr float kLineSlack = 0.02f;
constexpr float kLineSlackShare = 1e-4f;

float Magnitude(glm::vec3 v) { return std::abs(v.x) + std::abs(v.y) + std::abs(v.z); }

// How far the surface of the shape the world builds for a collider can lie
// from its world centre: its sizes at the largest axis of its world scale.
float SurfaceReach(const engine::Collider& collider)
{
    const glm::vec3 scale = glm::abs(collider.GetTransform().LossyScale());
    const float largest = std::max({scale.x, scale.y, scale.z});
    switch (collider.GetShape()) {
    case engine::Collider::Shape::Sphere:
        return std::abs(static_cast<const engine::SphereCollider&>(collider).radius) * largest;
    case engine::Collider::Shape::Capsule: {
        const auto& capsule = static_cast<const engine::CapsuleCollider&>(collider);
        return std::max(std::abs(capsule.radius), 0.5f * std::abs(capsule.height)) * largest;
    }
    case engine::Collider::Shape::Box:
        return 0.5f * glm::length(static_cast<const engine::BoxCollider&>(collider).size) * largest;
    }
    return 0.0f;
}

// False only when the collider's shape surely stays off the segment from
// `origin` along the unit `direction` for `length` metres.
bool MayTouchLine(const engine::Collider& collider, glm::vec3 origin, glm::vec3 direction, float length)
{
    const glm::vec3 centre = collider.WorldCentre();
    const glm::vec3 offset = centre - origin;
    const float along = std::clamp(glm::dot(offset, direction), 0.0f, length);
    const glm::vec3 gap = offset - direction * along;
    const float reach =
        SurfaceReach(collider) + kLineSlack + kLineSlackShare * (Magnitude(origin) + Magnitude(centre) + length);
    return !(glm::dot(gap, gap) > reach * reach);
}

// A collider the ray may hit: in the world, on a layer the ray looks at.
const engine::Collider* Hittable(const engine::Component& component, uint32_t mask)
{
    const auto* collider = dynamic_cast<const engine::Collider*>(&component);
    return collider != nullptr && collider->InWorld() && (collider->LayerGroup() & mask) != 0 ? collider : nullptr;
}

// Whether any object below `object` carries a collider the ray may hit.
bool HittableBelow(const engine::SceneObject& object, uint32_t mask)
{
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        const engine::SceneObject* child = object.Child(i);
        if (child == nullptr || !child->ActiveInScene()) {
            continue;
        }
        for (const auto& component : child->Components()) {
            if (Hittable(*component, mask) != nullptr) {
                return true;
            }
        }
        if (HittableBelow(*child, mask)) {
            return true;
        }
    }
    return false;
}

// Whether a ray along that segment, looking at the layers of `mask`, may
// hit what the gun fires at: a collider whose body (or, static, whose own
// object) is tagged "Player". The world sees the colliders on such an object
// where its transform is (the player moves by its body only, and keeps its
// sizes and layers); colliders on its children keep the place they had when
// the body's shape was built, so with any of those the ray is cast.
bool PlayerMayBeOnLine(const engine::Scene& scene, glm::vec3 origin, glm::vec3 direction, float length, uint32_t mask)
{
    for (const engine::SceneObject* player : scene.FindAllWithTag("Player")) {
        for (const auto& component : player->Components()) {
            const engine::Collider* collider = Hittable(*component, mask);
            if (collider != nullptr && MayTouchLine(*collider, origin, direction, length)) {
                return true;
            }
        }
        if (HittableBelow(*player, mask)) {
            return true;
        }
    }
    return false;
}

void SceneContract(const EnemyShooting& gun, engine::ContentCheck& check)
{
    checks::CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
    if (gun.spawnPoint.Get() == nullptr) {
        check.Error(gun, "EnemyShooting.spawnPoint: set it to the muzzle; its facing is the line of fire");
    }
}

} // namespace

void EnemyShooting::Describe(engine::TypeBuilder<EnemyShooting>& t)
{
    t.Field("player", &EnemyShooting::player)
        .Field("spawnPoint", &EnemyShooting::spawnPoint)
        .Field("bullet", &EnemyShooting::bullet)
        .Field("timer", &EnemyShooting::timer)
        .Operation("Shoot", &EnemyShooting::Shoot);
    t.Check(SceneContract);
}

void EnemyShooting::FirstRun() { player = GetScene().FindWithTag("Player"); }

void EnemyShooting::Tick(float deltaTime)
{
    timer -= deltaTime;
    if (timer < 0.0f) {
        timer = kInterval;
        Shoot();
    }
}

void EnemyShooting::Shoot()
{
    engine::Transform* muzzle = spawnPoint.Get();
    engine::SceneObject* source = bullet.Get();
    const engine::PhysicsWorld* world = engine::PhysicsWorld::Of(GetScene());
    if (muzzle == nullptr || source == nullptr || world == nullptr) {
        return;
    }
    const glm::vec3 origin = muzzle->Position();
    const glm::vec3 facing = muzzle->Forward();
    // (A facing of no length makes the ray give up before it asks anything.)
    const float facingLength = glm::length(facing);
    const bool castable = facingLength > 0.0f && std::isfinite(facingLength);
    if (castable && !PlayerMayBeOnLine(GetScene(), origin, facing / facingLength, kRange, aiming::kRayMask)) {
        // The ray cannot find the player. Every query of the world first
        // brings in what joined it since the last one, and where in the
        // frame that happens decides the order bodies are built in, which
        // the battle follows bit for bit: a query that finds nothing keeps
        // that point where the ray had it.
        world->CheckSphere(origin, 0.0f, 0u);
        return;
    }
    engine::RaycastHit hit;
    if (!world->Raycast(origin, facing, hit, kRange, aiming::kRayMask)) {
        return;
    }
    if (hit.bodyObject == nullptr || !hit.bodyObject->CompareTag("Player")) {
        return;
    }
    engine::SceneObject& clone = GetScene().Clone(*source, origin, muzzle->Rotation());
    if (player.Get() == nullptr) {
        GetScene().Destroy(clone);
        return;
    }
    if (auto* body = clone.GetComponent<engine::RigidBody>()) {
        body->AddForce(clone.GetTransform().Forward() * kPushForce, engine::ForceMode::Force);
    }
}

} // namespace game
