// Cloning: a deep copy of a subtree through the field registry, with the
// references into the subtree remapped to the copies.

#include "platform/scene/Scene.h"

namespace engine {

/// Maps references through the clone stamps that CloneTree leaves on the
/// slots of the source objects and components: a slot stamped by this clone
/// (and of the same generation as the reference) points to its copy.
class CloneContext final : public CloneMap {
public:
    CloneContext(Scene& scene, uint64_t stamp) : scene_(scene), stamp_(stamp) {}

    ObjectRef Map(const ObjectRef& ref) const override
    {
        const ObjectId id = ref.Id();
        if (ref.GetScene() != &scene_ || id.IsNull() || id.index >= scene_.objects_.size()) {
            return ref;
        }
        const Scene::ObjectSlot& slot = scene_.objects_[id.index];
        if (slot.generation != id.generation || slot.cloneStamp != stamp_) {
            return ref;
        }
        return ObjectRef(&scene_, slot.cloneCopy);
    }

    ComponentRef Map(const ComponentRef& ref) const override
    {
        const ComponentId id = ref.Id();
        if (ref.GetScene() != &scene_ || id.IsNull() || id.index >= scene_.components_.size()) {
            return ref;
        }
        const Scene::ComponentSlot& slot = scene_.components_[id.index];
        if (slot.generation != id.generation || slot.cloneStamp != stamp_) {
            return ref;
        }
        return ComponentRef(&scene_, slot.cloneCopy);
    }

private:
    Scene& scene_;
    uint64_t stamp_;
};

namespace {

void RemapValue(FieldValue& value, const CloneMap& map)
{
    if (auto* o = std::get_if<ObjectRef>(&value.value)) {
        *o = map.Map(*o);
    } else if (auto* c = std::get_if<ComponentRef>(&value.value)) {
        *c = map.Map(*c);
    } else if (auto* list = std::get_if<FieldList>(&value.value)) {
        for (FieldValue& v : *list) {
            RemapValue(v, map);
        }
    }
}

} // namespace

void Scene::SetLocalPlacement(SceneObject& copy, const SceneObject& source)
{
    copy.transform_.SetLocalPosition(source.transform_.LocalPosition());
    copy.transform_.SetLocalRotation(source.transform_.LocalRotation());
    copy.transform_.SetLocalScale(source.transform_.LocalScale());
}

SceneObject& Scene::CloneTree(const SceneObject& source, SceneObject* parent)
{
    SceneObject& copy = NewObject(source.name_, parent, false);
    // Taken after NewObject, which may grow the slot table.
    ObjectSlot& sourceSlot = objects_[source.id_.index];
    sourceSlot.cloneStamp = cloneStamp_;
    sourceSlot.cloneCopy = copy.id_;
    // Outside the scene, so not in any tag index yet.
    copy.tag_ = source.tag_;
    copy.activeSelf_ = source.activeSelf_;
    SetLocalPlacement(copy, source);
    copy.components_.reserve(source.components_.size());
    for (const auto& c : source.components_) {
        const TypeInfo& type = *c->type_;
        std::unique_ptr<Component> made = type.create();
        made->enabled_ = c->enabled_;
        Component* raw = made.get();
        RegisterComponent(copy, std::move(made), type);
        ComponentSlot& slot = components_[c->id_.index];
        slot.cloneStamp = cloneStamp_;
        slot.cloneCopy = raw->id_;
        clonePairs_.emplace_back(c.get(), raw);
    }
    copy.children_.reserve(source.children_.size());
    for (size_t i = 0; i < source.children_.size(); ++i) {
        if (const SceneObject* child = Get(source.children_[i])) {
            CloneTree(*child, &copy);
        }
    }
    return copy;
}

SceneObject& Scene::CloneDetached(const SceneObject& source)
{
    ++cloneStamp_;
    clonePairs_.clear();
    SceneObject& root = CloneTree(source, nullptr);
    // Fields are copied once every copy exists, so that references between
    // them can be remapped. Nothing here runs component events.
    const CloneContext map(*this, cloneStamp_);
    for (const auto& [from, to] : clonePairs_) {
        for (const FieldInfo& field : from->type_->fields) {
            if (field.copy) {
                field.copy(*from, *to, map);
            } else {
                FieldValue v = field.get(*from);
                RemapValue(v, map);
                field.set(*to, v);
            }
        }
    }
    clonePairs_.clear();
    return root;
}

void Scene::PlaceClone(SceneObject& root, SceneObject* parent, const glm::vec3* position, const glm::quat* rotation)
{
    if (parent != nullptr) {
        Relink(root, parent);
    }
    // World placement under the parent, final before the events see it.
    if (position != nullptr) {
        root.transform_.SetPosition(*position);
    }
    if (rotation != nullptr) {
        root.transform_.SetRotation(*rotation);
    }
    if (parent == nullptr) {
        SetAttached(root, true, *this);
        roots_.push_back(root.id_);
    }
    RefreshActive(root);
}

SceneObject& Scene::Clone(const SceneObject& source, SceneObject* parent)
{
    SceneObject& root = CloneDetached(source);
    PlaceClone(root, parent, nullptr, nullptr);
    return root;
}

SceneObject& Scene::Clone(const SceneObject& source, glm::vec3 position, glm::quat rotation, SceneObject* parent)
{
    SceneObject& root = CloneDetached(source);
    PlaceClone(root, parent, &position, &rotation);
    return root;
}

} // namespace engine
