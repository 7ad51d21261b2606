#include "platform/scene/Scene.h"

#include "platform/tween/Tween.h"

#include <algorithm>
#include <unordered_set>

namespace engine {

namespace {
constexpr double kTimeEpsilon = 1e-9;
}

Scene::Scene(Registry& registry) : registry_(&registry)
{
    AddService<TweenRunner>();
}

Scene::~Scene()
{
    tearingDown_ = true;
    // Everything leaves while the services still exist: components detach
    // from them in their Deactivated and Destroying events.
    std::vector<ObjectId> roots = roots_;
    for (ObjectId id : roots) {
        if (SceneObject* o = Get(id)) {
            MarkForDestroy(*o);
        }
    }
    for (ObjectSlot& slot : objects_) {
        if (slot.object != nullptr && slot.object->Parent() == nullptr && !slot.object->destroyPending_) {
            MarkForDestroy(*slot.object);
        }
    }
    RemoveDestroyed();
    while (!routines_.empty()) {
        KillRoutine(routines_.begin()->first);
    }
    while (!ownedServices_.empty()) {
        ownedServices_.pop_back();
    }
}

// ---- objects ------------------------------------------------------------------

SceneObject& Scene::NewObject(std::string name, SceneObject* parent, bool attached)
{
    uint32_t index;
    if (!freeObjects_.empty()) {
        index = freeObjects_.back();
        freeObjects_.pop_back();
    } else {
        index = static_cast<uint32_t>(objects_.size());
        objects_.emplace_back();
    }
    ObjectSlot& slot = objects_[index];
    ObjectId id{index, slot.generation};
    slot.object.reset(new SceneObject(*this, id, std::move(name)));
    SceneObject& object = *slot.object;
    object.sequence_ = nextSequence_++;
    object.attached_ = parent != nullptr ? parent->attached_ : attached;
    if (parent != nullptr) {
        object.parent_ = parent->id_;
        parent->children_.push_back(id);
    } else if (object.attached_) {
        roots_.push_back(id);
    }
    object.activeInScene_ = object.attached_ && (parent == nullptr || parent->activeInScene_);
    IndexTag(object);
    ++liveObjects_;
    return object;
}

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent) { return NewObject(std::move(name), parent, true); }

SceneObject& Scene::CreateDetached(std::string name, SceneObject* parent)
{
    ENGINE_ASSERT(parent == nullptr || !parent->attached_, "CreateDetached under an attached parent");
    return NewObject(std::move(name), parent, false);
}

void Scene::Attach(SceneObject& root, SceneObject* parent)
{
    ENGINE_ASSERT(!root.attached_ && root.Parent() == nullptr, "Attach takes a detached root");
    if (root.attached_ || root.Parent() != nullptr) {
        return;
    }
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->attached_ = parent == nullptr || parent->attached_;
        for (ObjectId c : o->children_) {
            if (SceneObject* child = Get(c)) {
                stack.push_back(child);
            }
        }
    }
    if (parent != nullptr) {
        root.parent_ = parent->id_;
        parent->children_.push_back(root.id_);
    } else {
        roots_.push_back(root.id_);
    }
    UpdateActiveInScene(root, parent == nullptr || parent->activeInScene_);
}

SceneObject* Scene::Get(ObjectId id) const
{
    if (id.index >= objects_.size()) {
        return nullptr;
    }
    const ObjectSlot& slot = objects_[id.index];
    return slot.generation == id.generation ? slot.object.get() : nullptr;
}

Component* Scene::Get(ComponentId id) const
{
    if (id.index >= components_.size()) {
        return nullptr;
    }
    const ComponentSlot& slot = components_[id.index];
    return slot.generation == id.generation ? slot.component : nullptr;
}

SceneObject* Scene::FindPath(std::string_view path) const
{
    if (path.empty() || path.front() != '/') {
        return nullptr;
    }
    path.remove_prefix(1);
    const SceneObject* current = nullptr;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        SceneObject* next = nullptr;
        if (current == nullptr) {
            for (ObjectId id : roots_) {
                SceneObject* r = Get(id);
                if (r != nullptr && r->name_ == part) {
                    next = r;
                    break;
                }
            }
        } else {
            next = current->FindChild(part);
        }
        if (next == nullptr) {
            return nullptr;
        }
        current = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(current);
}

void Scene::RegisterComponent(SceneObject& object, std::unique_ptr<Component> component, const TypeInfo& type)
{
    uint32_t index;
    if (!freeComponents_.empty()) {
        index = freeComponents_.back();
        freeComponents_.pop_back();
    } else {
        index = static_cast<uint32_t>(components_.size());
        components_.emplace_back();
    }
    ComponentSlot& slot = components_[index];
    Component* c = component.get();
    slot.component = c;
    c->id_ = ComponentId{index, slot.generation};
    c->object_ = &object;
    c->type_ = &type;
    object.components_.push_back(std::move(component));
    order_.push_back(c);
    byType_[type.type].push_back(c);
    if (object.activeInScene_) {
        c->created_ = true;
        c->Created();
        if (c->enabled_ && object.activeInScene_ && !c->live_) {
            SetLive(*c, true);
        }
    }
}

void Scene::SetLive(Component& c, bool live)
{
    c.live_ = live;
    if (live) {
        if (!c.firstRunDone_ && !c.firstRunQueued_) {
            c.firstRunQueued_ = true;
            firstRunQueue_.push_back(&c);
        }
        c.Activated();
    } else {
        c.Deactivated();
    }
}

void Scene::UpdateActiveInScene(SceneObject& object, bool parentActive)
{
    bool active = object.attached_ && !object.removedFromScene_ && parentActive && object.activeSelf_;
    if (active != object.activeInScene_) {
        object.activeInScene_ = active;
        // Components added by these events fire their own events on arrival.
        size_t count = object.components_.size();
        for (size_t i = 0; i < count && object.activeInScene_ == active; ++i) {
            Component& c = *object.components_[i];
            if (active) {
                if (!c.created_) {
                    c.created_ = true;
                    c.Created();
                }
                if (c.enabled_ && !c.live_ && object.activeInScene_) {
                    SetLive(c, true);
                }
            } else if (c.live_) {
                SetLive(c, false);
            }
        }
        if (!active) {
            EndRoutinesOf(object);
        }
    }
    std::vector<ObjectId> children = object.children_;
    for (ObjectId id : children) {
        if (SceneObject* child = Get(id)) {
            if (child->parent_ == object.id_) {
                UpdateActiveInScene(*child, object.activeInScene_);
            }
        }
    }
}

void Scene::OnSetActive(SceneObject& object, bool active)
{
    if (object.activeSelf_ == active) {
        return;
    }
    object.activeSelf_ = active;
    SceneObject* parent = object.Parent();
    UpdateActiveInScene(object, parent == nullptr || parent->activeInScene_);
}

void Scene::OnSetEnabled(Component& c, bool enabled)
{
    if (c.enabled_ == enabled) {
        return;
    }
    c.enabled_ = enabled;
    bool shouldLive = enabled && c.object_->activeInScene_ && !c.removed_;
    if (shouldLive != c.live_) {
        SetLive(c, shouldLive);
    }
}

void Scene::OnSetParent(SceneObject& object, SceneObject* parent)
{
    SceneObject* old = object.Parent();
    if (old != nullptr) {
        std::erase(old->children_, object.id_);
    } else {
        std::erase(roots_, object.id_);
    }
    if (parent != nullptr) {
        object.parent_ = parent->id_;
        parent->children_.push_back(object.id_);
    } else {
        object.parent_ = ObjectId{};
        if (object.attached_) {
            roots_.push_back(object.id_);
        }
    }
    UpdateActiveInScene(object, parent == nullptr || parent->activeInScene_);
}

void Scene::IndexTag(SceneObject& object)
{
    auto& list = byTag_[object.tag_];
    auto at = std::lower_bound(list.begin(), list.end(), object.sequence_,
                               [](const SceneObject* o, uint64_t seq) { return o->sequence_ < seq; });
    list.insert(at, &object);
}

void Scene::UnindexTag(SceneObject& object)
{
    auto it = byTag_.find(object.tag_);
    if (it != byTag_.end()) {
        std::erase(it->second, &object);
    }
}

void Scene::OnSetTag(SceneObject& object, std::string tag)
{
    if (object.tag_ == tag) {
        return;
    }
    UnindexTag(object);
    object.tag_ = std::move(tag);
    IndexTag(object);
}

// ---- finding ------------------------------------------------------------------

Component* Scene::FindFirst(std::type_index type) const
{
    auto it = byType_.find(type);
    if (it == byType_.end()) {
        return nullptr;
    }
    for (Component* c : it->second) {
        if (c->live_) {
            return c;
        }
    }
    return nullptr;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const
{
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end()) {
        return nullptr;
    }
    for (SceneObject* o : it->second) {
        if (o->activeInScene_) {
            return o;
        }
    }
    return nullptr;
}

std::vector<SceneObject*> Scene::FindAllWithTag(std::string_view tag) const
{
    std::vector<SceneObject*> out;
    auto it = byTag_.find(std::string(tag));
    if (it != byTag_.end()) {
        for (SceneObject* o : it->second) {
            if (o->activeInScene_) {
                out.push_back(o);
            }
        }
    }
    return out;
}

// ---- cloning --------------------------------------------------------------------

SceneObject& Scene::CloneTree(const SceneObject& source, SceneObject* parent,
                              std::unordered_map<ObjectId, ObjectId>& objects,
                              std::vector<std::pair<const Component*, Component*>>& components)
{
    SceneObject& copy = NewObject(source.name_, parent, false);
    objects.emplace(source.id_, copy.id_);
    if (copy.tag_ != source.tag_) {
        OnSetTag(copy, source.tag_);
    }
    copy.activeSelf_ = source.activeSelf_;
    copy.transform_.SetLocalPosition(source.transform_.LocalPosition());
    copy.transform_.SetLocalRotation(source.transform_.LocalRotation());
    copy.transform_.SetLocalScale(source.transform_.LocalScale());
    for (const auto& c : source.components_) {
        const TypeInfo* type = c->type_;
        std::unique_ptr<Component> made = type->create();
        made->enabled_ = c->enabled_;
        Component* raw = made.get();
        RegisterComponent(copy, std::move(made), *type);
        components.emplace_back(c.get(), raw);
    }
    for (size_t i = 0; i < source.children_.size(); ++i) {
        if (SceneObject* child = Get(source.children_[i])) {
            CloneTree(*child, &copy, objects, components);
        }
    }
    return copy;
}

namespace {

void Remap(FieldValue& value, Scene& scene, const std::unordered_map<ObjectId, ObjectId>& objects,
           const std::unordered_map<ComponentId, ComponentId>& components)
{
    if (auto* o = std::get_if<ObjectRef>(&value.value)) {
        auto it = objects.find(o->Id());
        if (it != objects.end() && o->GetScene() == &scene) {
            *o = ObjectRef(&scene, it->second);
        }
    } else if (auto* c = std::get_if<ComponentRef>(&value.value)) {
        auto it = components.find(c->Id());
        if (it != components.end() && c->GetScene() == &scene) {
            *c = ComponentRef(&scene, it->second);
        }
    } else if (auto* list = std::get_if<FieldList>(&value.value)) {
        for (FieldValue& v : *list) {
            Remap(v, scene, objects, components);
        }
    }
}

} // namespace

SceneObject& Scene::Clone(const SceneObject& source, SceneObject* parent)
{
    std::unordered_map<ObjectId, ObjectId> objects;
    std::vector<std::pair<const Component*, Component*>> pairs;
    SceneObject& root = CloneTree(source, nullptr, objects, pairs);

    std::unordered_map<ComponentId, ComponentId> components;
    components.reserve(pairs.size());
    for (auto& [from, to] : pairs) {
        components.emplace(from->id_, to->id_);
    }
    for (auto& [from, to] : pairs) {
        for (const FieldInfo& field : from->type_->fields) {
            FieldValue v = field.get(*from);
            Remap(v, *this, objects, components);
            field.set(*to, v);
        }
    }
    if (parent == nullptr || parent->attached_) {
        Attach(root, parent);
    } else {
        root.parent_ = parent->id_;
        parent->children_.push_back(root.id_);
    }
    return root;
}

SceneObject& Scene::Clone(const SceneObject& source, glm::vec3 position, glm::quat rotation, SceneObject* parent)
{
    // Place the copy before its events fire, so Created and Activated see
    // the final position.
    std::unordered_map<ObjectId, ObjectId> objects;
    std::vector<std::pair<const Component*, Component*>> pairs;
    SceneObject& root = CloneTree(source, nullptr, objects, pairs);
    std::unordered_map<ComponentId, ComponentId> components;
    components.reserve(pairs.size());
    for (auto& [from, to] : pairs) {
        components.emplace(from->id_, to->id_);
    }
    for (auto& [from, to] : pairs) {
        for (const FieldInfo& field : from->type_->fields) {
            FieldValue v = field.get(*from);
            Remap(v, *this, objects, components);
            field.set(*to, v);
        }
    }
    if (parent != nullptr) {
        root.parent_ = parent->id_;
    }
    root.transform_.SetPosition(position);
    root.transform_.SetRotation(rotation);
    root.parent_ = ObjectId{};
    if (parent == nullptr || parent->attached_) {
        Attach(root, parent);
    } else {
        root.parent_ = parent->id_;
        parent->children_.push_back(root.id_);
    }
    return root;
}

// ---- destruction ----------------------------------------------------------------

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
        t.sequence = nextTimedSequence_++;
        t.kind = TimedKind::Destroy;
        t.object = object.id_;
        timed_.push(std::move(t));
        return;
    }
    MarkForDestroy(object);
}

void Scene::MarkForDestroy(SceneObject& object)
{
    if (object.destroyPending_) {
        return;
    }
    std::vector<SceneObject*> subtree{&object};
    for (size_t i = 0; i < subtree.size(); ++i) {
        subtree[i]->destroyPending_ = true;
        for (ObjectId c : subtree[i]->children_) {
            if (SceneObject* child = Get(c)) {
                subtree.push_back(child);
            }
        }
    }
    destroyQueue_.push_back(object.id_);
    for (SceneObject* o : subtree) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            o->components_[i]->Destroying();
        }
    }
}

void Scene::FreeSubtree(SceneObject& object)
{
    for (ObjectId c : object.children_) {
        if (SceneObject* child = Get(c)) {
            FreeSubtree(*child);
        }
    }
    for (auto& c : object.components_) {
        ComponentSlot& slot = components_[c->id_.index];
        slot.component = nullptr;
        slot.generation = slot.generation + 1 == 0 ? 1 : slot.generation + 1;
        freeComponents_.push_back(c->id_.index);
        c->removed_ = true;
        c->live_ = false;
    }
    ObjectSlot& slot = objects_[object.id_.index];
    slot.generation = slot.generation + 1 == 0 ? 1 : slot.generation + 1;
    freeObjects_.push_back(object.id_.index);
    --liveObjects_;
    graveyard_.push_back(std::move(slot.object));
}

void Scene::RemoveDestroyed()
{
    if (destroyQueue_.empty()) {
        return;
    }
    std::unordered_set<std::type_index> types;
    std::unordered_set<std::string> tags;
    while (!destroyQueue_.empty()) {
        std::vector<ObjectId> batch;
        batch.swap(destroyQueue_);
        for (ObjectId id : batch) {
            SceneObject* object = Get(id);
            if (object == nullptr) {
                continue;
            }
            // Leave the scene first (Deactivated events), then free.
            object->removedFromScene_ = true;
            SceneObject* parent = object->Parent();
            UpdateActiveInScene(*object, parent == nullptr || parent->activeInScene_);
            std::vector<SceneObject*> subtree{object};
            for (size_t i = 0; i < subtree.size(); ++i) {
                EndRoutinesOf(*subtree[i]);
                for (auto& c : subtree[i]->components_) {
                    types.insert(c->type_->type);
                }
                tags.insert(subtree[i]->tag_);
                for (ObjectId c : subtree[i]->children_) {
                    if (SceneObject* child = Get(c)) {
                        subtree.push_back(child);
                    }
                }
            }
            parent = object->Parent();
            if (parent != nullptr) {
                std::erase(parent->children_, object->id_);
            } else {
                std::erase(roots_, object->id_);
            }
            FreeSubtree(*object);
        }
    }
    auto removed = [](const Component* c) { return c->removed_; };
    std::erase_if(order_, removed);
    std::erase_if(firstRunQueue_, removed);
    for (const auto& type : types) {
        auto it = byType_.find(type);
        if (it != byType_.end()) {
            std::erase_if(it->second, removed);
        }
    }
    for (const auto& tag : tags) {
        auto it = byTag_.find(tag);
        if (it != byTag_.end()) {
            std::erase_if(it->second, [](const SceneObject* o) { return o->destroyPending_; });
        }
    }
    graveyard_.clear();
}

// ---- frame ------------------------------------------------------------------------

void Scene::Frame(float frameTime)
{
    time_.frameTime = frameTime;
    time_.deltaTime = frameTime * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += frameTime;
    ++time_.frameCount;

    for (SceneService* s : serviceOrder_) {
        s->FrameStart(*this);
    }

    accumulator_ += time_.deltaTime;
    while (accumulator_ + kTimeEpsilon >= Time::kFixedStep) {
        accumulator_ -= Time::kFixedStep;
        ++time_.physicsSteps;
        size_t count = order_.size();
        for (size_t i = 0; i < count; ++i) {
            Component* c = order_[i];
            if (c->live_) {
                c->PhysicsStep();
            }
        }
        for (SceneService* s : serviceOrder_) {
            s->FixedStep(*this, Time::kFixedStep);
        }
    }
    if (accumulator_ < 0.0) {
        accumulator_ = 0.0;
    }

    firstRunScratch_.clear();
    firstRunScratch_.swap(firstRunQueue_);
    for (Component* c : firstRunScratch_) {
        c->firstRunQueued_ = false;
        if (!c->removed_ && c->live_ && !c->firstRunDone_) {
            c->firstRunDone_ = true;
            c->FirstRun();
        }
    }

    size_t count = order_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = order_[i];
        if (c->live_ && c->firstRunDone_) {
            c->Tick(time_.deltaTime);
        }
    }

    RunTimed();

    for (SceneService* s : serviceOrder_) {
        s->LateFrame(*this, time_.deltaTime);
    }

    RemoveDestroyed();
    for (SceneService* s : serviceOrder_) {
        s->FrameEnd(*this);
    }
}

// ---- delayed calls and routines ----------------------------------------------------

void Scene::ScheduleCall(Component& owner, float seconds, std::function<void(Component&)> call)
{
    Timed t;
    t.due = time_.time + std::max(0.0f, seconds);
    t.sequence = nextTimedSequence_++;
    t.kind = TimedKind::Call;
    t.component = owner.id_;
    t.call = std::move(call);
    timed_.push(std::move(t));
}

void Scene::RunTimed()
{
    // Entries added while this runs wait for the next frame, so a routine that
    // waits 0 seconds resumes once per frame.
    const uint64_t limit = nextTimedSequence_;
    while (!timed_.empty()) {
        const Timed& top = timed_.top();
        if (top.due > time_.time + kTimeEpsilon || top.sequence >= limit) {
            break;
        }
        Timed t = std::move(const_cast<Timed&>(top));
        timed_.pop();
        switch (t.kind) {
        case TimedKind::Call:
            if (Component* c = Get(t.component)) {
                t.call(*c);
            }
            break;
        case TimedKind::Destroy:
            if (SceneObject* o = Get(t.object)) {
                MarkForDestroy(*o);
            }
            break;
        case TimedKind::Resume: {
            auto it = routines_.find(t.routine);
            if (it != routines_.end() && !it->second.cancelled) {
                it->second.running = true;
                Routine::Handle h = it->second.handle;
                h.resume();
                auto after = routines_.find(t.routine);
                after->second.running = false;
                if (h.done() || after->second.cancelled) {
                    KillRoutine(t.routine);
                }
            }
            break;
        }
        }
    }
}

void Scene::StartRoutine(Component& owner, Routine routine)
{
    if (!owner.object_->activeInScene_ || owner.removed_) {
        return;
    }
    Routine::Handle h = routine.Release();
    if (!h) {
        return;
    }
    uint64_t id = nextRoutineId_++;
    h.promise().scene = this;
    h.promise().id = id;
    routines_[id] = RoutineState{h, owner.id_, owner.object_->id_, true, false};
    h.resume();
    auto it = routines_.find(id);
    it->second.running = false;
    if (h.done() || it->second.cancelled) {
        KillRoutine(id);
    }
}

void Scene::ResumeAfter(Routine::Handle handle, float seconds)
{
    Timed t;
    t.due = time_.time + std::max(0.0f, seconds);
    t.sequence = nextTimedSequence_++;
    t.kind = TimedKind::Resume;
    t.routine = handle.promise().id;
    timed_.push(std::move(t));
}

void Scene::KillRoutine(uint64_t id)
{
    auto it = routines_.find(id);
    if (it == routines_.end()) {
        return;
    }
    if (it->second.running) {
        // Its own step ended it: freed once the step returns.
        it->second.cancelled = true;
        return;
    }
    Routine::Handle h = it->second.handle;
    routines_.erase(it);
    h.destroy();
}

void Scene::StopRoutines(ComponentId owner)
{
    std::vector<uint64_t> ids;
    for (auto& [id, state] : routines_) {
        if (state.owner == owner) {
            ids.push_back(id);
        }
    }
    for (uint64_t id : ids) {
        KillRoutine(id);
    }
}

void Scene::EndRoutinesOf(const SceneObject& object)
{
    if (routines_.empty()) {
        return;
    }
    std::vector<uint64_t> ids;
    for (auto& [id, state] : routines_) {
        if (state.object == object.id_) {
            ids.push_back(id);
        }
    }
    for (uint64_t id : ids) {
        KillRoutine(id);
    }
}

// ---- services and contacts ------------------------------------------------------------

void Scene::AddServiceImpl(std::type_index type, std::unique_ptr<SceneService> service, SceneService* raw)
{
    servicesByType_[type] = raw;
    serviceOrder_.push_back(raw);
    ownedServices_.push_back(std::move(service));
}

void Scene::DeliverTriggerContact(SceneObject& target, const Contact& contact)
{
    if (target.destroyPending_ || !target.activeInScene_) {
        return;
    }
    size_t count = target.components_.size();
    for (size_t i = 0; i < count && i < target.components_.size(); ++i) {
        Component* c = target.components_[i].get();
        if (c->live_) {
            c->TriggerContact(contact);
        }
    }
}

void Scene::DeliverCollisionContact(SceneObject& target, const Contact& contact)
{
    if (target.destroyPending_ || !target.activeInScene_) {
        return;
    }
    size_t count = target.components_.size();
    for (size_t i = 0; i < count && i < target.components_.size(); ++i) {
        Component* c = target.components_[i].get();
        if (c->live_) {
            c->CollisionContact(contact);
        }
    }
}

} // namespace engine
