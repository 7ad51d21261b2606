/*
 * Flattens the scene's object tree into one list of figures and loose shapes, copying kept results
 * for unchanged subtrees. Walk starts Visit at the roots; Visit answers from the object's node or
 * calls Find, which lists the object's own items and then visits its children. The shadow group
 * travels down as `context`, and the found items are copied upwards.
 */
#include "platform/render/SceneWalk.h"

#include "platform/animation/Animator.h"
#include "platform/effects/Effects.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <typeinfo>

namespace engine::render {

Carried CarriedBy(const SceneObject& object)
{
    Carried carried;
    for (const auto& c : object.Components()) {
        if (!c->IsActiveAndEnabled()) {
            continue;
        }
        const Component& component = *c;
        const std::type_info& type = typeid(component);
        if (type == typeid(Animator) && carried.animator == nullptr) {
            carried.animator = c.get();
        }
        carried.body = carried.body || type == typeid(RigidBody);
    }
    return carried;
}

bool IsLiveShape(const Component& component)
{
    return component.IsActiveAndEnabled() && typeid(component) == typeid(ShapeRenderer);
}

const std::vector<WalkItem>& SceneWalk::Walk(const Scene& scene)
{
    // A new scene can be built at the old one's address; the expired lifetime tells them apart
    // where the pointer cannot.
    restarted_ = scene_ != &scene || lifetime_.expired();
    if (restarted_) {
        // Another scene's object indices mean nothing here.
        scene_ = &scene;
        lifetime_ = scene.Lifetime();
        nodes_.clear();
    }
    visited_ = 0;
    items_.clear();
    for (ObjectId id : scene.Roots()) {
        if (const SceneObject* root = scene.Get(id)) {
            const std::vector<WalkItem>& found = Visit(*root, kNoGroup);
            items_.insert(items_.end(), found.begin(), found.end());
        }
    }
    return items_;
}

const std::vector<WalkItem>& SceneWalk::Visit(const SceneObject& object, uint32_t context)
{
    ++visited_;
    const uint32_t index = object.Id().index;
    if (index >= nodes_.size()) {
        // Growing by half as well spares a resize at every new index: 100 nodes and index 100 give
        // 151.
        nodes_.resize(static_cast<size_t>(index) + 1 + nodes_.size() / 2);
    }
    const uint32_t structure = object.StructureRevision();
    Node& kept = nodes_[index];
    if (kept.object == object.Id() && kept.structure == structure && kept.context == context) {
        return kept.items;
    }
    // Taken out before Find, whose recursion may resize nodes_ and leave `kept` dangling; the
    // list's storage is reused.
    std::vector<WalkItem> items = std::move(kept.items);
    items.clear();
    // An inactive object keeps an empty list, and nothing below it is visited.
    if (object.ActiveInScene()) {
        Find(object, context, items);
    }
    // The children's nodes may have moved the list of nodes: look it up again.
    Node& node = nodes_[index];
    node = Node{object.Id(), structure, context, std::move(items)};
    return node.items;
}

void SceneWalk::Find(const SceneObject& object, uint32_t context, std::vector<WalkItem>& items)
{
    const Carried carried = CarriedBy(object);
    const Component* animator = carried.animator;
    const bool body = carried.body;
    if (animator != nullptr) {
        items.push_back(WalkItem{object.Id(), animator->Id(), 0, true});
        // Shapes below are left out from here on, but an Animator further down still becomes a
        // figure of its own.
        context = kInFigure;
    } else if (context != kInFigure) {
        // Object 3 with a body gives the shapes of its bodiless child 5 group 3; with no body on
        // or above it, 5 is its own group.
        const uint32_t group = body || context == kNoGroup ? object.Id().index : context;
        for (const auto& c : object.Components()) {
            if (IsLiveShape(*c)) {
                items.push_back(WalkItem{object.Id(), c->Id(), group, false});
            }
        }
        context = body ? object.Id().index : context;
    }
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            const std::vector<WalkItem>& found = Visit(*child, context);
            items.insert(items.end(), found.begin(), found.end());
        }
    }
}

} // namespace engine::render
