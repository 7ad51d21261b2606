/*
 * Makes objects and components, links them into trees, decides which of them are live and passes
 * contacts on to them. Objects and components sit in slots that are used again, and a handle pairs
 * a slot's index with its generation. Adding a component, switching one or its object, and
 * attaching a tree lead to CreateAndActivate or SetLive, which fire the events and keep the walks,
 * the type index and the first-run queue in step. Events may call back into the scene, so flags
 * change before an event fires and are read again after it.
 */
#include "platform/scene/Scene.h"


#include <algorithm>
#include <array>

namespace engine {

namespace {

// An object's contact hooks: bit i (i < 15) of a half for component i, bit 15
// for any from the sixteenth on; triggers in the low half, collisions in the high.
constexpr size_t kHookBits = 16;
constexpr uint32_t kHookHalf = 0xFFFFu;

// Position 3 gives 1 << 3 = 0x8. Positions 15 and 20 both give 0x8000, so that bit alone does not
// tell which component hears the contact.
uint32_t HookBit(size_t position)
{
    return 1u << std::min(position, kHookBits - 1);
}

/// A copy of an object's child list, taken before events run that may move
/// children around. Kept on the stack for the usual handful of children.
class ChildList {
public:
    explicit ChildList(const std::vector<ObjectId>& children) : size_(children.size())
    {
        if (size_ <= small_.size()) {
            std::copy(children.begin(), children.end(), small_.begin());
        } else {
            large_ = children;
        }
    }
    // The pointer is worked out on each call with the constructor's own size test, so size_ must
    // stay as it was set there.
    const ObjectId* begin() const { return size_ <= small_.size() ? small_.data() : large_.data(); }
    const ObjectId* end() const { return begin() + size_; }

private:
    std::array<ObjectId, 16> small_{};
    std::vector<ObjectId> large_;
    size_t size_;
};

} // namespace

Scene::Scene(Registry& registry) : registry_(&registry) {}

// Runs in the destructor's body, while every member of the scene still exists.
Scene::~Scene() { TearDown(); }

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
    // This reference holds only until objects_ grows again. The object itself is on the heap, so
    // references to it survive that growth.
    ObjectSlot& slot = objects_[index];
    // A reused slot still carries the hook bits of its former object.
    slot.contactHooks = 0;
    ObjectId id{index, slot.generation};
    slot.object.reset(new SceneObject(*this, id, std::move(name)));
    SceneObject& object = *slot.object;
    object.sequence_ = nextSequence_++;
    // Under a parent the `attached` argument is ignored: a tree is wholly inside the scene or
    // wholly outside it.
    object.attached_ = parent != nullptr ? parent->attached_ : attached;
    if (parent != nullptr) {
        object.parent_ = parent->id_;
        parent->children_.push_back(id);
    } else if (object.attached_) {
        roots_.push_back(id);
    }
    // The flag can be set directly, without UpdateActiveInScene, because a new object has no
    // components or children that would need events.
    object.activeInScene_ = object.attached_ && (parent == nullptr || parent->activeInScene_);
    if (object.activeInScene_) {
        IndexTag(object);
    }
    ++liveObjects_;
    // A child made under a marked parent has to be marked too, since the parent's subtree was
    // marked before it existed.
    if (parent != nullptr && parent->destroyPending_) {
        MarkForDestroy(object);
    }
    return object;
}

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent)
{
    return NewObject(std::move(name), parent, true);
}

SceneObject& Scene::CreateDetached(std::string name, SceneObject* parent)
{
    ENGINE_ASSERT(parent == nullptr || !parent->attached_, "CreateDetached under an attached parent");
    return NewObject(std::move(name), parent, false);
}

// Changes only the flags of the subtree and fires nothing. Activity is worked out afterwards, as
// Attach does with RefreshActive.
void Scene::SetAttached(SceneObject& object, bool attached, Scene& scene)
{
    object.attached_ = attached;
    for (ObjectId c : object.children_) {
        if (SceneObject* child = scene.Get(c)) {
            SetAttached(*child, attached, scene);
        }
    }
}

void Scene::Attach(SceneObject& root, SceneObject* parent)
{
    ENGINE_ASSERT(!root.attached_ && root.Parent() == nullptr, "Attach takes a detached root");
    if (root.attached_ || root.Parent() != nullptr) {
        return;
    }
    // Such a link would close the parent chain into a loop, and RaiseStructure follows that chain
    // until it meets null.
    ENGINE_ASSERT(parent == nullptr || !parent->IsDescendantOf(root), "Attach under its own subtree");
    if (parent != nullptr && parent->IsDescendantOf(root)) {
        return;
    }
    Relink(root, parent);
    // Relink takes the attached flag from a parent. Without one the root is still detached at that
    // point and was not listed among the roots, so both steps are done here.
    if (parent == nullptr) {
        SetAttached(root, true, *this);
        roots_.push_back(root.id_);
    }
    // Comes last, so that the events see the final links and flags.
    RefreshActive(root);
}

SceneObject* Scene::Get(ObjectId id) const
{
    if (id.index >= objects_.size()) {
        return nullptr;
    }
    const ObjectSlot& slot = objects_[id.index];
    // A handle {4, 1} finds nothing once slot 4 has moved on to generation 2, even if a new object
    // lives there.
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

// For "/A/B" it picks A among the roots, then B among A's children. The choice at each level is
// final: if the chosen A has no B, the result is nullptr even when another A has one. "/" alone
// gives nullptr, and "/A/" gives A.
SceneObject* Scene::FindPath(std::string_view path) const
{
    if (path.empty() || path.front() != '/') {
        return nullptr;
    }
    path.remove_prefix(1);
    // Among namesakes, one that is active in the scene wins (a live clone next
    // to its hidden template); otherwise the first.
    auto pick = [this](const std::vector<ObjectId>& ids, std::string_view name) {
        SceneObject* first = nullptr;
        for (ObjectId id : ids) {
            SceneObject* o = Get(id);
            if (o == nullptr || o->name_ != name) {
                continue;
            }
            if (o->activeInScene_ && !o->destroyPending_) {
                return o;
            }
            if (first == nullptr) {
                first = o;
            }
        }
        return first;
    };
    const SceneObject* current = nullptr;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        SceneObject* next = pick(current == nullptr ? roots_ : current->children_, part);
        if (next == nullptr) {
            return nullptr;
        }
        current = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(current);
}

// ---- components and activation --------------------------------------------------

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
    c->sequence_ = nextSequence_++;
    // The size before the push is the position the component is about to take.
    NoteContactHooks(object, object.components_.size(), type);
    object.components_.push_back(std::move(component));
    // The walks must know the component before it is activated, because RefreshWalks marks it due
    // by its sequence number.
    if (type.ticks) {
        ticking_.Add(c, c->sequence_);
    }
    if (type.stepsPhysics) {
        stepping_.Add(c, c->sequence_);
    }
    // On an inactive object Created waits until the object first becomes active.
    if (object.activeInScene_) {
        CreateAndActivate(*c);
    }
}

bool Scene::ShouldLive(const Component& c) { return c.enabled_ && !c.removed_ && c.object_->activeInScene_; }

void Scene::CreateAndActivate(Component& c)
{
    // Created runs once, even for a disabled component. The flag is set before the call so that a
    // nested activation does not run it again.
    if (!c.created_) {
        c.created_ = true;
        c.Created();
    }
    // Created may have switched the component or its object off.
    if (!c.live_ && ShouldLive(c)) {
        SetLive(c, true);
    }
}

void Scene::SetLive(Component& c, bool live)
{
    if (live) {
        if (!c.created_) {
            // Enabled by an event of an earlier component before the walk
            // that creates the components of its object reached it.
            c.created_ = true;
            c.Created();
            // Created may have made the component live through a nested call, and going on would
            // fire Activated a second time.
            if (c.live_ || !ShouldLive(c)) {
                return;
            }
        }
        c.live_ = true;
        // Each activation wakes it: its first Tick after it always runs.
        c.asleep_ = false;
        // Before its first run a component is not due, so this puts only one that has already had
        // it back into the walks.
        RefreshWalks(c);
        RaiseStructure(c.object_);
        IndexComponent(c);
        // The two flags keep a component that is switched off and on before its first run from
        // being queued twice.
        if (!c.firstRunDone_ && !c.firstRunQueued_) {
            c.firstRunQueued_ = true;
            firstRunQueue_.push_back(&c);
        }
        // Fired last, when the component is already indexed and queued, so the event may search
        // for it or switch it off again.
        c.Activated();
    } else {
        // Cleared before the event, so the component is already out of the walks when Deactivated
        // runs. Its entry in the type index stays until a search passes it.
        c.live_ = false;
        RefreshWalks(c);
        RaiseStructure(c.object_);
        c.Deactivated();
    }
}

void Scene::RefreshWalks(const Component& c)
{
    const bool due = c.live_ && c.firstRunDone_ && !c.asleep_;
    if (c.type_->ticks) {
        ticking_.SetDue(c.sequence_, due);
    }
    if (c.type_->stepsPhysics) {
        stepping_.SetDue(c.sequence_, due);
    }
}

void Scene::SetAsleep(Component& c, bool asleep)
{
    if (c.asleep_ == asleep || c.removed_) {
        return;
    }
    c.asleep_ = asleep;
    RefreshWalks(c);
}

void Scene::UpdateActiveInScene(SceneObject& object, bool parentActive)
{
    // All four must hold: an object with its own flag on stays inactive under an inactive parent,
    // and a detached one stays inactive whatever its flags say.
    const bool active = object.attached_ && !object.removedFromScene_ && parentActive && object.activeSelf_;
    if (active == object.activeInScene_) {
        // Its children follow it, so nothing below changes either.
        return;
    }
    // Set before any event, so that nested calls see the new state and the loop below can tell
    // when one of them flips it back.
    object.activeInScene_ = active;
    if (active) {
        IndexTag(object);
    }
    // Components added by these events fire their own events on arrival; an
    // event that flips the object back hands the rest to the nested update.
    const size_t count = object.components_.size();
    for (size_t i = 0; i < count && object.activeInScene_ == active; ++i) {
        // Fetched by index each time, because an event that adds a component may move the vector's
        // storage.
        Component& c = *object.components_[i];
        if (active) {
            CreateAndActivate(c);
        } else if (c.live_) {
            SetLive(c, false);
        }
    }
    // Reads the flag as it is now, not `active`, since an event may have changed it.
    if (!object.activeInScene_) {
        EndRoutinesOf(object);
    }
    if (object.children_.empty()) {
        return;
    }
    const ChildList children(object.children_);
    for (ObjectId id : children) {
        SceneObject* child = Get(id);
        // Skips children that an event removed or moved elsewhere. A moved child follows its new
        // parent.
        if (child != nullptr && child->parent_ == object.id_) {
            UpdateActiveInScene(*child, object.activeInScene_);
        }
    }
}

void Scene::RefreshActive(SceneObject& object)
{
    const SceneObject* parent = object.Parent();
    // A missing parent counts as active, so a root depends on its own flags alone.
    UpdateActiveInScene(object, parent == nullptr || parent->activeInScene_);
}

void Scene::OnSetActive(SceneObject& object, bool active)
{
    if (object.activeSelf_ == active) {
        return;
    }
    // The flag is kept even under an inactive parent. No event fires then; it takes effect when
    // the parent becomes active.
    object.activeSelf_ = active;
    RefreshActive(object);
}

void Scene::OnSetEnabled(Component& c, bool enabled)
{
    if (c.enabled_ == enabled) {
        return;
    }
    c.enabled_ = enabled;
    // On an inactive object both values are false, so only the enabled flag changes.
    const bool shouldLive = ShouldLive(c);
    if (shouldLive != c.live_) {
        SetLive(c, shouldLive);
    }
}

// ---- parenting -----------------------------------------------------------------------

void Scene::RaiseStructure(SceneObject* object)
{
    for (SceneObject* o = object; o != nullptr; o = o->Parent()) {
        ++o->structure_;
    }
}

void Scene::Relink(SceneObject& object, SceneObject* parent)
{
    if (SceneObject* old = object.Parent()) {
        // The old ancestors are counted while the object still hangs under them; the call at the
        // end counts the new ones.
        RaiseStructure(old);
        std::erase(old->children_, object.id_);
    } else {
        // For a detached root this finds nothing, as it was never listed.
        std::erase(roots_, object.id_);
    }
    if (parent != nullptr) {
        object.parent_ = parent->id_;
        parent->children_.push_back(object.id_);
        // Into a stored template it leaves the scene, out of one it joins.
        if (object.attached_ != parent->attached_) {
            SetAttached(object, parent->attached_, *this);
        }
        if (parent->destroyPending_) {
            MarkForDestroy(object);
        }
    } else {
        object.parent_ = ObjectId{};
        // An object taken out of a detached tree stays detached, so it must not appear among the
        // roots.
        if (object.attached_) {
            roots_.push_back(object.id_);
        }
    }
    // The object's place in the world depends on its parent, so anything worked out under the old
    // one no longer holds.
    object.transform_.MarkStale();
    RaiseStructure(&object);
}

void Scene::OnSetParent(SceneObject& object, SceneObject* parent)
{
    // The checked path with the placement kept is SceneObject::SetParent.
    object.SetParent(parent, false);
}

void Scene::OnSetTag(SceneObject& object, std::string tag)
{
    if (object.tag_ == tag) {
        return;
    }
    // Must come before the assignment: UnindexTag gets only the object, so the old tag has to be
    // still in it.
    UnindexTag(object);
    object.tag_ = std::move(tag);
    // An inactive object is left out; UpdateActiveInScene indexes it under its current tag when it
    // becomes active.
    if (object.activeInScene_) {
        IndexTag(object);
    }
}

// ---- services and contacts ------------------------------------------------------------

void Scene::AddServiceImpl(std::type_index type, std::unique_ptr<SceneService> service, SceneService* raw)
{
    servicesByType_[type] = raw;
    // The raised count makes each ServiceCache look its service up again.
    ++servicesRevision_;
    serviceOrder_.push_back(raw);
    ownedServices_.push_back(std::move(service));
}

// A component at position 2 that hears both kinds sets 0x4 for triggers and 0x4 << 16 = 0x40000
// for collisions.
void Scene::NoteContactHooks(SceneObject& object, size_t position, const TypeInfo& type)
{
    ObjectSlot& slot = objects_[object.id_.index];
    if (type.hearsTriggers) {
        slot.contactHooks |= HookBit(position);
    }
    if (type.hearsCollisions) {
        slot.contactHooks |= HookBit(position) << kHookBits;
    }
}

void Scene::DeliverTriggerContact(SceneObject& target, const Contact& contact) { DeliverContact(target, contact, false); }

void Scene::DeliverCollisionContact(SceneObject& target, const Contact& contact) { DeliverContact(target, contact, true); }

void Scene::DeliverContact(SceneObject& target, const Contact& contact, bool collision)
{
    // The components without an event of their own are skipped without being
    // read: a crowd's contacts would otherwise fetch every one of them.
    const uint32_t index = target.id_.index;
    const bool ours = index < objects_.size() && objects_[index].object.get() == &target;
    // With hooks 0x00040001 a trigger contact gets 0x1 (component 0) and a collision gets 0x4
    // (component 2). If the slot does not hold this very object, all bits are set and every
    // component is checked by its type.
    const uint32_t hooks = ours ? (objects_[index].contactHooks >> (collision ? kHookBits : 0)) & kHookHalf : kHookHalf;
    if (hooks == 0 || target.destroyPending_ || !target.activeInScene_) {
        return;
    }
    // An event may add components (they wait for the next contact) or switch
    // the object off (the rest are skipped). Destroying it does not stop the
    // delivery to its other components: it is still live.
    const size_t count = target.components_.size();
    for (size_t i = 0; i < count; ++i) {
        if ((hooks & HookBit(i)) == 0) {
            continue;
        }
        Component* c = target.components_[i].get();
        // The type is asked again because components from the sixteenth on share one bit.
        const bool hears = collision ? c->type_->hearsCollisions : c->type_->hearsTriggers;
        // The live flag is read on each pass, so a component that an earlier event switched off
        // gets nothing.
        if (!hears || !c->live_) {
            continue;
        }
        if (collision) {
            c->CollisionContact(contact);
        } else {
            c->TriggerContact(contact);
        }
    }
}

} // namespace engine
