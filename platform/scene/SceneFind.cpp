// The find indexes: per component type and per tag, in creation order.
//
// A component enters the index of its type when it becomes live and an
// object enters the index of its tag when it becomes active in the scene.
// Switching them off leaves the entry in place (so switching back on costs
// nothing); a search that passes entries no longer findable drops them, and
// removal at the end of a frame drops the entries of what it frees. So each
// search looks at few entries however many objects the scene holds.

#include "platform/scene/Scene.h"

namespace engine {

namespace {

template <class T, class Sequence>
void InsertBySequence(std::vector<T*>& list, T* item, Sequence sequence)
{
    // New objects and components come last in creation order: append.
    const uint64_t at = sequence(item);
    if (list.empty() || sequence(list.back()) < at) {
        list.push_back(item);
        return;
    }
    auto it = std::lower_bound(list.begin(), list.end(), at,
                               [&sequence](const T* entry, uint64_t s) { return sequence(entry) < s; });
    list.insert(it, item);
}

} // namespace

void Scene::IndexComponent(Component& c)
{
    if (c.indexed_) {
        return;
    }
    c.indexed_ = true;
    InsertBySequence(byType_[c.type_->type], &c, [](const Component* e) { return e->sequence_; });
}

void Scene::IndexTag(SceneObject& object)
{
    if (object.tagIndexed_) {
        return;
    }
    object.tagIndexed_ = true;
    auto it = byTag_.find(std::string_view(object.tag_));
    if (it == byTag_.end()) {
        it = byTag_.emplace(object.tag_, std::vector<SceneObject*>()).first;
    }
    InsertBySequence(it->second, &object, [](const SceneObject* e) { return e->sequence_; });
}

void Scene::UnindexTag(SceneObject& object)
{
    if (!object.tagIndexed_) {
        return;
    }
    object.tagIndexed_ = false;
    auto it = byTag_.find(std::string_view(object.tag_));
    if (it != byTag_.end()) {
        std::erase(it->second, &object);
    }
}

void Scene::DropRemovedFromIndexes()
{
    if (anyComponentRemoved_) {
        auto removed = [](const Component* c) { return c->removed_; };
        std::erase_if(ticking_, removed);
        std::erase_if(stepping_, removed);
        std::erase_if(firstRunQueue_, removed);
        for (const std::type_index& type : removedTypes_) {
            auto it = byType_.find(type);
            if (it != byType_.end()) {
                std::erase_if(it->second, removed);
            }
        }
        anyComponentRemoved_ = false;
    }
    for (const std::string& tag : removedTags_) {
        auto it = byTag_.find(std::string_view(tag));
        if (it != byTag_.end()) {
            // Only freed objects are marked removed from the scene.
            std::erase_if(it->second, [](const SceneObject* o) { return o->removedFromScene_; });
        }
    }
    removedTypes_.clear();
    removedTags_.clear();
}

Component* Scene::FindFirst(std::type_index type) const
{
    auto it = byType_.find(type);
    if (it == byType_.end()) {
        return nullptr;
    }
    std::vector<Component*>& list = it->second;
    size_t stale = 0;
    while (stale < list.size() && !list[stale]->live_) {
        list[stale]->indexed_ = false;
        ++stale;
    }
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(stale));
    return list.empty() ? nullptr : list.front();
}

std::vector<Component*> Scene::FindAll(std::type_index type) const
{
    std::vector<Component*> out;
    auto it = byType_.find(type);
    if (it == byType_.end()) {
        return out;
    }
    std::erase_if(it->second, [&out](Component* c) {
        if (c->live_) {
            out.push_back(c);
            return false;
        }
        c->indexed_ = false;
        return true;
    });
    return out;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const
{
    auto it = byTag_.find(tag);
    if (it == byTag_.end()) {
        return nullptr;
    }
    std::vector<SceneObject*>& list = it->second;
    size_t stale = 0;
    while (stale < list.size() && !list[stale]->activeInScene_) {
        list[stale]->tagIndexed_ = false;
        ++stale;
    }
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(stale));
    return list.empty() ? nullptr : list.front();
}

std::vector<SceneObject*> Scene::FindAllWithTag(std::string_view tag) const
{
    std::vector<SceneObject*> out;
    auto it = byTag_.find(tag);
    if (it == byTag_.end()) {
        return out;
    }
    std::erase_if(it->second, [&out](SceneObject* o) {
        if (o->activeInScene_) {
            out.push_back(o);
            return false;
        }
        o->tagIndexed_ = false;
        return true;
    });
    return out;
}

} // namespace engine
