/*
 * Gives handles, scene objects and components their behaviour by forwarding to the Scene that owns
 * the objects. Links between objects are stored as ids and looked up through the scene at each
 * use, so code here tests results for null instead of trusting old pointers. Changes that reach
 * beyond one object, such as tag, active state, parent, sleep and routines, are passed to the
 * scene. Moving an object combines both sides: the scene relinks it, its transform is solved again
 * for the new parent, and then the active state is refreshed.
 */
#include "platform/scene/Scene.h"

namespace engine {

// ---- handles ----------------------------------------------------------------

ObjectRef::ObjectRef(SceneObject* object)
{
    // A null object leaves the handle without a scene, which Get reports as nullptr.
    if (object != nullptr) {
        scene_ = &object->GetScene();
        id_ = object->Id();
    }
}

ObjectRef::ObjectRef(SceneObject& object) : scene_(&object.GetScene()), id_(object.Id()) {}

SceneObject* ObjectRef::Get() const { return scene_ == nullptr ? nullptr : scene_->Get(id_); }

SceneObject* ObjectRef::operator->() const
{
    SceneObject* o = Get();
    ENGINE_ASSERT(o != nullptr, "dereferenced an object handle whose object is gone");
    return o;
}

Transform* TransformRef::Get() const
{
    // The base is named explicitly because TransformRef::Get hides it.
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
    // A component not added to an object yet has no scene and no id.
    if (component != nullptr && component->object_ != nullptr) {
        scene_ = &component->GetScene();
        id_ = component->Id();
    }
}

Component* ComponentRef::Get() const { return scene_ == nullptr ? nullptr : scene_->Get(id_); }

// ---- scene object ---------------------------------------------------------------

SceneObject::SceneObject(Scene& scene, ObjectId id, std::string name)
    : transform_(*this), scene_(&scene), id_(id), name_(std::move(name))
{}

SceneObject::~SceneObject() = default;

void SceneObject::SetTag(std::string tag) { scene_->OnSetTag(*this, std::move(tag)); }

void SceneObject::SetActive(bool active) { scene_->OnSetActive(*this, active); }

SceneObject* SceneObject::Parent() const { return scene_->Get(parent_); }

// The result is also nullptr when the index is in range but the scene finds no object for the id.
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
    // The walk starts at the object itself, so it counts as its own descendant; SetParent relies
    // on this to refuse an object as its own parent.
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
    const bool cycle = parent != nullptr && parent->IsDescendantOf(*this);
    ENGINE_ASSERT(!cycle, "an object cannot become its own descendant");
    // If execution continues past the assert, this return keeps a loop out of the parent chain, on
    // which walks such as IsDescendantOf and Path would never end.
    if (cycle) {
        return;
    }
    // World values derive from the parent chain, so they must be copied before Relink changes it.
    const glm::vec3 position = transform_.Position();
    const glm::quat rotation = transform_.Rotation();
    const glm::vec3 scale = transform_.LossyScale();
    scene_->Relink(*this, parent);
    ++revision_;
    // The placement is final before the move fires any event.
    if (keepWorld) {
        transform_.SetPosition(position);
        transform_.SetRotation(rotation);
        const glm::vec3 parentScale = parent == nullptr ? glm::vec3(1.0f) : parent->transform_.LossyScale();
        // A world scale of 6 under a parent scale of 2 gives a local 3; under a parent scale of 0
        // the local value becomes 6, avoiding a division by zero.
        auto safeDiv = [](float a, float b) { return b == 0.0f ? a : a / b; };
        transform_.SetLocalScale(
            {safeDiv(scale.x, parentScale.x), safeDiv(scale.y, parentScale.y), safeDiv(scale.z, parentScale.z)});
    }
    scene_->RefreshActive(*this);
}

Component& SceneObject::AddComponent(std::unique_ptr<Component> component, const TypeInfo& type)
{
    // Taken before the move empties the pointer; the component itself stays at the same address.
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

void Component::Sleep()
{
    if (!asleep_ && object_ != nullptr) {
        object_->GetScene().SetAsleep(*this, true);
    }
}

void Component::Wake()
{
    if (asleep_ && object_ != nullptr) {
        object_->GetScene().SetAsleep(*this, false);
    }
}

Transform& Component::GetTransform() const { return object_->GetTransform(); }

Scene& Component::GetScene() const { return object_->GetScene(); }

void Component::After(float seconds, std::string_view operation)
{
    const OperationInfo* op = type_ == nullptr ? nullptr : type_->Operation(operation);
    ENGINE_ASSERT(op != nullptr, "After: no such operation on this component");
    if (op == nullptr) {
        return;
    }
    // The name is resolved now and only the callable is captured; the component arrives as an
    // argument when the call runs.
    auto call = op->call;
    GetScene().ScheduleCall(*this, seconds, [call](Component& c) { call(c, OperationArg{}); });
}

void Component::StartRoutine(Routine routine) { GetScene().StartRoutine(*this, std::move(routine)); }

void Component::StopRoutines() { GetScene().StopRoutines(id_); }

// Returning void means the coroutine always suspends here, so its promise must already hold a
// scene.
void Wait::await_suspend(Routine::Handle h) const { h.promise().scene->ResumeAfter(h, seconds); }

} // namespace engine
