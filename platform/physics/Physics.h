#pragma once

#include "platform/scene/Scene.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/// Rigid bodies, colliders, contacts and queries. The world runs over Bullet;
/// nothing of Bullet shows through this header.
///
/// How objects meet the world:
/// - A RigidBody makes its object a body: dynamic (moved by the world, which
///   writes the object's transform after every step) or kinematic (it follows
///   the object's transform and pushes dynamic bodies, but nothing pushes it).
/// - A Collider gives shape. It belongs to the RigidBody on its own object or,
///   failing that, on the nearest ancestor; colliders with no body above them
///   are static. Two colliders without bodies never meet. A collider on a
///   child keeps the place relative to its body that it had when the body's
///   shape was last built (when a collider of the body joined, left or changed).
/// - Components join the world when they are activated and leave it at once
///   when they are deactivated or their object is destroyed. Field changes
///   (trigger flag, radius, kinematic flag, mass, layers...) take effect by the
///   next physics step, whether made through the setters or on the fields.
/// - Code that sets the position or rotation of an object with a body or
///   collider moves it in the world at the start of the next step.

namespace engine {

class Collider;
class RigidBody;

namespace physics {
struct WorldAccess;
} // namespace physics

/// Every layer: the default mask of colliders and queries.
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
/// The layer group of a collider that content did not set.
inline constexpr uint32_t kDefaultLayer = 1u;

/// How RigidBody::AddForce applies its vector.
enum class ForceMode : uint8_t {
    /// A force in newtons spread over the next physics step: the velocity
    /// changes by force × 0.02 ÷ mass. Several forces before one step add up.
    Force,
    /// A one-off push: the velocity changes by force ÷ mass at once.
    Impulse,
};

/// The nearest hit of a ray cast.
struct RaycastHit {
    /// The collider that was hit.
    Collider* collider = nullptr;
    /// The object that carries that collider.
    SceneObject* object = nullptr;
    /// The body that owns the collider, or nullptr for a static collider.
    RigidBody* body = nullptr;
    /// The object of `body`, or `object` when the collider is static: the thing hit.
    SceneObject* bodyObject = nullptr;
    /// World point of the hit, the surface normal there, and the distance from the origin.
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
};

/// The physics world of one scene, a scene service. The first body or
/// collider that joins a scene adds one if the scene has none; tests and the
/// app may add it themselves with scene.AddService<PhysicsWorld>().
///
/// Each fixed step (FixedStep, 0.02 s, after the PhysicsStep events):
///   1. transforms that code changed since the last step are pushed into the
///      world; kinematic bodies follow their transforms;
///   2. the crowd pass solves the contacts of upright capsules (dynamic
///      bodies locked about x and z whose one solid shape is a capsule) with
///      each other and with static solid boxes; then Bullet steps once by
///      exactly the fixed step (gravity (0, -9.81, 0)) and handles every
///      other pair (docs/architecture.md, "Upright capsules");
///   3. dynamic bodies write their poses into their objects' transforms (a
///      body locked about all three axes keeps the rotation code gave it);
///   4. contacts that began in this step are delivered, after the step, to the
///      components of both objects (and of each owning body's object when the
///      collider sits on a child), trigger contacts when either collider is a
///      trigger, collision contacts otherwise. A pair of colliders begins once
///      per entry; it begins again only after it separated, or after either
///      collider left the world and came back. Pairs are delivered in the
///      order their colliders joined the world. Once a collider of the pair
///      has left the world (its object destroyed or deactivated, possibly by
///      an earlier contact event of the same step) the rest of that pair's
///      deliveries are dropped; objects pending destruction receive nothing.
///
/// Colliders of one body never meet each other. Bodies never sleep.
///
/// Queries see the world as of the last step, plus colliders that joined
/// since (at their transforms when they joined).
class PhysicsWorld : public SceneService {
public:
    PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;
    ~PhysicsWorld() override;

    /// The world of `scene`, or nullptr if it has none.
    static PhysicsWorld* Of(const Scene& scene);
    /// The world of `scene`, added to it if it has none.
    static PhysicsWorld& Ensure(Scene& scene);

    /// Runs one physics step (see the class comment). Called by the scene.
    void FixedStep(Scene& scene, float step) override;
    /// Builds what joined or changed during the frame, so that nothing is
    /// left for the first query made between frames (a query builds what is
    /// pending first, and the order a split build takes in shows in the
    /// world): a caller that looks at the world between frames, such as a
    /// test driver or a built-in player, then leaves it exactly as it found it.
    void FrameEnd(Scene& scene) override;

    glm::vec3 Gravity() const;
    void SetGravity(glm::vec3 gravity);

    /// Every collider that overlaps the sphere, triggers included, whose layer
    /// group shares a bit with `mask`. Order: by the distance from `centre` to
    /// the collider's centre, nearest first; equal distances in the order the
    /// colliders first joined the world. The same world gives the same order
    /// on every run. The pointers are valid until the next frame ends.
    std::vector<Collider*> OverlapSphere(glm::vec3 centre, float radius, uint32_t mask = kAllLayers) const;
    /// The same into `out` (cleared first), without allocating once `out` has
    /// grown. Returns the count.
    size_t OverlapSphere(glm::vec3 centre, float radius, std::vector<Collider*>& out, uint32_t mask = kAllLayers) const;
    /// True if any collider overlaps the sphere (the free-spot test).
    bool CheckSphere(glm::vec3 centre, float radius, uint32_t mask = kAllLayers) const;

    /// Casts a ray from `origin` along `direction` (any length but zero) up to
    /// `maxDistance`, and fills `hit` with the nearest collider hit, triggers
    /// included, whose layer group shares a bit with `mask`. A collider that
    /// contains the origin is not hit. Returns false (hit untouched) on no hit.
    bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit,
                 float maxDistance = std::numeric_limits<float>::infinity(), uint32_t mask = kAllLayers) const;

    /// Bodies and colliders in the world now (for tests and diagnostics).
    size_t BodyCount() const;
    size_t ColliderCount() const;

    /// OverlapSphere answers spheres of at least this radius (metres, 2 by
    /// default), and Raycast rays at least this long, by scanning a flat list
    /// of every collider, which the first such query after a step, a join, a
    /// leave or a rebuilt body refreshes; smaller spheres and shorter rays
    /// walk the broad-phase tree. Both give the same result; tests set it to
    /// compare them.
    void SetOverlapScanRadius(float radius);
    float OverlapScanRadius() const;

    /// Whether upright capsules meet each other and static solid boxes in the
    /// crowd pass (true, the default) or in Bullet, like every other pair
    /// (false: several times slower, and a pressed crowd sinks further into
    /// itself; tests and benchmarks compare the two). A change rebuilds every
    /// body by the next step, keeping its velocity.
    void SetCrowdPassEnabled(bool enabled);
    bool CrowdPassEnabled() const;

    /// The threads the step runs its per-body work on, the caller's
    /// included: 1 (the default) runs everything on the caller; 0 takes the
    /// machine's count. Every count gives the same results, bit for bit
    /// (docs/architecture.md, "Physics threads").
    void SetThreads(unsigned threads);
    unsigned Threads() const;

    struct Impl;

private:
    friend class RigidBody;
    friend class Collider;
    friend struct physics::WorldAccess;
    void Join(RigidBody& body);
    void Leave(RigidBody& body);
    void Join(Collider& collider);
    void Leave(Collider& collider);

    std::unique_ptr<Impl> impl_;
};

/// Makes its object a rigid body. Fields are content; change them at run time
/// through the setters or directly: the world applies them by the next step.
class RigidBody : public Component {
public:
    /// Kilograms; at least 0.001.
    float mass = 1.0f;
    /// Kinematic bodies follow their transforms and are not moved by forces,
    /// gravity or contacts; they still push dynamic bodies and meet colliders.
    /// A body turned dynamic again starts at rest.
    bool isKinematic = false;
    bool useGravity = true;
    /// Rotation locks about the world axes (characters lock x and z, often all three).
    bool freezeRotationX = false;
    bool freezeRotationY = false;
    bool freezeRotationZ = false;
    /// Linear and angular drag per second: each step the velocity is
    /// multiplied by 1 / (1 + drag × 0.02).
    float drag = 0.0f;
    float angularDrag = 0.05f;

    static void Describe(TypeBuilder<RigidBody>& t);

    /// World velocity, metres per second. Kinematic bodies report the velocity
    /// of their last move.
    glm::vec3 Velocity() const;
    /// Sets the world velocity (ignored by kinematic bodies).
    void SetVelocity(glm::vec3 velocity);
    /// Radians per second about the world axes.
    glm::vec3 AngularVelocity() const;
    void SetAngularVelocity(glm::vec3 velocity);
    /// Adds a force through the centre of mass (see ForceMode). Ignored by
    /// kinematic bodies. Forces added before the body joined the world are
    /// applied when it joins.
    void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
    void SetKinematic(bool kinematic) { isKinematic = kinematic; }
    bool IsKinematic() const { return isKinematic; }
    void SetUseGravity(bool use) { useGravity = use; }
    void SetMass(float kilograms) { mass = kilograms; }
    /// Moves the body's object to a world position (kinematic bodies travel
    /// there during the next step, pushing what is in the way).
    void MovePosition(glm::vec3 position);
    void MoveRotation(glm::quat rotation);
    /// True while the body is part of the world.
    bool InWorld() const { return slot_ != kNoSlot; }

protected:
    void Activated() override;
    void Deactivated() override;
    void Destroying() override;

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorld::Impl;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    PhysicsWorld* world_ = nullptr;
    uint32_t slot_ = kNoSlot;
    // Kept while the body is out of the world.
    glm::vec3 velocity_{0.0f};
    glm::vec3 angularVelocity_{0.0f};
    glm::vec3 pendingForce_{0.0f};
    glm::vec3 pendingImpulse_{0.0f};
};

/// Base of the collider shapes. Several may sit on one object; colliders on
/// children of a body's object belong to that body.
class Collider : public Component {
public:
    /// Triggers do not block; they report trigger contacts.
    bool isTrigger = false;
    /// Offset of the shape's centre from the object's origin, in the object's space.
    glm::vec3 centre{0.0f};
    /// Layer bits of this collider, and the bits it meets: two colliders meet
    /// when each one's group shares a bit with the other's mask. Queries find
    /// colliders whose group shares a bit with the query's mask.
    int layerGroup = static_cast<int>(kDefaultLayer);
    int layerMask = -1;

    void SetTrigger(bool trigger) { isTrigger = trigger; }
    bool IsTrigger() const { return isTrigger; }
    void SetCentre(glm::vec3 offset) { centre = offset; }
    void SetLayers(uint32_t group, uint32_t mask)
    {
        layerGroup = static_cast<int>(group);
        layerMask = static_cast<int>(mask);
    }
    uint32_t LayerGroup() const { return static_cast<uint32_t>(layerGroup); }
    uint32_t LayerMask() const { return static_cast<uint32_t>(layerMask); }
    /// The live RigidBody on this object or its nearest ancestor, or nullptr (static).
    RigidBody* AttachedBody() const;
    /// The object of AttachedBody(), or nullptr.
    SceneObject* BodyObject() const;
    /// World position of the shape's centre.
    glm::vec3 WorldCentre() const;
    /// True while the collider is part of the world.
    bool InWorld() const { return slot_ != kNoSlot; }

    enum class Shape : uint8_t { Sphere, Capsule, Box };
    Shape GetShape() const { return shape_; }

protected:
    explicit Collider(Shape shape) : shape_(shape) {}
    void Activated() override;
    void Deactivated() override;
    void Destroying() override;

    template <class T>
    static void DescribeBase(TypeBuilder<T>& t)
    {
        // The members are the base's; name them as members of T for the builder.
        t.Field("isTrigger", static_cast<bool T::*>(&Collider::isTrigger));
        t.Field("centre", static_cast<glm::vec3 T::*>(&Collider::centre));
        t.Field("layerGroup", static_cast<int T::*>(&Collider::layerGroup));
        t.Field("layerMask", static_cast<int T::*>(&Collider::layerMask));
    }

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorld::Impl;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    Shape shape_;
    PhysicsWorld* world_ = nullptr;
    uint32_t slot_ = kNoSlot;
    // Order of the first join, for the order of query results.
    uint32_t sequence_ = 0;
};

/// A sphere. The radius scales with the largest axis of the object's scale.
class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    SphereCollider() : Collider(Shape::Sphere) {}
    static void Describe(TypeBuilder<SphereCollider>& t);
    /// Takes effect by the next physics step (the magnet's sphere grows this way).
    void SetRadius(float r) { radius = r; }
    float Radius() const { return radius; }
};

/// A capsule along the object's y axis: `height` is the whole length, caps
/// included (never less than 2 × radius).
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;

    CapsuleCollider() : Collider(Shape::Capsule) {}
    static void Describe(TypeBuilder<CapsuleCollider>& t);
    void SetRadius(float r) { radius = r; }
    void SetHeight(float h) { height = h; }
};

/// A box of `size` (full edge lengths) in the object's space.
class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};

    BoxCollider() : Collider(Shape::Box) {}
    static void Describe(TypeBuilder<BoxCollider>& t);
    void SetSize(glm::vec3 s) { size = s; }
};

/// Registers RigidBody, SphereCollider, CapsuleCollider and BoxCollider under
/// those names.
void RegisterPhysicsTypes(Registry& registry);

} // namespace engine
