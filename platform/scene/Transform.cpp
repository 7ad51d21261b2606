#include "platform/scene/Scene.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace engine {

void Transform::SetLocalPosition(glm::vec3 p)
{
    localPosition_ = p;
    ++owner_->revision_;
    MarkStale();
}
void Transform::SetLocalRotation(glm::quat r)
{
    // A zero quaternion is no rotation at all; normalising it would give NaNs.
    const float lengthSquared = glm::dot(r, r);
    localRotation_ = lengthSquared > 1e-12f ? r / std::sqrt(lengthSquared) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    ++owner_->revision_;
    MarkStale();
}
void Transform::SetLocalScale(glm::vec3 s)
{
    localScale_ = s;
    ++owner_->revision_;
    MarkStale();
}

void Transform::MarkStale()
{
    if (stale_) {
        return;
    }
    stale_ = true;
    const Scene& scene = owner_->GetScene();
    for (ObjectId id : owner_->children_) {
        if (SceneObject* child = scene.Get(id)) {
            child->transform_.MarkStale();
        }
    }
}

void Transform::Refresh() const
{
    if (!stale_) {
        return;
    }
    if (const Transform* parent = Parent()) {
        parent->Refresh();
        world_ = parent->world_ * LocalMatrix();
        worldRotation_ = glm::normalize(parent->worldRotation_ * localRotation_);
        worldScale_ = parent->worldScale_ * localScale_;
    } else {
        world_ = LocalMatrix();
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    stale_ = false;
}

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
    Refresh();
    return world_;
}

glm::vec3 Transform::Position() const
{
    Refresh();
    return glm::vec3(world_[3]);
}

glm::quat Transform::Rotation() const
{
    Refresh();
    return worldRotation_;
}

glm::vec3 Transform::LossyScale() const
{
    Refresh();
    return worldScale_;
}

void Transform::SetPosition(glm::vec3 p)
{
    const Transform* parent = Parent();
    SetLocalPosition(parent == nullptr ? p : parent->InverseTransformPoint(p));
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
    Refresh();
    return glm::vec3(world_ * glm::vec4(local, 1.0f));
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
