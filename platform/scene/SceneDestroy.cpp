// Destruction: marking, removal at the end of the frame, freeing slots, and
// the teardown of a whole scene.

#include "platform/scene/Scene.h"

namespace engine {

void Scene::Destroy(const ObjectRef& object, float delay)
{
    if (SceneObject* o = object.Get()) {
        Destroy(*o, delay);
    }
}

void Scene::Destroy(SceneObject& object, float delay)
{
    if (object.destroyPending_) {
        return;
    }
    if (delay > 0.0f) {
        Timed t;
        t.due = time_.time + delay;
        t.kind = TimedKind::Destroy;
        t.object = object.id_;
        PushTimed(std::move(t));
        return;
    }
    MarkForDestroy(object);
}

void Scene::MarkForDestroy(SceneObject& object)
{
    if (object.destroyPending_) {
        return;
    }
    // Every object of the subtree is queued on its own, so that one moved out
    // of the subtree before the end of the frame still goes: its components
    // were told below that they are leaving.
    std::vector<SceneObject*> marked{&object};
    object.destroyPending_ = true;
    for (size_t i = 0; i < marked.size(); ++i) {
        destroyQueue_.push_back(marked[i]->id_);
        for (ObjectId c : marked[i]->children_) {
            SceneObject* child = Get(c);
            if (child != nullptr && !child->destroyPending_) {
                child->destroyPending_ = true;
                marked.push_back(child);
            }
        }
    }
    // Objects stay until the end of the frame, so these pointers do too.
    for (SceneObject* o : marked) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            o->components_[i]->Destroying();
        }
    }
}

void Scene::RemoveDestroyed()
{
    if (destroyQueue_.empty()) {
        return;
    }
    // Deactivated events may destroy more; those go in the same frame.
    while (!destroyQueue_.empty()) {
        destroyBatch_.swap(destroyQueue_);
        for (size_t i = 0; i < destroyBatch_.size(); ++i) {
            if (SceneObject* object = Get(destroyBatch_[i])) {
                RemoveObject(*object);
            }
        }
        destroyBatch_.clear();
    }
    DropRemovedFromIndexes();
    graveyard_.clear();
}

void Scene::RemoveObject(SceneObject& object)
{
    // Leave the scene first (Deactivated events, parents first), then free.
    object.removedFromScene_ = true;
    RefreshActive(object);
    if (SceneObject* parent = object.Parent()) {
        std::erase(parent->children_, object.id_);
    } else {
        std::erase(roots_, object.id_);
    }
    object.parent_ = ObjectId{};
    object.transform_.MarkStale();
    FreeSubtree(object);
}

void Scene::FreeSubtree(SceneObject& root)
{
    std::vector<SceneObject*> subtree{&root};
    for (size_t i = 0; i < subtree.size(); ++i) {
        for (ObjectId c : subtree[i]->children_) {
            if (SceneObject* child = Get(c)) {
                subtree.push_back(child);
            }
        }
    }
    for (SceneObject* object : subtree) {
        EndRoutinesOf(*object);
        for (auto& c : object->components_) {
            ComponentSlot& slot = components_[c->id_.index];
            slot.component = nullptr;
            slot.generation = slot.generation + 1 == 0 ? 1 : slot.generation + 1;
            freeComponents_.push_back(c->id_.index);
            c->removed_ = true;
            c->live_ = false;
            if (c->type_->ticks) {
                ticking_.Remove(c->sequence_);
            }
            if (c->type_->stepsPhysics) {
                stepping_.Remove(c->sequence_);
            }
            anyComponentRemoved_ = true;
            UnindexComponent(*c);
        }
        object->removedFromScene_ = true;
        object->activeInScene_ = false;
        UnindexTag(*object);
        ObjectSlot& slot = objects_[object->id_.index];
        slot.generation = slot.generation + 1 == 0 ? 1 : slot.generation + 1;
        freeObjects_.push_back(object->id_.index);
        --liveObjects_;
        // Freed at the end of the removal: the walks of this removal still
        // hold pointers to it.
        graveyard_.push_back(std::move(slot.object));
    }
}

void Scene::TearDown()
{
    tearingDown_ = true;
    // Everything leaves while the services still exist: components detach
    // from them in their Deactivated and Destroying events. Whatever those
    // events make goes in the next pass.
    for (int pass = 0; pass < 16 && liveObjects_ > 0; ++pass) {
        const std::vector<ObjectId> roots = roots_;
        for (ObjectId id : roots) {
            if (SceneObject* o = Get(id)) {
                MarkForDestroy(*o);
            }
        }
        for (size_t i = 0; i < objects_.size(); ++i) {
            SceneObject* o = objects_[i].object.get();
            if (o != nullptr && o->Parent() == nullptr) {
                MarkForDestroy(*o);
            }
        }
        RemoveDestroyed();
    }
    while (!routines_.empty()) {
        KillRoutine(routines_.begin()->first);
    }
    timed_ = {};
    timedLater_.clear();
    while (!ownedServices_.empty()) {
        ownedServices_.pop_back();
    }
}

} // namespace engine
