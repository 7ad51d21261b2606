#include "platform/scene/Scene.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace engine {

namespace {

// What of a transform's world values is stale (Transform::stale_).
constexpr uint8_t kRotationStale = 1u; // the world rotation and lossy scale
constexpr uint8_t kPositionStale = 2u; // the world matrix's last column
constexpr uint8_t kColumnsStale = 4u;  // the world matrix's other columns
constexpr uint8_t kAllStale = kRotationStale | kPositionStale | kColumnsStale;

// One column of the product a × b, b's column given, in the same operations
// as glm's matrix product: a column worked out alone has the bits it has in
// the whole product.
glm::vec4 ProductColumn(const glm::mat4& a, const glm::vec4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

} // namespace

void Transform::SetLocalPosition(glm::vec3 p)
{
    localPosition_ = p;
    ++owner_->revision_;
    // The rotation and scale stay; the other columns may change in the sign
    // of a zero (the translation's zeros times the position).
    MarkStale(kPositionStale | kColumnsStale);
}
void Transform::SetLocalRotation(glm::quat r)
{
    // A zero quaternion is no rotation at all; normalising it would give NaNs.
    const float lengthSquared = glm::dot(r, r);
    localRotation_ = lengthSquared > 1e-12f ? r / std::sqrt(lengthSquared) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    ++owner_->revision_;
    // The last column is the parent's matrix times the translation only.
    MarkStale(kRotationStale | kColumnsStale);
}
void Transform::SetLocalScale(glm::vec3 s)
{
    localScale_ = s;
    ++owner_->revision_;
    MarkStale(kRotationStale | kColumnsStale);
}

void Transform::MarkStale(uint8_t parts)
{
    stale_ |= parts;
    // Children are marked wholly stale, and only when one of them read its
    // world values since they were last marked (a child that reads tells
    // its parent so): until then every child is wholly stale already.
    if (!childRead_) {
        return;
    }
    childRead_ = false;
    const Scene& scene = owner_->GetScene();
    for (ObjectId id : owner_->children_) {
        if (SceneObject* child = scene.Get(id)) {
            child->transform_.MarkStale(kAllStale);
        }
    }
}

void Transform::Refresh() const
{
    RefreshRotation();
    if ((stale_ & kColumnsStale) == 0) {
        RefreshPosition();
        return;
    }
    if (const Transform* parent = Parent()) {
        parent->Refresh();
        parent->MarkChildRead();
        world_ = parent->world_ * LocalMatrix();
    } else {
        world_ = LocalMatrix();
    }
    stale_ = 0u;
}

void Transform::RefreshRotation() const
{
    if ((stale_ & kRotationStale) == 0) {
        return;
    }
    if (const Transform* parent = Parent()) {
        parent->RefreshRotation();
        parent->MarkChildRead();
        worldRotation_ = glm::normalize(parent->worldRotation_ * localRotation_);
        worldScale_ = parent->worldScale_ * localScale_;
    } else {
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    stale_ &= static_cast<uint8_t>(~kRotationStale);
}

void Transform::RefreshPosition() const
{
    if ((stale_ & kPositionStale) == 0) {
        return;
    }
    // The local matrix's last column: the translation's product with the
    // rotation's last column, (0, 0, 0, 1); the scale leaves it as it is.
    const glm::vec4 local = ProductColumn(glm::translate(glm::mat4(1.0f), localPosition_), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    if (const Transform* parent = Parent()) {
        parent->Refresh();
        parent->MarkChildRead();
        world_[3] = ProductColumn(parent->world_, local);
    } else {
        world_[3] = local;
    }
    stale_ &= static_cast<uint8_t>(~kPositionStale);
}

void Transform::MarkChildRead() const
{
    // No write when it is set already: reads of the children of one settled
    // parent may run on several threads (ParentSettled).
    if (!childRead_) {
        childRead_ = true;
    }
}

bool Transform::ParentSettled() const
{
    const Transform* parent = Parent();
    return parent == nullptr || (parent->stale_ == 0u && parent->childRead_);
}

// The Peek reads follow Refresh, RefreshRotation and RefreshPosition step for
// step (the same operations on the same values), reading fresh parts where
// the cache has them and writing nothing.
glm::quat Transform::PeekRotation() const
{
    if ((stale_ & kRotationStale) == 0) {
        return worldRotation_;
    }
    const Transform* parent = Parent();
    return parent == nullptr ? localRotation_ : glm::normalize(parent->PeekRotation() * localRotation_);
}

glm::vec3 Transform::PeekLossyScale() const
{
    if ((stale_ & kRotationStale) == 0) {
        return worldScale_;
    }
    const Transform* parent = Parent();
    return parent == nullptr ? localScale_ : parent->PeekLossyScale() * localScale_;
}

glm::vec3 Transform::PeekPosition() const { return glm::vec3(PeekColumn()); }

glm::vec4 Transform::PeekColumn() const
{
    if ((stale_ & kPositionStale) == 0) {
        return world_[3];
    }
    const glm::vec4 local = ProductColumn(glm::translate(glm::mat4(1.0f), localPosition_), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    const Transform* parent = Parent();
    return parent == nullptr ? local : ProductColumn(parent->PeekMatrix(), local);
}

glm::mat4 Transform::PeekMatrix() const
{
    if ((stale_ & kColumnsStale) == 0) {
        glm::mat4 m = world_;
        m[3] = PeekColumn();
        return m;
    }
    const Transform* parent = Parent();
    return parent == nullptr ? LocalMatrix() : parent->PeekMatrix() * LocalMatrix();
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
    RefreshPosition();
    return glm::vec3(world_[3]);
}

glm::quat Transform::Rotation() const
{
    RefreshRotation();
    return worldRotation_;
}

glm::vec3 Transform::LossyScale() const
{
    RefreshRotation();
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
