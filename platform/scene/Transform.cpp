#include "platform/scene/Scene.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace engine {

void Transform::SetLocalPosition(glm::vec3 p) { localPosition_ = p; }
void Transform::SetLocalRotation(glm::quat r)
{
    // A zero quaternion is no rotation at all; normalising it would give NaNs.
    const float lengthSquared = glm::dot(r, r);
    localRotation_ = lengthSquared > 1e-12f ? r / std::sqrt(lengthSquared) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}
void Transform::SetLocalScale(glm::vec3 s) { localScale_ = s; }

Transform* Transform::Parent() const
{
    SceneObject* p = owner_->Parent();
    return p == nullptr ? nullptr : &p->GetTransform();
}

glm::mat4 Transform::LocalMatrix() const
{
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

glm::mat4 Transform::WorldMatrix() const
{
    const Transform* parent = Parent();
    return parent == nullptr ? LocalMatrix() : parent->WorldMatrix() * LocalMatrix();
}

glm::vec3 Transform::Position() const
{
    const Transform* parent = Parent();
    return parent == nullptr ? localPosition_ : parent->TransformPoint(localPosition_);
}

glm::quat Transform::Rotation() const
{
    const Transform* parent = Parent();
    return parent == nullptr ? localRotation_ : glm::normalize(parent->Rotation() * localRotation_);
}

glm::vec3 Transform::LossyScale() const
{
    const Transform* parent = Parent();
    return parent == nullptr ? localScale_ : parent->LossyScale() * localScale_;
}

void Transform::SetPosition(glm::vec3 p)
{
    const Transform* parent = Parent();
    localPosition_ = parent == nullptr ? p : parent->InverseTransformPoint(p);
}

void Transform::SetRotation(glm::quat r)
{
    const Transform* parent = Parent();
    SetLocalRotation(parent == nullptr ? r : glm::inverse(parent->Rotation()) * r);
}

glm::vec3 Transform::Forward() const { return Rotation() * glm::vec3(0.0f, 0.0f, 1.0f); }
glm::vec3 Transform::Right() const { return Rotation() * glm::vec3(1.0f, 0.0f, 0.0f); }
glm::vec3 Transform::Up() const { return Rotation() * glm::vec3(0.0f, 1.0f, 0.0f); }

glm::vec3 Transform::TransformPoint(glm::vec3 local) const
{
    // Walk up instead of building matrices: cheaper for the usual shallow trees.
    glm::vec3 p = localPosition_ + localRotation_ * (localScale_ * local);
    const Transform* parent = Parent();
    return parent == nullptr ? p : parent->TransformPoint(p);
}

glm::vec3 Transform::InverseTransformPoint(glm::vec3 world) const
{
    const Transform* parent = Parent();
    glm::vec3 inParent = parent == nullptr ? world : parent->InverseTransformPoint(world);
    glm::vec3 unrotated = glm::inverse(localRotation_) * (inParent - localPosition_);
    auto safeDiv = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
    return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y),
            safeDiv(unrotated.z, localScale_.z)};
}

} // namespace engine
