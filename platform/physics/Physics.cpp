// The physics components: they join the world when activated and leave it
// when deactivated or destroyed.
#include "platform/physics/PhysicsInternal.h"

namespace engine {

using namespace physics;

// ---- RigidBody ----------------------------------------------------------------

void RigidBody::Describe(TypeBuilder<RigidBody>& t)
{
    // Only the content fields are described. The slot, the velocities and the pending forces are
    // run-time state and stay out.
    t.Field("mass", &RigidBody::mass).Field("isKinematic", &RigidBody::isKinematic).Field("useGravity", &RigidBody::useGravity);
    t.Field("freezeRotationX", &RigidBody::freezeRotationX)
        .Field("freezeRotationY", &RigidBody::freezeRotationY)
        .Field("freezeRotationZ", &RigidBody::freezeRotationZ);
    t.Field("drag", &RigidBody::drag).Field("angularDrag", &RigidBody::angularDrag);
}

namespace {

// The Bullet body of a component, or nullptr while it is out of the world or
// not built yet.
btRigidBody* RigidOf(PhysicsWorld::Impl* world, uint32_t slot)
{
    // The slot is tested before it is used as an index, since a body outside the world has no
    // entry in bodies.
    if (world == nullptr || slot == kNone) {
        return nullptr;
    }
    return world->bodies[slot].rigid.get();
}

} // namespace

glm::vec3 RigidBody::Velocity() const
{
    // The world's mirror of the velocity (BodyMirror), not the Bullet body.
    const PhysicsWorld::Impl* world = world_ == nullptr ? nullptr : world_->impl_.get();
    // Falls back on the component's own copy in three cases: no world, no slot, or joined but not
    // built yet.
    if (world == nullptr || slot_ == kNone || (world->mirror[slot_].flags & BodyMirror::kBuilt) == 0u) {
        return velocity_;
    }
    return world->mirror[slot_].velocity;
}

void RigidBody::SetVelocity(glm::vec3 velocity)
{
    PhysicsWorld::Impl* world = world_ == nullptr ? nullptr : world_->impl_.get();
    // The same test as in Velocity(), so a value set before the body is built reads back from
    // where it was stored.
    if (world == nullptr || slot_ == kNone || (world->mirror[slot_].flags & BodyMirror::kBuilt) == 0u) {
        velocity_ = velocity;
        return;
    }
    BodyMirror& m = world->mirror[slot_];
    // A kinematic body takes its velocity from its moves, so the call is dropped without an error.
    if ((m.flags & BodyMirror::kKinematic) == 0u) {
        // Written into the Bullet body by the next step.
        m.velocity = velocity;
        m.flags |= BodyMirror::kPending;
    }
}

glm::vec3 RigidBody::AngularVelocity() const
{
    // Unlike the linear velocity, this is read straight from the Bullet body, so
    // SetAngularVelocity shows here at once.
    const btRigidBody* rigid = RigidOf(world_ == nullptr ? nullptr : world_->impl_.get(), slot_);
    return rigid == nullptr ? angularVelocity_ : ToGlm(rigid->getAngularVelocity());
}

void RigidBody::SetAngularVelocity(glm::vec3 velocity)
{
    btRigidBody* rigid = RigidOf(world_ == nullptr ? nullptr : world_->impl_.get(), slot_);
    if (rigid == nullptr) {
        angularVelocity_ = velocity;
    } else if (!rigid->isKinematicObject()) {
        rigid->setAngularVelocity(ToBt(velocity));
    }
}

void RigidBody::AddForce(glm::vec3 force, ForceMode mode)
{
    btRigidBody* rigid = RigidOf(world_ == nullptr ? nullptr : world_->impl_.get(), slot_);
    if (rigid == nullptr) {
        // With no Bullet body to ask, the field decides. Forces and impulses are summed apart
        // because only a force is scaled by the step: at mass 2, 10 along x adds 0.1 m/s as a
        // force but 5 m/s as an impulse.
        if (!isKinematic) {
            (mode == ForceMode::Force ? pendingForce_ : pendingImpulse_) += force;
        }
        return;
    }
    if (rigid->isKinematicObject()) {
        return;
    }
    if (mode == ForceMode::Force) {
        // Bullet gathers forces until it steps, so the velocity does not change here and the
        // mirror needs no update.
        rigid->applyCentralForce(ToBt(force));
    } else {
        PhysicsWorld::Impl& world = *world_->impl_;
        // The impulse acts on the Bullet body's velocity, while SetVelocity writes and Velocity()
        // reads the mirror. A pending velocity therefore goes in first and the sum comes back
        // after: at mass 2, setting 1 m/s and then adding an impulse of 4 along it reads back as
        // 3.
        world.PushVelocity(slot_);
        rigid->applyCentralImpulse(ToBt(force));
        world.PullVelocity(slot_);
    }
}

// Goes through the transform, not the Bullet body, so the world sees the move at the start of its
// next step.
void RigidBody::MovePosition(glm::vec3 position) { GetTransform().SetPosition(position); }

void RigidBody::MoveRotation(glm::quat rotation) { GetTransform().SetRotation(rotation); }

void RigidBody::Activated()
{
    // An object already marked for destruction must not join, nor cause a world to be added to its
    // scene.
    if (!Object().IsDestroyPending()) {
        PhysicsWorld::Ensure(GetScene()).Join(*this);
    }
}

void RigidBody::Deactivated()
{
    // Null when the body never joined, as when Activated() refused it.
    if (world_ != nullptr) {
        world_->Leave(*this);
    }
}

void RigidBody::Destroying() { Deactivated(); }

// ---- colliders ------------------------------------------------------------------

RigidBody* Collider::AttachedBody() const
{
    // Walks from the collider's own object up to the root, and the nearest active body wins. A
    // disabled body is passed over, so a collider under it can belong to a body higher up.
    for (SceneObject* o = &Object(); o != nullptr; o = o->Parent()) {
        for (const auto& c : o->Components()) {
            auto* body = dynamic_cast<RigidBody*>(c.get());
            if (body != nullptr && body->IsActiveAndEnabled()) {
                return body;
            }
        }
    }
    return nullptr;
}

SceneObject* Collider::BodyObject() const
{
    RigidBody* body = AttachedBody();
    return body == nullptr ? nullptr : &body->Object();
}

// Uses the transform as it is now, which can be ahead of the pose the world holds until the next
// step.
glm::vec3 Collider::WorldCentre() const { return GetTransform().TransformPoint(centre); }

void Collider::Activated()
{
    if (!Object().IsDestroyPending()) {
        PhysicsWorld::Ensure(GetScene()).Join(*this);
    }
}

void Collider::Deactivated()
{
    if (world_ != nullptr) {
        world_->Leave(*this);
    }
}

void Collider::Destroying() { Deactivated(); }

void SphereCollider::Describe(TypeBuilder<SphereCollider>& t)
{
    // Adds the trigger, centre and layer fields shared by every shape; each shape then adds only
    // its own.
    DescribeBase(t);
    t.Field("radius", &SphereCollider::radius);
}

void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& t)
{
    DescribeBase(t);
    t.Field("radius", &CapsuleCollider::radius).Field("height", &CapsuleCollider::height);
}

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t)
{
    DescribeBase(t);
    t.Field("size", &BoxCollider::size);
}

void RegisterPhysicsTypes(Registry& registry)
{
    // Collider itself is not registered, as it is only a base; its fields come in through each
    // shape's Describe.
    registry.Add<RigidBody>("RigidBody");
    registry.Add<SphereCollider>("SphereCollider");
    registry.Add<CapsuleCollider>("CapsuleCollider");
    registry.Add<BoxCollider>("BoxCollider");
}

} // namespace engine
