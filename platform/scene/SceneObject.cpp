#include "platform/scene/Scene.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

namespace engine {

// ---- handles ----------------------------------------------------------------

ObjectRef::ObjectRef(SceneObject* object)
{
    if (object != nullptr) {
        scene_ = &object->GetScene();
        id_ = object->Id();
    }
}

ObjectRef::ObjectRef(SceneObject& object) : scene_(&object.GetScene()), id_(object.Id()) {}

SceneObject* ObjectRef::Get() const
{
    return scene_ == nullptr ? nullptr : scene_->Get(id_);
}

SceneObject* ObjectRef::operator->() const
{
    SceneObject* o = Get();
    ENGINE_ASSERT(o != nullptr, "dereferenced an object handle whose object is gone");
    return o;
}

Transform* TransformRef::Get() const
{
    SceneObject* o = ObjectRef::Get();
    return o == nullptr ? nullptr : &o->GetTransform();
}

Transform* TransformRef::operator->() const
{
    Transform* t = Get();
    ENGINE_ASSERT(t != nullptr, "dereferenced a transform handle whose object is gone");
    return t;
}

ComponentRef::ComponentRef(Component* component)
{
    if (component != nullptr) {
        scene_ = &component->GetScene();
        id_ = component->Id();
    }
}

Component* ComponentRef::Get() const
{
    return scene_ == nullptr ? nullptr : scene_->Get(id_);
}

// ---- transform ----------------------------------------------------------------

void Transform::SetLocalPosition(glm::vec3 p) { localPosition_ = p; }
void Transform::SetLocalRotation(glm::quat r) { localRotation_ = glm::normalize(r); }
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
    r = glm::normalize(r);
    localRotation_ = parent == nullptr ? r : glm::normalize(glm::inverse(parent->Rotation()) * r);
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
    return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y), safeDiv(unrotated.z, localScale_.z)};
}

// ---- scene object ---------------------------------------------------------------

SceneObject::SceneObject(Scene& scene, ObjectId id, std::string name)
    : scene_(&scene), id_(id), name_(std::move(name)), transform_(*this)
{
}

SceneObject::~SceneObject() = default;

void SceneObject::SetTag(std::string tag) { scene_->OnSetTag(*this, std::move(tag)); }

void SceneObject::SetActive(bool active) { scene_->OnSetActive(*this, active); }

SceneObject* SceneObject::Parent() const { return scene_->Get(parent_); }

SceneObject* SceneObject::Child(size_t i) const { return i < children_.size() ? scene_->Get(children_[i]) : nullptr; }

SceneObject* SceneObject::FindChild(std::string_view name) const
{
    for (ObjectId id : children_) {
        SceneObject* c = scene_->Get(id);
        if (c != nullptr && c->name_ == name) {
            return c;
        }
    }
    return nullptr;
}

bool SceneObject::IsDescendantOf(const SceneObject& other) const
{
    for (const SceneObject* o = this; o != nullptr; o = o->Parent()) {
        if (o == &other) {
            return true;
        }
    }
    return false;
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorld)
{
    if (parent == Parent()) {
        return;
    }
    ENGINE_ASSERT(parent == nullptr || !parent->IsDescendantOf(*this), "an object cannot become its own descendant");
    if (parent != nullptr && parent->IsDescendantOf(*this)) {
        return;
    }
    glm::vec3 position = transform_.Position();
    glm::quat rotation = transform_.Rotation();
    glm::vec3 scale = transform_.LossyScale();
    scene_->OnSetParent(*this, parent);
    if (keepWorld) {
        transform_.SetPosition(position);
        transform_.SetRotation(rotation);
        glm::vec3 parentScale = parent == nullptr ? glm::vec3(1.0f) : parent->transform_.LossyScale();
        auto safeDiv = [](float a, float b) { return b == 0.0f ? a : a / b; };
        transform_.SetLocalScale({safeDiv(scale.x, parentScale.x), safeDiv(scale.y, parentScale.y), safeDiv(scale.z, parentScale.z)});
    }
}

Component& SceneObject::AddComponent(std::unique_ptr<Component> component, const TypeInfo& type)
{
    Component& ref = *component;
    scene_->RegisterComponent(*this, std::move(component), type);
    return ref;
}

std::string SceneObject::Path() const
{
    const SceneObject* parent = Parent();
    return (parent == nullptr ? std::string() : parent->Path()) + "/" + name_;
}

// ---- component --------------------------------------------------------------------

void Component::SetEnabled(bool enabled) { object_->GetScene().OnSetEnabled(*this, enabled); }

Transform& Component::GetTransform() const { return object_->GetTransform(); }

Scene& Component::GetScene() const { return object_->GetScene(); }

void Component::After(float seconds, std::string_view operation)
{
    const OperationInfo* op = type_ == nullptr ? nullptr : type_->Operation(operation);
    ENGINE_ASSERT(op != nullptr, "After: no such operation on this component");
    if (op == nullptr) {
        return;
    }
    auto call = op->call;
    GetScene().ScheduleCall(*this, seconds, [call](Component& c) { call(c, OperationArg{}); });
}

void Component::StartRoutine(Routine routine) { GetScene().StartRoutine(*this, std::move(routine)); }

void Component::StopRoutines() { GetScene().StopRoutines(id_); }

void Wait::await_suspend(Routine::Handle h) const { h.promise().scene->ResumeAfter(h, seconds); }

} // namespace engine
