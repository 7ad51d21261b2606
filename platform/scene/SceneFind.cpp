// The find indexes: per component type and per tag, in creation order.
//
// A component enters the index of its type when it becomes live and an
// object enters the index of its tag when it becomes active in the scene.
// Switching them off leaves the entry in place (so switching back on costs
// nothing); a search that passes entries no longer findable drops them, and
// removal at the end of a frame takes out, one by one, the entries of what it
// frees, without reading the others. So each search looks at few entries
// however many objects the scene holds.

#include "platform/scene/Scene.h"

namespace engine {

namespace {

// What a search keeps, and what it tells an entry it drops (it may come back
// into the index when it is switched on again).
bool Findable(const Component* c) { return c->IsActiveAndEnabled(); }
bool Findable(const SceneObject* o) { return o->ActiveInScene(); }

} // namespace

void Scene::IndexComponent(Component& c)
{
    if (c.indexed_) {
        return;
    }
    c.indexed_ = true;
    byType_[c.type_->type].Insert(&c, c.sequence_);
}

void Scene::UnindexComponent(Component& c)
{
    if (!c.indexed_) {
        return;
    }
    c.indexed_ = false;
    if (auto it = byType_.find(c.type_->type); it != byType_.end()) {
        it->second.Remove(c.sequence_);
    }
}

void Scene::IndexTag(SceneObject& object)
{
    if (object.tagIndexed_) {
        return;
    }
    object.tagIndexed_ = true;
    auto it = byTag_.find(std::string_view(object.tag_));
    if (it == byTag_.end()) {
        it = byTag_.emplace(object.tag_, SequenceIndex<SceneObject>()).first;
    }
    it->second.Insert(&object, object.sequence_);
}

void Scene::UnindexTag(SceneObject& object)
{
    if (!object.tagIndexed_) {
        return;
    }
    object.tagIndexed_ = false;
    auto it = byTag_.find(std::string_view(object.tag_));
    if (it != byTag_.end()) {
        it->second.Remove(object.sequence_);
    }
}

void Scene::DropRemovedFromIndexes()
{
    // The find indexes let go of what was freed as it went (UnindexComponent,
    // UnindexTag); the walks only close their gaps once there are many.
    if (anyComponentRemoved_) {
        ticking_.Compact();
        stepping_.Compact();
        std::erase_if(firstRunQueue_, [](const Component* c) { return c->removed_; });
        anyComponentRemoved_ = false;
    }
}

Component* Scene::FindFirst(std::type_index type) const
{
    auto it = byType_.find(type);
    if (it == byType_.end()) {
        return nullptr;
    }
    return it->second.First([](const Component* c) { return Findable(c); },
                            [](Component* c) { c->indexed_ = false; });
}

std::vector<Component*> Scene::FindAll(std::type_index type) const
{
    std::vector<Component*> out;
    auto it = byType_.find(type);
    if (it != byType_.end()) {
        it->second.All(out, [](const Component* c) { return Findable(c); }, [](Component* c) { c->indexed_ = false; });
    }
    return out;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const
{
    auto it = byTag_.find(tag);
    if (it == byTag_.end()) {
        return nullptr;
    }
    return it->second.First([](const SceneObject* o) { return Findable(o); },
                            [](SceneObject* o) { o->tagIndexed_ = false; });
}

std::vector<SceneObject*> Scene::FindAllWithTag(std::string_view tag) const
{
    std::vector<SceneObject*> out;
    auto it = byTag_.find(tag);
    if (it != byTag_.end()) {
        it->second.All(out, [](const SceneObject* o) { return Findable(o); },
                       [](SceneObject* o) { o->tagIndexed_ = false; });
    }
    return out;
}

} // namespace engine
