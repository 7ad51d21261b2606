// The physics world over Bullet: placing bodies and colliders, the step, the
// contact bookkeeping and the queries.
//
// How components map onto Bullet objects:
// - a RigidBody is one btRigidBody. Its shape is its solid colliders (its own
//   and its children's): the collider's own shape when there is one on the
//   body's object, else a compound. A body with only trigger colliders
//   carries them itself and has no contact response. A body without
//   colliders carries a placeholder that meets nothing.
// - a trigger collider of a body that also has solid ones is a "follower":
//   its own kinematic object without response, moved onto the body before
//   every step.
// - a collider without a body is a static collision object of its own.
//
// User indices of every Bullet object: index = the slot of its collider when
// it carries exactly one, else -1 (compound and empty bodies); index2 = pair
// filter key (body slot + 1, 0 for static, -1 to meet nothing); index3 = body
// slot (rigid bodies) or -1. No Bullet object holds a pointer of ours.
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsTuning.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

using namespace physics;

namespace {

constexpr float kMinMass = 0.001f;
constexpr float kMinExtent = 1e-4f;
// Join ids fill 31 bits of a pair key.
constexpr uint32_t kMaxJoinId = 0x7FFFFFFFu;

bool ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b)
{
    // Shapes carry their collider's layer group and mask (-1: every layer).
    auto group = [](const btCollisionShape* s) { return static_cast<uint32_t>(s->getUserIndex()); };
    auto mask = [](const btCollisionShape* s) { return static_cast<uint32_t>(s->getUserIndex2()); };
    return (group(a) & mask(b)) != 0 && (group(b) & mask(a)) != 0;
}

btTransform Pose(glm::vec3 position, glm::quat rotation)
{
    return btTransform(ToBt(rotation), ToBt(position));
}

float DampingFor(float drag)
{
    // Bullet multiplies the velocity by (1 - damping)^dt; pick the damping
    // that makes one fixed step multiply it by 1 / (1 + drag × dt).
    if (drag <= 0.0f) {
        return 0.0f;
    }
    const float dt = Time::kFixedStep;
    float perStep = 1.0f / (1.0f + drag * dt);
    return std::clamp(1.0f - std::pow(perStep, 1.0f / dt), 0.0f, 1.0f);
}

ObjectId ParentId(const SceneObject& object)
{
    SceneObject* p = object.Parent();
    return p == nullptr ? ObjectId{} : p->Id();
}

// The collider's centre frame relative to the frame of `bodyObject` (position
// and rotation only; scale is in the shapes).
btTransform FrameIn(const SceneObject& bodyObject, const ColliderSlot& slot)
{
    const Transform& bt = bodyObject.GetTransform();
    const Transform& ct = slot.object->GetTransform();
    glm::quat bodyRotation = bt.Rotation();
    glm::quat colliderRotation = ct.Rotation();
    glm::vec3 centre = ct.Position() + colliderRotation * (slot.state.scale * slot.state.centre);
    glm::quat inverse = glm::inverse(bodyRotation);
    return Pose(inverse * (centre - bt.Position()), glm::normalize(inverse * colliderRotation));
}

float MinExtent(const ColliderSlot& slot)
{
    switch (slot.state.shape) {
    case Collider::Shape::Sphere:
    case Collider::Shape::Capsule:
        return slot.extents.x;
    case Collider::Shape::Box:
        return std::min({slot.extents.x, slot.extents.y, slot.extents.z});
    }
    return slot.extents.x;
}

} // namespace

namespace physics {

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) == 0 ||
        (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) == 0) {
        return false;
    }
    const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    int ka = a->getUserIndex2();
    int kb = b->getUserIndex2();
    // Equal keys: two static colliders (0) or parts of one body.
    if (ka < 0 || kb < 0 || ka == kb) {
        return false;
    }
    // An upright capsule meets other upright capsules and static solid boxes
    // in the crowd pass instead.
    auto staticBox = [](const btCollisionObject* o, int key) {
        return key == 0 && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) == 0 &&
               o->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
    };
    const bool uprightA = Upright(*a);
    const bool uprightB = Upright(*b);
    if (uprightA && (uprightB || staticBox(b, kb))) {
        return false;
    }
    return !(uprightB && staticBox(a, ka));
}

bool PairFilter::Upright(const btCollisionObject& object) const
{
    const int body = object.getUserIndex3();
    return body >= 0 && (*upright)[static_cast<size_t>(body)] != 0u;
}

ShapeState ReadShape(const Collider& collider, const SceneObject& object) { return ReadShape(collider, object.GetTransform().LossyScale()); }

ShapeState ReadShape(const Collider& collider, glm::vec3 scale)
{
    ShapeState s;
    s.shape = collider.GetShape();
    s.trigger = collider.isTrigger;
    s.centre = collider.centre;
    s.scale = scale;
    s.group = collider.LayerGroup();
    s.mask = collider.LayerMask();
    switch (s.shape) {
    case Collider::Shape::Sphere:
        s.dims = glm::vec3(static_cast<const SphereCollider&>(collider).radius, 0.0f, 0.0f);
        break;
    case Collider::Shape::Capsule: {
        const auto& c = static_cast<const CapsuleCollider&>(collider);
        s.dims = glm::vec3(c.radius, c.height, 0.0f);
        break;
    }
    case Collider::Shape::Box:
        s.dims = static_cast<const BoxCollider&>(collider).size;
        break;
    }
    return s;
}

BodyState ReadBody(const RigidBody& body)
{
    BodyState s;
    s.mass = body.mass;
    s.kinematic = body.isKinematic;
    s.gravity = body.useGravity;
    s.freezeX = body.freezeRotationX;
    s.freezeY = body.freezeRotationY;
    s.freezeZ = body.freezeRotationZ;
    s.drag = body.drag;
    s.angularDrag = body.angularDrag;
    return s;
}

} // namespace physics

// ---- the world ----------------------------------------------------------------

PhysicsWorld::Impl::Impl() : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config)
{
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    TuneSolver(world.getSolverInfo());
    boxCapsule.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &capsuleBox);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &boxCapsule);
    filter.upright = &upright;
    broadphase.isCrowd = [this](const btCollisionObject& object) { return filter.Upright(object); };
    world.isCrowd = [this](const btRigidBody& body) { return filter.Upright(body); };
    world.crowdHalfExtents = [this](const btRigidBody& body) -> const btVector3* {
        return filter.Upright(body) ? &crowdHalf[static_cast<size_t>(body.getUserIndex3())] : nullptr;
    };
    broadphase.setVelocityPrediction(1.0f);
    // Bodies are made without motion states; the per-body walks run on the pool.
    world.noMotionStates = true;
    world.pool = &pool;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Static colliders refresh their bounds themselves when they move.
    world.setForceUpdateAllAabbs(false);
}

PhysicsWorld::Impl::~Impl()
{
    for (BodySlot& b : bodies) {
        if (b.body != nullptr) {
            RemoveBodyFromWorld(b);
            b.body->world_ = nullptr;
            b.body->slot_ = RigidBody::kNoSlot;
        }
    }
    for (ColliderSlot& c : colliders) {
        RemoveSolo(c);
        if (c.collider != nullptr) {
            c.collider->world_ = nullptr;
            c.collider->slot_ = Collider::kNoSlot;
        }
    }
}

namespace {

// Bullet keeps a few settings in process-wide variables: the broad phase's
// margin and the filters of compound shapes' child pairs. Every world wants
// the same values, set once before the first world is made; none is changed
// again.
bool ConfigureBullet()
{
    gDbvtMargin = kBroadphaseMargin;
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
    return true;
}

std::unique_ptr<PhysicsWorld::Impl> MakeImpl()
{
    [[maybe_unused]] static const bool configured = ConfigureBullet();
    return std::make_unique<PhysicsWorld::Impl>();
}

} // namespace

PhysicsWorld::PhysicsWorld() : impl_(MakeImpl()) {}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Of(const Scene& scene) { return scene.Service<PhysicsWorld>(); }

PhysicsWorld& PhysicsWorld::Ensure(Scene& scene)
{
    if (PhysicsWorld* w = Of(scene)) {
        return *w;
    }
    return scene.AddService<PhysicsWorld>();
}

glm::vec3 PhysicsWorld::Gravity() const { return ToGlm(impl_->world.getGravity()); }

void PhysicsWorld::SetGravity(glm::vec3 gravity) { impl_->world.setGravity(ToBt(gravity)); }

void PhysicsWorld::SetCrowdPassEnabled(bool enabled)
{
    Impl& w = *impl_;
    if (w.crowdPassOn == enabled) {
        return;
    }
    w.crowdPassOn = enabled;
    // Whether a body is upright is decided when it is built.
    for (uint32_t i = 0; i < w.bodies.size(); ++i) {
        if (w.bodies[i].body != nullptr) {
            w.MarkDirty(i);
        }
    }
}

bool PhysicsWorld::CrowdPassEnabled() const { return impl_->crowdPassOn; }

void PhysicsWorld::SetThreads(unsigned threads) { impl_->pool.SetThreads(threads); }

unsigned PhysicsWorld::Threads() const { return impl_->pool.Threads(); }

size_t PhysicsWorld::BodyCount() const { return impl_->bodyCount; }
size_t PhysicsWorld::ColliderCount() const { return impl_->colliderCount; }

// ---- joining and leaving --------------------------------------------------------

void PhysicsWorld::Join(Collider& collider)
{
    if (collider.slot_ != Collider::kNoSlot) {
        return;
    }
    Impl& w = *impl_;
    uint32_t index;
    if (!w.freeColliders.empty()) {
        index = w.freeColliders.back();
        w.freeColliders.pop_back();
    } else {
        index = static_cast<uint32_t>(w.colliders.size());
        w.colliders.emplace_back();
    }
    if (w.keys.size() < w.colliders.size()) {
        w.keys.resize(w.colliders.size());
    }
    ColliderSlot& s = w.colliders[index];
    s = ColliderSlot{};
    s.collider = &collider;
    s.object = &collider.Object();
    s.joinId = w.nextJoinId;
    w.nextJoinId = w.nextJoinId == kMaxJoinId ? 1 : w.nextJoinId + 1;
    if (collider.sequence_ == 0) {
        collider.sequence_ = w.nextSequence++;
    }
    s.needsBind = true;
    w.pendingBind.push_back(index);
    Impl::ColliderKey& key = w.keys[index];
    key = Impl::ColliderKey{};
    key.joinId = s.joinId;
    key.sequence = collider.sequence_;
    key.collider = &collider;
    collider.world_ = this;
    collider.slot_ = index;
    ++w.colliderCount;
    w.flatLayoutStale = true;
}

void PhysicsWorld::Leave(Collider& collider)
{
    if (collider.slot_ == Collider::kNoSlot || collider.world_ != this) {
        return;
    }
    Impl& w = *impl_;
    uint32_t index = collider.slot_;
    w.Unplace(index);
    w.colliders[index] = ColliderSlot{};
    w.keys[index] = Impl::ColliderKey{};
    w.freeColliders.push_back(index);
    collider.slot_ = Collider::kNoSlot;
    --w.colliderCount;
    w.flatLayoutStale = true;
}

void PhysicsWorld::Join(RigidBody& body)
{
    if (body.slot_ != RigidBody::kNoSlot) {
        return;
    }
    Impl& w = *impl_;
    uint32_t index;
    if (!w.freeBodies.empty()) {
        index = w.freeBodies.back();
        w.freeBodies.pop_back();
    } else {
        index = static_cast<uint32_t>(w.bodies.size());
        w.bodies.emplace_back();
        w.upright.push_back(0u);
        w.crowdHalf.emplace_back(0.0f, 0.0f, 0.0f);
        w.mirror.emplace_back();
    }
    BodySlot& b = w.bodies[index];
    b = BodySlot{};
    w.mirror[index] = BodyMirror{};
    b.body = &body;
    b.object = &body.Object();
    body.world_ = this;
    body.slot_ = index;
    ++w.bodyCount;
    w.flatLayoutStale = true;
    w.MarkDirty(index);
    // Colliders below may belong to this body now.
    w.RebindSubtree(body.Object());
}

void PhysicsWorld::Leave(RigidBody& body)
{
    if (body.slot_ == RigidBody::kNoSlot || body.world_ != this) {
        return;
    }
    Impl& w = *impl_;
    uint32_t index = body.slot_;
    BodySlot& b = w.bodies[index];
    w.RemoveBodyFromWorld(b);
    if (b.rigid != nullptr) {
        w.PushVelocity(index);
        body.velocity_ = ToGlm(b.rigid->getLinearVelocity());
        body.angularVelocity_ = ToGlm(b.rigid->getAngularVelocity());
    }
    for (uint32_t m : b.members) {
        ColliderSlot& s = w.colliders[m];
        s.role = Role::Pending;
        s.body = kNone;
        if (!s.needsBind) {
            s.needsBind = true;
            w.pendingBind.push_back(m);
        }
    }
    if (b.compound != nullptr) {
        --w.compoundBodies;
    }
    b = BodySlot{};
    w.mirror[index] = BodyMirror{};
    w.freeBodies.push_back(index);
    body.slot_ = RigidBody::kNoSlot;
    --w.bodyCount;
    w.flatLayoutStale = true;
}

void PhysicsWorld::Impl::MarkDirty(uint32_t body)
{
    BodySlot& b = bodies[body];
    b.dirty = true;
    anyDirty = true;
}

void PhysicsWorld::Impl::RebindSubtree(SceneObject& root)
{
    std::vector<SceneObject*> todo{&root};
    while (!todo.empty()) {
        SceneObject* o = todo.back();
        todo.pop_back();
        for (const auto& c : o->Components()) {
            auto* collider = dynamic_cast<Collider*>(c.get());
            if (collider != nullptr && collider->slot_ != Collider::kNoSlot && collider->world_->impl_.get() == this) {
                ColliderSlot& s = colliders[collider->slot_];
                if (!s.needsBind) {
                    s.needsBind = true;
                    pendingBind.push_back(collider->slot_);
                }
            }
        }
        for (size_t i = 0; i < o->ChildCount(); ++i) {
            if (SceneObject* child = o->Child(i)) {
                todo.push_back(child);
            }
        }
    }
}

uint32_t PhysicsWorld::Impl::FindBody(const Collider& collider) const
{
    for (const SceneObject* o = &collider.Object(); o != nullptr; o = o->Parent()) {
        for (const auto& c : o->Components()) {
            auto* body = dynamic_cast<RigidBody*>(c.get());
            if (body != nullptr && body->slot_ != RigidBody::kNoSlot && body->world_ == collider.world_) {
                return body->slot_;
            }
        }
    }
    return kNone;
}

void PhysicsWorld::Impl::Flush()
{
    if (!pendingBind.empty() || anyDirty) {
        flatLayoutStale = true;
    }
    while (!pendingBind.empty()) {
        bindScratch.clear();
        bindScratch.swap(pendingBind);
        for (uint32_t index : bindScratch) {
            ColliderSlot& s = colliders[index];
            if (s.collider != nullptr && s.needsBind) {
                s.needsBind = false;
                Place(index);
            }
        }
    }
    if (anyDirty) {
        anyDirty = false;
        for (uint32_t i = 0; i < bodies.size(); ++i) {
            if (bodies[i].body != nullptr && bodies[i].dirty) {
                Rebuild(i);
            }
        }
    }
}

void PhysicsWorld::Impl::Place(uint32_t index)
{
    ColliderSlot& s = colliders[index];
    uint32_t body = FindBody(*s.collider);
    s.bindParent = ParentId(*s.object);
    if (s.role != Role::Pending && s.body == body) {
        return;
    }
    Unplace(index);
    if (body == kNone) {
        MakeStatic(index);
        return;
    }
    s.role = Role::Carried;
    s.body = body;
    s.onBodyObject = bodies[body].object == s.object;
    bodies[body].members.push_back(index);
    MarkDirty(body);
}

void PhysicsWorld::Impl::Unplace(uint32_t index)
{
    ColliderSlot& s = colliders[index];
    flatLayoutStale = true;
    switch (s.role) {
    case Role::Pending:
        break;
    case Role::Static:
        RemoveSolo(s);
        crowdBoxesStale = true;
        staticsStale = true;
        break;
    case Role::Follower: {
        RemoveSolo(s);
        BodySlot& b = bodies[s.body];
        std::erase(b.followers, index);
        std::erase(b.members, index);
        break;
    }
    case Role::Carried: {
        BodySlot& b = bodies[s.body];
        std::erase(b.members, index);
        for (uint32_t& c : b.carried) {
            if (c == index) {
                c = kNone;
            }
        }
        if (b.rigid != nullptr && b.rigid->getUserIndex() == static_cast<int>(index)) {
            b.rigid->setUserIndex(-1);
        }
        // The body's shape may still point at it until the body is rebuilt.
        if (s.shape != nullptr) {
            b.retired.push_back(std::move(s.shape));
        }
        MarkDirty(s.body);
        break;
    }
    }
    s.role = Role::Pending;
    s.body = kNone;
}

void PhysicsWorld::Impl::RemoveSolo(ColliderSlot& slot)
{
    flatLayoutStale = true;
    looseStale = true;
    if (slot.solo != nullptr) {
        flatRemoved = true;
        world.removeCollisionObject(slot.solo.get());
        slot.solo.reset();
    }
}

void PhysicsWorld::Impl::BuildShape(ColliderSlot& slot)
{
    flatLayoutStale = true;
    slot.state = ReadShape(*slot.collider, *slot.object);
    glm::vec3 scale = glm::abs(slot.state.scale);
    glm::vec3 dims = slot.state.dims;
    switch (slot.state.shape) {
    case Collider::Shape::Sphere: {
        float r = std::max(kMinExtent, dims.x * std::max({scale.x, scale.y, scale.z}));
        slot.extents = glm::vec3(r, 0.0f, 0.0f);
        slot.shape = std::make_unique<btSphereShape>(r);
        break;
    }
    case Collider::Shape::Capsule: {
        float r = std::max(kMinExtent, dims.x * std::max(scale.x, scale.z));
        float half = std::max(0.0f, dims.y * scale.y * 0.5f - r);
        slot.extents = glm::vec3(r, half, 0.0f);
        slot.shape = std::make_unique<btCapsuleShape>(r, 2.0f * half);
        break;
    }
    case Collider::Shape::Box: {
        glm::vec3 half = glm::max(glm::vec3(kMinExtent), dims * scale * 0.5f);
        slot.extents = half;
        auto box = std::make_unique<btBoxShape>(ToBt(half));
        box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
        slot.shape = std::move(box);
        break;
    }
    }
    slot.shape->setUserIndex(static_cast<int>(slot.state.group));
    slot.shape->setUserIndex2(static_cast<int>(slot.state.mask));
    ColliderKey& key = keys[static_cast<size_t>(&slot - colliders.data())];
    key.group = slot.state.group;
    key.mask = slot.state.mask;
    key.trigger = slot.state.trigger;
    key.shape = slot.state.shape;
    key.extents = slot.extents;
}

void PhysicsWorld::Impl::MakeStatic(uint32_t index)
{
    ColliderSlot& s = colliders[index];
    BuildShape(s);
    const Transform& t = s.object->GetTransform();
    s.lastPosition = t.Position();
    s.lastRotation = t.Rotation();
    s.solo = std::make_unique<btCollisionObject>();
    s.solo->setCollisionShape(s.shape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (s.state.trigger) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    s.solo->setCollisionFlags(flags);
    s.solo->setWorldTransform(Pose(s.lastPosition + s.lastRotation * (s.state.scale * s.state.centre), s.lastRotation));
    s.solo->setUserIndex(static_cast<int>(index));
    s.solo->setUserIndex2(0);
    s.solo->setUserIndex3(-1);
    world.addCollisionObject(s.solo.get(), static_cast<int>(s.state.group), static_cast<int>(s.state.mask));
    // Only bodies wake pairs; static bounds are refreshed when they move.
    s.solo->forceActivationState(ISLAND_SLEEPING);
    s.role = Role::Static;
    s.body = kNone;
    crowdBoxesStale = true;
    staticsStale = true;
}

void PhysicsWorld::Impl::SetUpright(BodySlot& b, bool on)
{
    b.upright = on;
    upright[static_cast<size_t>(&b - bodies.data())] = on ? 1u : 0u;
}

void PhysicsWorld::Impl::PushVelocity(uint32_t body)
{
    BodyMirror& m = mirror[body];
    if ((m.flags & BodyMirror::kPending) != 0u) {
        bodies[body].rigid->setLinearVelocity(ToBt(m.velocity));
        m.flags &= static_cast<uint8_t>(~BodyMirror::kPending);
    }
}

void PhysicsWorld::Impl::PullVelocity(uint32_t body) { mirror[body].velocity = ToGlm(bodies[body].rigid->getLinearVelocity()); }

void PhysicsWorld::Impl::RefreshStatics()
{
    if (!staticsStale) {
        return;
    }
    staticsStale = false;
    statics.clear();
    for (uint32_t i = 0; i < colliders.size(); ++i) {
        if (colliders[i].collider != nullptr && colliders[i].role == Role::Static) {
            statics.push_back(i);
        }
    }
}

void PhysicsWorld::Impl::RemoveBodyFromWorld(BodySlot& b)
{
    flatLayoutStale = true;
    looseStale = true;
    if (b.inWorld) {
        flatRemoved = true;
        world.removeRigidBody(b.rigid.get());
        b.inWorld = false;
    }
    if (b.upright) {
        SetUpright(b, false);
        crowdBodiesStale = true;
    }
    for (uint32_t f : b.followers) {
        ColliderSlot& s = colliders[f];
        RemoveSolo(s);
        s.role = Role::Carried;
    }
    b.followers.clear();
}

namespace {

void ApplyMotion(btRigidBody& rigid, const BodyState& state, const btVector3& gravity)
{
    rigid.setAngularFactor(btVector3(state.freezeX ? 0.0f : 1.0f, state.freezeY ? 0.0f : 1.0f, state.freezeZ ? 0.0f : 1.0f));
    rigid.setDamping(DampingFor(state.drag), DampingFor(state.angularDrag));
    if (state.kinematic || !state.gravity) {
        rigid.setFlags(rigid.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rigid.setGravity(btVector3(0.0f, 0.0f, 0.0f));
    } else {
        rigid.setFlags(rigid.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rigid.setGravity(gravity);
    }
}

} // namespace

void PhysicsWorld::Impl::SortMembers(BodySlot& b, std::vector<uint32_t>& solids, std::vector<uint32_t>& triggers)
{
    for (uint32_t m : b.members) {
        ColliderSlot& s = colliders[m];
        if (s.shape == nullptr || !(ReadShape(*s.collider, *s.object) == s.state)) {
            BuildShape(s);
        }
        (s.state.trigger ? triggers : solids).push_back(m);
    }
}

btCollisionShape* PhysicsWorld::Impl::BodyShape(BodySlot& b, const std::vector<uint32_t>& carriers)
{
    b.offset.setIdentity();
    if (carriers.empty()) {
        if (b.placeholder == nullptr) {
            b.placeholder = std::make_unique<btSphereShape>(0.05f);
        }
        return b.placeholder.get();
    }
    if (carriers.size() == 1 && colliders[carriers[0]].object == b.object) {
        ColliderSlot& s = colliders[carriers[0]];
        b.offset.setOrigin(ToBt(s.state.scale * s.state.centre));
        return s.shape.get();
    }
    b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(carriers.size()));
    ++compoundBodies;
    for (uint32_t c : carriers) {
        b.compound->addChildShape(FrameIn(*b.object, colliders[c]), colliders[c].shape.get());
    }
    return b.compound.get();
}

void PhysicsWorld::Impl::SetMassAndFlags(BodySlot& b, btCollisionShape& shape, bool noResponse, float minExtent)
{
    btRigidBody& rigid = *b.rigid;
    int flags = rigid.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (b.state.kinematic) {
        rigid.setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
        // setMassProps marks a massless body static; a kinematic one is not.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    } else {
        float mass = std::max(kMinMass, b.state.mass);
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        shape.calculateLocalInertia(mass, inertia);
        rigid.setMassProps(mass, inertia);
    }
    if (noResponse) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    rigid.setCollisionFlags(flags);
    rigid.updateInertiaTensor();
    ApplyMotion(rigid, b.state, world.getGravity());
    // Continuous collision for solid bodies that move more than their own
    // thickness in one step (bullets).
    if (!b.state.kinematic && !noResponse && minExtent > 0.0f && std::isfinite(minExtent)) {
        rigid.setCcdMotionThreshold(minExtent);
        rigid.setCcdSweptSphereRadius(minExtent * 0.9f);
    } else {
        rigid.setCcdMotionThreshold(0.0f);
    }
}

void PhysicsWorld::Impl::PlaceRigid(BodySlot& b, const btTransform& pose, bool created, bool wasKinematic)
{
    btRigidBody& rigid = *b.rigid;
    rigid.setWorldTransform(pose);
    rigid.setInterpolationWorldTransform(pose);
    btVector3 zero(0.0f, 0.0f, 0.0f);
    if (created) {
        rigid.setLinearVelocity(b.state.kinematic ? zero : ToBt(b.body->velocity_));
        rigid.setAngularVelocity(b.state.kinematic ? zero : ToBt(b.body->angularVelocity_));
    } else if (b.state.kinematic || wasKinematic) {
        rigid.setLinearVelocity(zero);
        rigid.setAngularVelocity(zero);
    }
    rigid.setInterpolationLinearVelocity(rigid.getLinearVelocity());
    rigid.setInterpolationAngularVelocity(rigid.getAngularVelocity());
}

void PhysicsWorld::Impl::EnterWorld(BodySlot& b, uint32_t index, const std::vector<uint32_t>& carriers, bool noResponse, uint32_t group,
                                    uint32_t mask)
{
    btRigidBody& rigid = *b.rigid;
    rigid.setUserIndex(b.compound == nullptr && !carriers.empty() ? static_cast<int>(carriers[0]) : -1);
    rigid.setUserIndex2(carriers.empty() ? -1 : static_cast<int>(index) + 1);
    rigid.setUserIndex3(static_cast<int>(index));
    // Decided before the body enters the broad phase, whose pair filter reads it.
    SetUpright(b, crowdPassOn && !b.state.kinematic && !noResponse && b.state.freezeX && b.state.freezeZ && b.compound == nullptr &&
                      carriers.size() == 1 && colliders[carriers[0]].state.shape == Collider::Shape::Capsule);
    if (b.upright) {
        crowdBodiesStale = true;
        crowdHalf[index] = CrowdWorld::CapsuleHalfExtents(static_cast<const btCapsuleShape&>(*rigid.getCollisionShape()));
        // Spinning only about the vertical axis, a principal one: no gyroscopic term.
        rigid.setFlags(rigid.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    } else {
        rigid.setFlags(rigid.getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    }
    world.addRigidBody(&rigid, static_cast<int>(group), static_cast<int>(mask));
    rigid.forceActivationState(DISABLE_DEACTIVATION);
    if (!b.state.kinematic) {
        rigid.applyCentralForce(ToBt(b.body->pendingForce_));
        rigid.applyCentralImpulse(ToBt(b.body->pendingImpulse_));
    }
    b.body->pendingForce_ = glm::vec3(0.0f);
    b.body->pendingImpulse_ = glm::vec3(0.0f);
    b.inWorld = true;
}

void PhysicsWorld::Impl::AddFollowers(BodySlot& b, uint32_t index, const std::vector<uint32_t>& triggers, const btTransform& pose)
{
    for (uint32_t f : triggers) {
        ColliderSlot& s = colliders[f];
        s.role = Role::Follower;
        s.local = b.offsetInverse * FrameIn(*b.object, s);
        s.solo = std::make_unique<btCollisionObject>();
        s.solo->setCollisionShape(s.shape.get());
        s.solo->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        s.solo->setWorldTransform(pose * s.local);
        s.solo->setUserIndex(static_cast<int>(f));
        s.solo->setUserIndex2(static_cast<int>(index) + 1);
        s.solo->setUserIndex3(-1);
        world.addCollisionObject(s.solo.get(), static_cast<int>(s.state.group), static_cast<int>(s.state.mask));
        s.solo->forceActivationState(DISABLE_DEACTIVATION);
        b.followers.push_back(f);
    }
}

void PhysicsWorld::Impl::Rebuild(uint32_t index)
{
    BodySlot& b = bodies[index];
    if (b.rigid != nullptr) {
        PushVelocity(index);
    }
    RemoveBodyFromWorld(b);
    bool wasKinematic = b.built && b.state.kinematic;
    b.state = ReadBody(*b.body);
    if (b.compound != nullptr) {
        b.compound.reset();
        --compoundBodies;
    }
    b.carried.clear();
    b.retired.clear();

    std::vector<uint32_t> solids;
    std::vector<uint32_t> triggers;
    SortMembers(b, solids, triggers);
    const bool noResponse = solids.empty();
    std::vector<uint32_t>& carriers = noResponse ? triggers : solids;

    const Transform& t = b.object->GetTransform();
    glm::vec3 position = t.Position();
    glm::quat rotation = t.Rotation();

    btCollisionShape* shape = BodyShape(b, carriers);
    uint32_t group = 0;
    uint32_t mask = 0;
    float minExtent = carriers.empty() ? 0.0f : std::numeric_limits<float>::infinity();
    for (uint32_t c : carriers) {
        ColliderSlot& s = colliders[c];
        s.role = Role::Carried;
        b.carried.push_back(c);
        group |= s.state.group;
        mask |= s.state.mask;
        minExtent = std::min(minExtent, MinExtent(s));
    }
    b.offsetInverse = b.offset.inverse();

    bool created = false;
    if (b.rigid == nullptr) {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape);
        b.rigid = memory::MakePooled<btRigidBody>(info);
        created = true;
    } else {
        b.rigid->setCollisionShape(shape);
    }
    SetMassAndFlags(b, *shape, noResponse, minExtent);
    const btTransform pose = Pose(position, rotation) * b.offset;
    PlaceRigid(b, pose, created, wasKinematic);
    EnterWorld(b, index, carriers, noResponse, group, mask);
    if (!noResponse) {
        AddFollowers(b, index, triggers, pose);
    }
    b.lastPosition = position;
    b.lastRotation = rotation;
    b.dirty = false;
    b.built = true;
    mirror[index].flags = BodyMirror::kBuilt | (b.state.kinematic ? BodyMirror::kKinematic : 0u);
    PullVelocity(index);
}

// ---- the step -------------------------------------------------------------------

void PhysicsWorld::FrameEnd(Scene& /*scene*/)
{
    impl_->Flush();
}

void PhysicsWorld::FixedStep(Scene& scene, float step)
{
    Impl& w = *impl_;
    w.CheckFields();
    w.CheckBodies();
    w.Flush();
    w.SyncIn();
    w.SolveCrowd(step);
    w.world.stepSimulation(step, 0, step);
    w.SyncOut();
    w.CollectContacts();
    w.Deliver(scene);
}

namespace {

// How many bodies ahead the per-body loops of the step ask for the memory of
// a body: its object's transform and its Bullet body sit apart from the slot.
constexpr size_t kBodiesAhead = 6;
// And colliders ahead: the component and its object's transform.
constexpr uint32_t kCollidersAhead = 6;

void PrefetchBody(const BodySlot& b)
{
    if (b.object != nullptr && b.rigid != nullptr) {
        __builtin_prefetch(&b.object->GetTransform());
        __builtin_prefetch(&b.rigid->getWorldTransform());
    }
}

} // namespace

namespace {

// From this many bodies (or colliders) up, on more than one thread, the
// passes over them run on the pool, in runs of this many slots.
constexpr size_t kPassThreadedFrom = 1024;
constexpr size_t kSlotsARun = 512;

} // namespace

void PhysicsWorld::Impl::CheckFields()
{
    const auto count = static_cast<uint32_t>(colliders.size());
    const bool threaded = pool.Threads() > 1 && count >= kPassThreadedFrom;
    const size_t runs = threaded ? WorkerPool::ChunkCount(count, kSlotsARun) : 1;
    if (runChanged.size() < runs) {
        runChanged.resize(runs);
        runRebind.resize(runs);
    }
    for (size_t run = 0; run < runs; ++run) {
        runChanged[run].clear();
        runRebind[run].clear();
    }
    if (threaded) {
        // Each run reads its own colliders and lists what it found; the
        // lists are taken in run order, as one walk finds them.
        pool.For(count, kSlotsARun, [&](size_t run, size_t begin, size_t end) {
            CheckFieldRun(static_cast<uint32_t>(begin), static_cast<uint32_t>(end), true, runChanged[run], runRebind[run]);
        });
    } else {
        CheckFieldRun(0, count, false, runChanged[0], runRebind[0]);
    }
    // A changed collider is rebuilt or marks its body; neither changes what
    // the parent check of the others finds, so the two lists can be taken
    // apart.
    for (size_t run = 0; run < runs; ++run) {
        for (uint32_t i : runChanged[run]) {
            ApplyFieldChange(i);
        }
        pendingBind.insert(pendingBind.end(), runRebind[run].begin(), runRebind[run].end());
    }
}

void PhysicsWorld::Impl::CheckFieldRun(uint32_t begin, uint32_t end, bool concurrent, std::vector<uint32_t>& changed, std::vector<uint32_t>& rebind)
{
    for (uint32_t i = begin; i < end; ++i) {
        if (i + kCollidersAhead < end) {
            const ColliderSlot& ahead = colliders[i + kCollidersAhead];
            if (ahead.collider != nullptr) {
                __builtin_prefetch(ahead.collider);
                __builtin_prefetch(&ahead.object->GetTransform());
            }
        }
        ColliderSlot& s = colliders[i];
        if (s.collider == nullptr || s.role == Role::Pending) {
            continue;
        }
        const Transform& t = s.object->GetTransform();
        if (!(ReadShape(*s.collider, concurrent ? t.PeekLossyScale() : t.LossyScale()) == s.state)) {
            changed.push_back(i);
        }
        // A collider that is not on its body's own object may have been
        // moved under another body, or out from under this one.
        bool onOwnBody = s.role != Role::Static && s.onBodyObject;
        if (!onOwnBody && !s.needsBind && ParentId(*s.object) != s.bindParent) {
            s.needsBind = true;
            rebind.push_back(i);
        }
    }
}

void PhysicsWorld::Impl::ApplyFieldChange(uint32_t index)
{
    ColliderSlot& s = colliders[index];
    if (s.role == Role::Static) {
        RemoveSolo(s);
        MakeStatic(index);
    } else {
        MarkDirty(s.body);
    }
}

void PhysicsWorld::Impl::CheckBodies()
{
    // Bodies being built by the coming Flush take their poses and
    // velocities there; every other one is brought up to date here.
    const size_t count = bodies.size();
    if (pool.Threads() > 1 && count >= kPassThreadedFrom) {
        // Each run writes its own bodies' slots, mirror entries and Bullet
        // bodies only.
        std::atomic<bool> marked{false};
        pool.For(count, kSlotsARun, [&](size_t, size_t begin, size_t end) {
            if (CheckBodyRun(begin, end, true)) {
                marked.store(true, std::memory_order_relaxed);
            }
        });
        anyDirty = anyDirty || marked.load(std::memory_order_relaxed);
    } else if (CheckBodyRun(0, count, false)) {
        anyDirty = true;
    }
}

bool PhysicsWorld::Impl::CheckBodyRun(size_t begin, size_t end, bool concurrent)
{
    bool marked = false;
    for (size_t i = begin; i < end; ++i) {
        if (i + kBodiesAhead < end) {
            PrefetchBody(bodies[i + kBodiesAhead]);
        }
        marked = CheckBody(i, concurrent) || marked;
    }
    return marked;
}

bool PhysicsWorld::Impl::CheckBody(size_t index, bool concurrent)
{
    BodySlot& b = bodies[index];
    if (b.body == nullptr || !b.built || b.dirty) {
        return false;
    }
    const BodyState now = ReadBody(*b.body);
    if (!(now == b.state)) {
        // Mass, the kinematic flag and the x and z locks decide what the
        // body is in Bullet and whether it is an upright capsule: rebuild it.
        if (now.kinematic != b.state.kinematic || now.mass != b.state.mass || now.freezeX != b.state.freezeX || now.freezeZ != b.state.freezeZ) {
            b.dirty = true;
            return true;
        }
        b.state = now;
        ApplyMotion(*b.rigid, b.state, world.getGravity());
    }
    if (b.inWorld) {
        SyncBodyIn(static_cast<uint32_t>(index), concurrent);
    }
    return false;
}

void PhysicsWorld::Impl::SyncBodyIn(uint32_t index, bool concurrent)
{
    BodySlot& b = bodies[index];
    PushVelocity(index);
    const Transform& t = b.object->GetTransform();
    glm::vec3 position = concurrent ? t.PeekPosition() : t.Position();
    glm::quat rotation = concurrent ? t.PeekRotation() : t.Rotation();
    if (position != b.lastPosition || rotation != b.lastRotation) {
        btTransform pose = Pose(position, rotation) * b.offset;
        b.rigid->setWorldTransform(pose);
        if (!b.state.kinematic) {
            // A teleport, not a move: no made-up velocity.
            b.rigid->setInterpolationWorldTransform(pose);
        }
        b.lastPosition = position;
        b.lastRotation = rotation;
    }
    for (uint32_t f : b.followers) {
        ColliderSlot& s = colliders[f];
        s.solo->setWorldTransform(b.rigid->getWorldTransform() * s.local);
    }
}

void PhysicsWorld::Impl::SyncIn()
{
    RefreshStatics();
    for (uint32_t i : statics) {
        ColliderSlot& s = colliders[i];
        const Transform& t = s.object->GetTransform();
        glm::vec3 position = t.Position();
        glm::quat rotation = t.Rotation();
        if (position != s.lastPosition || rotation != s.lastRotation) {
            s.solo->setWorldTransform(Pose(position + rotation * (s.state.scale * s.state.centre), rotation));
            world.updateSingleAabb(s.solo.get());
            crowdBoxesStale = true;
            s.lastPosition = position;
            s.lastRotation = rotation;
        }
    }
}

namespace {

// A body locked about every axis keeps the rotation code gave it (Bullet
// would only hand it back with rounding).
bool KeepsRotation(const BodySlot& b) { return b.state.freezeX && b.state.freezeY && b.state.freezeZ; }

// The pose of a dynamic body's object as its Bullet body has it: the origin
// as the product with the offset works it out, and the rotation unless the
// body keeps its own.
PoseOut OutPose(const BodySlot& b)
{
    const btTransform& rigid = b.rigid->getWorldTransform();
    PoseOut out;
    out.position = ToGlm(rigid(b.offsetInverse.getOrigin()));
    if (!KeepsRotation(b)) {
        out.rotation = ToGlm((rigid * b.offsetInverse).getRotation());
    }
    return out;
}

bool WritesOut(const BodySlot& b) { return b.body != nullptr && b.inWorld; }

// Whether `object` hangs below an object with a body (or the memory of the
// last parent asked, which most bodies share). Reads the scene only.
bool BelowBody(const SceneObject& object, const SceneObject*& lastParent, bool& lastBelow)
{
    const SceneObject* parent = object.Parent();
    if (parent != lastParent) {
        lastParent = parent;
        lastBelow = false;
        for (const SceneObject* a = parent; a != nullptr && !lastBelow; a = a->Parent()) {
            lastBelow = a->GetComponent<RigidBody>() != nullptr;
        }
    }
    return lastBelow;
}

} // namespace

void PhysicsWorld::Impl::PrepareOut()
{
    // Each run reads its own Bullet bodies and writes their mirrors and
    // poses only, and finds whether any of its bodies hangs below another
    // body (whose write would move it: then the caller writes every
    // transform, in slot order).
    const size_t count = bodies.size();
    posesOut.resize(count);
    std::atomic<bool> nested{false};
    pool.For(count, kSlotsARun, [&](size_t, size_t begin, size_t end) {
        const SceneObject* lastParent = nullptr;
        bool lastBelow = false;
        bool below = false;
        for (size_t i = begin; i < end; ++i) {
            const BodySlot& b = bodies[i];
            if (WritesOut(b)) {
                PullVelocity(static_cast<uint32_t>(i));
                if (!b.state.kinematic) {
                    posesOut[i] = OutPose(b);
                    below = BelowBody(*b.object, lastParent, lastBelow) || below;
                }
            }
        }
        if (below) {
            nested.store(true, std::memory_order_relaxed);
        }
    });
    nestedOut = nested.load(std::memory_order_relaxed);
}

void PhysicsWorld::Impl::WritePose(BodySlot& b, const PoseOut& pose)
{
    Transform& t = b.object->GetTransform();
    t.SetPosition(pose.position);
    if (!KeepsRotation(b)) {
        t.SetRotation(pose.rotation);
    }
    // Read back what the transform holds, so that the next step sees no
    // change unless code made one.
    b.lastPosition = t.Position();
    b.lastRotation = t.Rotation();
}

void PhysicsWorld::Impl::WriteOutRun(size_t begin, size_t end, bool concurrent, std::vector<uint32_t>& deferred)
{
    // Concurrent: no body hangs below another (PrepareOut), so each write
    // marks its own subtree only, and reads its parents, which nothing
    // writes, through caches already fresh (ParentSettled).
    for (size_t i = begin; i < end; ++i) {
        if (i + kBodiesAhead < end) {
            PrefetchBody(bodies[i + kBodiesAhead]);
        }
        BodySlot& b = bodies[i];
        if (!WritesOut(b)) {
            continue;
        }
        if (!b.state.kinematic) {
            if (!concurrent || b.object->GetTransform().ParentSettled()) {
                WritePose(b, posesOut[i]);
            } else {
                deferred.push_back(static_cast<uint32_t>(i));
            }
        }
        for (uint32_t f : b.followers) {
            ColliderSlot& s = colliders[f];
            s.solo->setWorldTransform(b.rigid->getWorldTransform() * s.local);
        }
    }
}

void PhysicsWorld::Impl::SyncOut()
{
    const size_t count = bodies.size();
    if (pool.Threads() > 1 && count >= kPassThreadedFrom) {
        PrepareOut();
        const size_t runs = nestedOut ? 1 : WorkerPool::ChunkCount(count, kSlotsARun);
        if (runDeferred.size() < runs) {
            runDeferred.resize(runs);
        }
        if (nestedOut) {
            runDeferred[0].clear();
            WriteOutRun(0, count, false, runDeferred[0]);
        } else {
            pool.For(count, kSlotsARun, [&](size_t run, size_t begin, size_t end) {
                runDeferred[run].clear();
                WriteOutRun(begin, end, true, runDeferred[run]);
            });
            // Bodies of disjoint subtrees: the order of their writes does not
            // change what they hold.
            for (size_t run = 0; run < runs; ++run) {
                for (uint32_t i : runDeferred[run]) {
                    WritePose(bodies[i], posesOut[i]);
                }
            }
        }
    } else {
        SyncOutAlone();
    }
    // Bullet refreshes the broad phase's boxes at the start of a step only;
    // the first query before the next step finds the objects that left
    // theirs (FindLoose), and refreshes the flat list's poses (RefreshFlat).
    looseStale = true;
    flatStale = true;
}

void PhysicsWorld::Impl::SyncOutAlone()
{
    const size_t count = bodies.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kBodiesAhead < count) {
            PrefetchBody(bodies[i + kBodiesAhead]);
        }
        BodySlot& b = bodies[i];
        if (!WritesOut(b)) {
            continue;
        }
        // Kinematic bodies too: the step worked out the velocity of their move.
        PullVelocity(static_cast<uint32_t>(i));
        if (!b.state.kinematic) {
            WritePose(b, OutPose(b));
        }
        for (uint32_t f : b.followers) {
            ColliderSlot& s = colliders[f];
            s.solo->setWorldTransform(b.rigid->getWorldTransform() * s.local);
        }
    }
}

} // namespace engine
