#pragma once

// The Bullet side of the physics world. Only platform/physics/*.cpp include
// this header; nothing outside the service sees a Bullet type.

#include "platform/jobs/WorkerPool.h"
#include "platform/memory/BlockPool.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsBroadphase.h"
#include "platform/physics/PhysicsCapsuleBox.h"
#include "platform/physics/PhysicsCrowd.h"
#include "platform/physics/PhysicsDynamics.h"

#include <btBulletDynamicsCommon.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine::physics {

inline constexpr uint32_t kNone = 0xFFFFFFFFu;

inline btVector3 ToBt(glm::vec3 v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(glm::quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

/// The values a collider's shape was built from. The world compares them with
/// the component's fields every step, so that changes made anywhere apply.
struct ShapeState {
    Collider::Shape shape = Collider::Shape::Sphere;
    bool trigger = false;
    glm::vec3 centre{0.0f};
    glm::vec3 dims{0.0f};
    glm::vec3 scale{1.0f};
    uint32_t group = kDefaultLayer;
    uint32_t mask = kAllLayers;
    bool operator==(const ShapeState&) const = default;
};

ShapeState ReadShape(const Collider& collider, const SceneObject& object);
/// The same with the object's lossy scale given (read on a worker thread).
ShapeState ReadShape(const Collider& collider, glm::vec3 scale);

/// A collider's shape in world space, for the queries: a sphere (radius), a
/// capsule (radius, half of the segment between the cap centres, along
/// `axes[1]`) or a box (half extents along `axes`).
struct WorldShape {
    Collider::Shape shape = Collider::Shape::Sphere;
    glm::vec3 centre{0.0f};
    glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    glm::vec3 extents{0.0f};
};

inline glm::vec3 ClosestOnSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b)
{
    glm::vec3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    if (len2 <= 0.0f) {
        return a;
    }
    float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * t;
}

/// True if the sphere touches or overlaps the shape. Inline: the overlap
/// query runs it for every collider it finds.
inline bool SphereOverlaps(const WorldShape& shape, glm::vec3 centre, float radius)
{
    switch (shape.shape) {
    case Collider::Shape::Sphere: {
        glm::vec3 d = centre - shape.centre;
        float r = radius + shape.extents.x;
        return glm::dot(d, d) <= r * r;
    }
    case Collider::Shape::Capsule: {
        glm::vec3 half = shape.axes[1] * shape.extents.y;
        glm::vec3 q = ClosestOnSegment(centre, shape.centre - half, shape.centre + half);
        glm::vec3 d = centre - q;
        float r = radius + shape.extents.x;
        return glm::dot(d, d) <= r * r;
    }
    case Collider::Shape::Box: {
        glm::vec3 rel = centre - shape.centre;
        float dist2 = 0.0f;
        for (int i = 0; i < 3; ++i) {
            float p = glm::dot(rel, shape.axes[i]);
            float e = shape.extents[i];
            float over = p > e ? p - e : (p < -e ? -e - p : 0.0f);
            dist2 += over * over;
        }
        return dist2 <= radius * radius;
    }
    }
    return false;
}
/// Distance along the unit `direction` at which the ray enters the shape, if
/// it does within maxDistance and the origin is outside it.
bool RayHits(const WorldShape& shape, glm::vec3 origin, glm::vec3 direction, float maxDistance, float& distance, glm::vec3& normal);

/// How a collider is present in the Bullet world.
enum class Role : uint8_t {
    Pending,  // joined, not placed yet (placed at the next flush)
    Static,   // its own static collision object
    Carried,  // a shape of its body's rigid body
    Follower, // a trigger of a body with solid shapes: its own object that follows the body
};

struct ColliderSlot {
    Collider* collider = nullptr; // nullptr: a free slot
    SceneObject* object = nullptr;
    uint32_t joinId = 0;
    Role role = Role::Pending;
    bool needsBind = false;
    uint32_t body = kNone;
    bool onBodyObject = false; // Carried or Follower: it sits on its body's own object
    ObjectId bindParent; // the object's parent when it was placed, to notice re-parenting
    ShapeState state;
    glm::vec3 extents{0.0f}; // scaled, as in WorldShape
    std::unique_ptr<btConvexShape> shape;
    std::unique_ptr<btCollisionObject> solo; // Static and Follower
    btTransform local = btTransform::getIdentity(); // Follower: pose in the body's Bullet frame
    glm::vec3 lastPosition{0.0f};
    glm::quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct BodyState {
    float mass = 1.0f;
    bool kinematic = false;
    bool gravity = true;
    bool freezeX = false;
    bool freezeY = false;
    bool freezeZ = false;
    float drag = 0.0f;
    float angularDrag = 0.0f;
    bool operator==(const BodyState&) const = default;
};

BodyState ReadBody(const RigidBody& body);

struct BodySlot {
    RigidBody* body = nullptr; // nullptr: a free slot
    SceneObject* object = nullptr;
    memory::Pooled<btRigidBody> rigid; // in the shared pool: bodies lie together
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;
    std::vector<uint32_t> members;   // colliders that belong to this body
    std::vector<uint32_t> carried;   // the collider of each shape of `rigid` (kNone once it left)
    std::vector<uint32_t> followers; // trigger colliders with objects of their own
    std::vector<std::unique_ptr<btConvexShape>> retired; // shapes of carried colliders that left
    btTransform offset = btTransform::getIdentity(); // Bullet frame in the object's frame
    btTransform offsetInverse = btTransform::getIdentity();
    glm::vec3 lastPosition{0.0f};
    glm::quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
    BodyState state;
    bool inWorld = false;
    bool dirty = true;
    bool built = false;
    /// An upright capsule: dynamic, rotation locked about x and z, and one
    /// solid capsule on its own object. Its pairs with other upright capsules
    /// and with static solid boxes never enter Bullet's pair cache; the crowd
    /// pass (PhysicsCrowd.h) resolves them.
    bool upright = false;
};

/// What RigidBody's velocity calls need of a body, one small entry a body
/// slot in a vector of its own: game code reads and sets the velocity of
/// every body once a step, and going through the slot and the Bullet body
/// for it touches two scattered cache lines a body. The entry holds the
/// Bullet body's linear velocity, or the one code set since, which the next
/// step (or anything else that reads or changes the Bullet body's velocity)
/// writes into the Bullet body first (PhysicsWorld::Impl::PushVelocity).
struct BodyMirror {
    static constexpr uint8_t kBuilt = 1u;     // the Bullet body exists; `velocity` is its
    static constexpr uint8_t kKinematic = 2u; // built kinematic: velocity writes are ignored
    static constexpr uint8_t kPending = 4u;   // `velocity` was set and not yet written into the Bullet body
    glm::vec3 velocity{0.0f};
    uint8_t flags = 0;
};

/// What the crowd's gather reads of an upright body that only a rebuild
/// changes, packed in crowdBodies' order (PhysicsWorld::Impl::crowdEntries):
/// the slot, the carried collider and its key are scattered lines a body.
struct CrowdEntry {
    btRigidBody* rigid = nullptr;
    uint32_t body = 0;     // slot
    uint32_t collider = 0; // slot of its capsule
    float radius = 0.0f;
    float halfHeight = 0.0f; // half of the segment between the cap centres
    float inverseMass = 0.0f;
    uint32_t group = 0;
    uint32_t mask = 0;
    uint32_t joinId = 0;
};

/// A body's pose as the step leaves it, for its object's transform.
struct PoseOut {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// A contact of two colliders that began in the last step.
struct PairEntry {
    uint64_t key = 0; // lower join id << 32 | higher join id << 1 | trigger
    uint32_t slotA = kNone; // the collider with the lower join id
    uint32_t slotB = kNone;
    glm::vec3 point{0.0f};
    glm::vec3 normalA{0.0f}; // pointing from B towards A
};

/// Keeps pairs that cannot meet out of the broad phase: two colliders without
/// bodies, colliders of one body, bodies without colliders, and layers.
/// Also keeps out the crowd pass's pairs (see BodySlot::upright).
struct PairFilter : btOverlapFilterCallback {
    const std::vector<uint8_t>* upright = nullptr; // Impl::upright
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
    bool Upright(const btCollisionObject& object) const;
};

} // namespace engine::physics

namespace engine {

namespace physics {

/// The Bullet side of a world, for the physics tests that hold it against
/// what the components report.
struct WorldAccess {
    static PhysicsWorld::Impl& Of(PhysicsWorld& world) { return *world.impl_; }
};

} // namespace physics

struct PhysicsWorld::Impl {
    Impl();
    ~Impl();

    // Declared in this order so that the world goes first.
    btDefaultCollisionConfiguration config;
    // Capsule-box pairs (characters on the ground) in closed form; the
    // dispatcher holds pointers to these.
    physics::CapsuleBoxAlgorithm::CreateFunc capsuleBox;
    physics::CapsuleBoxAlgorithm::CreateFunc boxCapsule;
    btCollisionDispatcher dispatcher;
    physics::CrowdBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    physics::PairFilter filter;
    physics::CrowdWorld world;

    std::vector<physics::ColliderSlot> colliders;
    std::vector<uint32_t> freeColliders;
    std::vector<physics::BodySlot> bodies;
    std::vector<uint32_t> freeBodies;
    /// BodySlot::upright of every body slot, packed: Bullet's passes over the
    /// bodies ask it of each one, and a byte a body stays in cache where the
    /// slots do not.
    std::vector<uint8_t> upright;
    void SetUpright(physics::BodySlot& b, bool on);
    /// Of every upright body slot, its capsule's half extents before rotation
    /// (CrowdWorld::crowdHalfExtents), set when the body enters the world.
    std::vector<btVector3> crowdHalf;
    /// The velocity mirror of every body slot (BodyMirror). PushVelocity
    /// writes a velocity code set into the Bullet body; PullVelocity reads the
    /// Bullet body's velocity back after something changed it.
    std::vector<physics::BodyMirror> mirror;
    void PushVelocity(uint32_t body);
    void PullVelocity(uint32_t body);
    /// The slots of the static colliders in slot order, rebuilt after one was
    /// made or removed (staticsStale): the step reads their transforms.
    std::vector<uint32_t> statics;
    bool staticsStale = true;
    void RefreshStatics();
    std::vector<uint32_t> pendingBind;
    std::vector<uint32_t> bindScratch;
    bool anyDirty = false;
    uint32_t nextJoinId = 1;
    uint32_t nextSequence = 1;
    size_t bodyCount = 0;
    size_t colliderCount = 0;

    /// What the contacts and queries need of each collider slot, packed
    /// apart from the slots so that thousands of them stay in cache.
    struct ColliderKey {
        uint32_t joinId = 0; // 0: free slot
        uint32_t group = 0;
        uint32_t mask = 0;
        bool trigger = false;
        Collider::Shape shape = Collider::Shape::Sphere;
        uint32_t sequence = 0;
        Collider* collider = nullptr;
        glm::vec3 extents{0.0f};
    };
    std::vector<ColliderKey> keys;
    size_t compoundBodies = 0;

    /// The pairs in contact after a step: an open-addressed set of pair keys
    /// (0 marks an empty slot; pair keys are never 0).
    struct PairTable {
        std::vector<uint64_t> slots;
        bool Contains(uint64_t key) const;
        bool Insert(uint64_t key); // false if it was there
        void Reset(size_t capacity);
    };
    PairTable previous;
    PairTable next;
    std::vector<physics::PairEntry> began;

    // The crowd pass and what the world keeps for it: the upright bodies (in
    // slot order) and whether they, or the static boxes, changed.
    physics::CrowdPass crowd;
    WorkerPool pool{1};
    std::vector<uint32_t> crowdBodies;
    std::vector<physics::CrowdEntry> crowdEntries; // of each of crowdBodies
    bool crowdBodiesStale = true;
    bool crowdBoxesStale = true;
    bool crowdPassOn = true;

    // Scratch of the overlap query: (distance bits << 32 | index into found).
    std::vector<uint64_t> order;
    std::vector<uint64_t> orderScratch;
    std::vector<uint32_t> orderCounts;
    std::vector<uint32_t> orderBuckets;
    std::vector<Collider*> found;
    std::vector<uint32_t> foundSequence;

    /// Every collider placed in the Bullet world, as the queries see it, in
    /// parallel arrays: the large overlap query scans these instead of the
    /// broad-phase tree. Two parts: which colliders there are (and the Bullet
    /// object each reads its pose from), rebuilt after anything that adds,
    /// removes or reshapes a Bullet object (a flush that placed or rebuilt
    /// something, a join or a leave); and their poses, read again by the first
    /// large query after a step, without a walk of the world's objects.
    struct FlatColliders {
        // Spheres and capsules, tested here with the arithmetic of
        // SphereOverlaps (a sphere is a capsule without a segment).
        // Where each reads its pose: the object, the child of its compound
        // shape (-1: the object's own shape), half the segment's length
        // (0 for a sphere).
        std::vector<const btCollisionObject*> object;
        std::vector<int> child;
        std::vector<float> halfLength;
        // Its pose: the world centre, the segment's first end and its length
        // vector as ClosestOnSegment forms them, its squared length.
        std::vector<float> cx, cy, cz, ax, ay, az, abx, aby, abz, len2;
        std::vector<float> radius;
        std::vector<float> reach; // bounding radius about the centre, rounded up
        std::vector<uint32_t> group;
        std::vector<uint32_t> index; // into `collider`
        // Boxes, tested with SphereOverlaps itself.
        std::vector<const btCollisionObject*> boxObject;
        std::vector<int> boxChild;
        std::vector<glm::vec3> boxExtents;
        std::vector<physics::WorldShape> boxShape;
        std::vector<uint32_t> boxes; // into `collider`
        std::vector<uint32_t> boxGroup;
        std::vector<Collider*> collider;
        std::vector<uint32_t> sequence; // join order, as ColliderKey::sequence
        // Largest |x| + |y| + |z| of the centre, plus the radius and the
        // segment's |x| + |y| + |z|, of a sphere or capsule (infinite if any
        // is not finite): how far rounding can move them, for
        // the query's test of those surely inside.
        float magnitude = 0.0f;
        void Clear();
    };
    FlatColliders flat;
    std::vector<uint32_t> candidates;
    std::vector<float> candidateDistances;
    std::vector<uint32_t> nearFlags;
    bool flatLayoutStale = true; // which colliders the flat list holds
    /// The world's objects [0, flatObjects) are laid out in the flat list; an
    /// object left the world since (flatRemoved), or none did and the ones
    /// added since are appended, as a whole rebuild would lay them out.
    size_t flatObjects = 0;
    bool flatRemoved = true;
    bool flatStale = true;       // their poses
    float scanRadius = 2.0f;
    void RefreshFlat();
    // OverlapSphere's steps. Each fills `order` with (distance bits << 32 |
    // index) keys and returns the largest squared distance kept: the scan of
    // the flat list (spheres and capsules in for sure, then those that take
    // the exact test, then boxes), or the walk of the broad-phase tree (into
    // `found`); then the keys sorted, ties in join order, into `out`.
    float ScanOverlaps(glm::vec3 centre, float radius, uint32_t mask);
    size_t ScanRound(glm::vec3 centre, float radius, uint32_t mask, size_t& near, float& farthest);
    size_t ScanExact(glm::vec3 centre, float radius, size_t near, size_t count, float& farthest);
    float TreeOverlaps(glm::vec3 centre, float radius, uint32_t mask);
    void OrderOverlaps(std::vector<Collider*>& out, Collider* const* from, const uint32_t* sequences, float largest);
    void RebuildFlatLayout();
    void RefreshFlatPoses();

    // Placement and the Bullet objects.
    void Flush();
    uint32_t FindBody(const Collider& collider) const;
    void Place(uint32_t slot);
    void Unplace(uint32_t slot);
    void MakeStatic(uint32_t slot);
    void RemoveSolo(physics::ColliderSlot& slot);
    void BuildShape(physics::ColliderSlot& slot);
    void Rebuild(uint32_t body);
    // Rebuild's steps: the members into solids and triggers (shapes built
    // anew where their fields changed), the body's shape (and offset), its
    // mass, flags and continuous collision, its pose and velocities, its
    // entry into the world, and the triggers that follow a solid body.
    void SortMembers(physics::BodySlot& b, std::vector<uint32_t>& solids, std::vector<uint32_t>& triggers);
    btCollisionShape* BodyShape(physics::BodySlot& b, const std::vector<uint32_t>& carriers);
    void SetMassAndFlags(physics::BodySlot& b, btCollisionShape& shape, bool noResponse, float minExtent);
    void PlaceRigid(physics::BodySlot& b, const btTransform& pose, bool created, bool wasKinematic);
    void EnterWorld(physics::BodySlot& b, uint32_t index, const std::vector<uint32_t>& carriers, bool noResponse, uint32_t group,
                    uint32_t mask);
    void AddFollowers(physics::BodySlot& b, uint32_t index, const std::vector<uint32_t>& triggers, const btTransform& pose);
    void RemoveBodyFromWorld(physics::BodySlot& body);
    void MarkDirty(uint32_t body);
    void RebindSubtree(SceneObject& root);

    // The step.
    // The step's start: the colliders' fields (CheckFields); the bodies'
    // fields, and the poses code gave them and the velocities it set pushed
    // into Bullet (CheckBodies, one pass, before what changed is built); the
    // static colliders' poses (SyncIn, after).
    void CheckFields();
    void CheckBodies();
    /// The passes' steps over a run of slots. `concurrent`: on a worker
    /// thread, beside other runs, reading transforms by their Peek calls
    /// (which store nothing) and leaving what changes the world's lists to
    /// the caller. CheckFieldRun lists the colliders whose fields changed and
    /// those to bind again; CheckBodyRun and CheckBody return whether they
    /// marked a body to rebuild.
    void CheckFieldRun(uint32_t begin, uint32_t end, bool concurrent, std::vector<uint32_t>& changed, std::vector<uint32_t>& rebind);
    void ApplyFieldChange(uint32_t index);
    bool CheckBodyRun(size_t begin, size_t end, bool concurrent);
    bool CheckBody(size_t index, bool concurrent);
    void SyncBodyIn(uint32_t index, bool concurrent);
    std::vector<std::vector<uint32_t>> runChanged; // CheckFields' lists, one a run
    std::vector<std::vector<uint32_t>> runRebind;
    void SyncIn();
    /// The crowd pass, before Bullet's step (PhysicsCrowd.cpp): hands it the
    /// upright capsules and static boxes, runs it, applies its results. Its
    /// pairs join the contact bookkeeping in CollectContacts.
    void SolveCrowd(float step);
    void RefreshCrowdLists();
    void GatherCrowd(float step);
    void GatherCapsule(size_t k, float step);
    /// `body` of each upright body's index in crowdBodies, on the pool's
    /// threads for a crowd large enough.
    void ForCapsules(const std::function<void(size_t)>& body);
    void ApplyCrowd();
    void SyncOut();
    /// SyncOut's Bullet side on the pool's threads: every body's velocity
    /// into its mirror and its pose into `posesOut`.
    void PrepareOut();
    std::vector<physics::PoseOut> posesOut;
    /// From PrepareOut: whether some body hangs below another body's object
    /// (then the transforms are written on the caller alone, in slot order).
    bool nestedOut = false;
    /// SyncOut's write of the prepared poses into the transforms on the
    /// pool's threads, each run its own bodies' subtrees; a body whose parent
    /// is not settled (Transform::ParentSettled) is left to the caller, in
    /// `runDeferred`.
    void WriteOutRun(size_t begin, size_t end, bool concurrent, std::vector<uint32_t>& deferred);
    void WritePose(physics::BodySlot& b, const physics::PoseOut& pose);
    /// SyncOut on one thread: the Bullet side and the transforms in one walk.
    void SyncOutAlone();
    std::vector<std::vector<uint32_t>> runDeferred;
    void CollectContacts();
    // CollectContacts' steps: the collider a side of a manifold point is, the
    // key of a pair (0: they cannot meet), a pair that began, and the two
    // kinds of manifold (one collider each side, or compound bodies).
    uint32_t ContactCarrier(const btCollisionObject* object, int child) const;
    uint64_t ContactPairKey(uint32_t c0, uint32_t c1) const;
    void BeginContact(uint64_t key, uint32_t c0, uint32_t c1, glm::vec3 point, glm::vec3 n); // n: from c1 towards c0
    void BeginContact(uint64_t key, uint32_t c0, uint32_t c1, const btManifoldPoint& p);
    void CollectColliderPair(const btPersistentManifold& m);
    void CollectCompoundPoints(const btPersistentManifold& m);
    void Deliver(Scene& scene);

    /// The broad phase's boxes are Bullet's, refreshed once a step at its
    /// start; queries never refresh them (a query between frames would
    /// otherwise change the next step). A query walks the tree by its
    /// enlarged boxes, which hold almost every object where the step left it;
    /// the few that moved out of theirs ("loose") it tests apart. FindLoose
    /// lists them, once after each step or change of the world's objects.
    std::vector<const btCollisionObject*> loose;
    std::vector<btVector3> looseLow; // their bounds now
    std::vector<btVector3> looseHigh;
    std::vector<uint8_t> looseMark; // of each Bullet object, by its index in the world: 1 if loose
    bool looseStale = true;
    void FindLoose();
    /// FindLoose over objects [begin, end) of the world: marks the loose ones
    /// and lists their indices in `marked`.
    void FindLooseRun(size_t begin, size_t end, std::vector<uint32_t>& marked);
    std::vector<std::vector<uint32_t>> looseRuns;
    bool IsLoose(const btCollisionObject& object) const;

    // Queries.
    physics::WorldShape ShapeOf(const ColliderKey& key, const btCollisionObject& object, int child) const;
    /// fn(object) for every Bullet object whose bounds the sphere touches.
    template <class Fn>
    void ForEachNearSphere(glm::vec3 centre, float radius, Fn&& fn);
    template <class Fn>
    void ForEachOnRay(glm::vec3 origin, glm::vec3 direction, float& maxDistance, Fn&& fn);
    /// The collider slots an object carries: fn(slotIndex, childIndex).
    template <class Fn>
    void ForEachCarried(const btCollisionObject& object, Fn&& fn) const;
};

} // namespace engine
