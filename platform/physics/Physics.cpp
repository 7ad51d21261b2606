// First cut: the API compiles and components join a world that does not
// simulate yet. The Bullet world replaces this file.
#include "platform/physics/Physics.h"

namespace engine {

struct PhysicsWorld::Impl {
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    size_t bodies = 0;
    size_t colliders = 0;
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Of(const Scene& scene) { return scene.Service<PhysicsWorld>(); }

PhysicsWorld& PhysicsWorld::Ensure(Scene& scene)
{
    if (PhysicsWorld* w = Of(scene)) {
        return *w;
    }
    return scene.AddService<PhysicsWorld>();
}

void PhysicsWorld::FixedStep(Scene&, float) {}
glm::vec3 PhysicsWorld::Gravity() const { return impl_->gravity; }
void PhysicsWorld::SetGravity(glm::vec3 gravity) { impl_->gravity = gravity; }

std::vector<Collider*> PhysicsWorld::OverlapSphere(glm::vec3 centre, float radius, uint32_t mask) const
{
    std::vector<Collider*> out;
    OverlapSphere(centre, radius, out, mask);
    return out;
}

size_t PhysicsWorld::OverlapSphere(glm::vec3, float, std::vector<Collider*>& out, uint32_t) const
{
    out.clear();
    return 0;
}

bool PhysicsWorld::CheckSphere(glm::vec3, float, uint32_t) const { return false; }

bool PhysicsWorld::Raycast(glm::vec3, glm::vec3, RaycastHit&, float, uint32_t) const { return false; }

size_t PhysicsWorld::BodyCount() const { return impl_->bodies; }
size_t PhysicsWorld::ColliderCount() const { return impl_->colliders; }

void PhysicsWorld::Join(RigidBody& body)
{
    body.world_ = this;
    body.slot_ = 0;
    ++impl_->bodies;
}
void PhysicsWorld::Leave(RigidBody& body)
{
    if (body.slot_ != RigidBody::kNoSlot) {
        body.slot_ = RigidBody::kNoSlot;
        --impl_->bodies;
    }
}
void PhysicsWorld::Join(Collider& collider)
{
    collider.world_ = this;
    collider.slot_ = 0;
    ++impl_->colliders;
}
void PhysicsWorld::Leave(Collider& collider)
{
    if (collider.slot_ != Collider::kNoSlot) {
        collider.slot_ = Collider::kNoSlot;
        --impl_->colliders;
    }
}

// ---- RigidBody ----------------------------------------------------------------

void RigidBody::Describe(TypeBuilder<RigidBody>& t)
{
    t.Field("mass", &RigidBody::mass).Field("isKinematic", &RigidBody::isKinematic).Field("useGravity", &RigidBody::useGravity);
    t.Field("freezeRotationX", &RigidBody::freezeRotationX)
        .Field("freezeRotationY", &RigidBody::freezeRotationY)
        .Field("freezeRotationZ", &RigidBody::freezeRotationZ);
    t.Field("drag", &RigidBody::drag).Field("angularDrag", &RigidBody::angularDrag);
}

glm::vec3 RigidBody::Velocity() const { return velocity_; }
void RigidBody::SetVelocity(glm::vec3 velocity) { velocity_ = velocity; }
glm::vec3 RigidBody::AngularVelocity() const { return angularVelocity_; }
void RigidBody::SetAngularVelocity(glm::vec3 velocity) { angularVelocity_ = velocity; }
void RigidBody::AddForce(glm::vec3 force, ForceMode mode)
{
    (mode == ForceMode::Force ? pendingForce_ : pendingImpulse_) += force;
}
void RigidBody::MovePosition(glm::vec3 position) { GetTransform().SetPosition(position); }
void RigidBody::MoveRotation(glm::quat rotation) { GetTransform().SetRotation(rotation); }

void RigidBody::Activated()
{
    if (!Object().IsDestroyPending()) {
        PhysicsWorld::Ensure(GetScene()).Join(*this);
    }
}
void RigidBody::Deactivated()
{
    if (world_ != nullptr) {
        world_->Leave(*this);
    }
}
void RigidBody::Destroying() { Deactivated(); }

// ---- colliders ------------------------------------------------------------------

RigidBody* Collider::AttachedBody() const
{
    for (SceneObject* o = &Object(); o != nullptr; o = o->Parent()) {
        if (RigidBody* b = o->GetComponent<RigidBody>(); b != nullptr && b->IsActiveAndEnabled()) {
            return b;
        }
    }
    return nullptr;
}

SceneObject* Collider::BodyObject() const
{
    RigidBody* b = AttachedBody();
    return b == nullptr ? nullptr : &b->Object();
}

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
    registry.Add<RigidBody>("RigidBody");
    registry.Add<SphereCollider>("SphereCollider");
    registry.Add<CapsuleCollider>("CapsuleCollider");
    registry.Add<BoxCollider>("BoxCollider");
}

} // namespace engine
