#pragma once

#include "platform/scene/Assert.h"
#include "platform/scene/Component.h"
#include "platform/scene/Handle.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Routine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/SequenceIndex.h"
#include "platform/scene/WalkList.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

/// The clock of a scene. All game timers use scaled time.
struct Time {
    /// Fixed physics step, seconds of scaled time.
    static constexpr float kFixedStep = 0.02f;

    /// Real (or, headless, fixed) duration of the current frame.
    float frameTime = 0.0f;
    /// frameTime × timeScale: what Tick receives.
    float deltaTime = 0.0f;
    /// Global time scale; 0 pauses every scaled timer and the physics.
    float timeScale = 1.0f;
    /// Seconds of scaled time since the scene started.
    double time = 0.0;
    /// Seconds of real time since the scene started.
    double unscaledTime = 0.0;
    /// Frames run so far.
    uint64_t frameCount = 0;
    /// Physics steps run so far.
    uint64_t physicsSteps = 0;
    /// The frame rate the app aims for (the window caps at it).
    int targetFrameRate = 60;
};

/// An engine service attached to a scene (physics, input, tweens, audio...).
/// The scene calls its hooks at fixed points of every frame; see Scene::Frame.
class SceneService {
public:
    virtual ~SceneService() = default;
    /// Step 1: before anything else in the frame (input is latched here).
    virtual void FrameStart(Scene& scene) {}
    /// Step 2, per fixed step: after the PhysicsStep events (the physics world
    /// steps here and delivers the contacts that began).
    virtual void FixedStep(Scene& scene, float step) {}
    /// Step 6: after ticks and due delayed calls, with the scaled frame time.
    virtual void LateFrame(Scene& scene, float deltaTime) {}
    /// Step 7, after destroyed objects were removed.
    virtual void FrameEnd(Scene& scene) {}
};

/// The running world: owns every scene object, the clock, the services, the
/// delayed calls and the routines.
///
/// One frame (Frame):
///   1. services' FrameStart (input)
///   2. scaled time advances; for each whole fixed step of 0.02 s in the
///      accumulator: PhysicsStep of every active component, services'
///      FixedStep (world step, then its contact events). None at time scale 0.
///      A component due for its FirstRun gets it before its first PhysicsStep.
///   3. FirstRun of every active component that has not run yet, including
///      those activated by another FirstRun
///   4. Tick of every active component, in creation order
///   5. delayed calls and routine resumptions that are due
///   6. services' LateFrame (tweens advance)
///   7. objects marked for destruction are removed with their children,
///      Deactivated first; services' FrameEnd.
///
/// Changes made during a walk (new clones, destruction, activation) never
/// break the walk: new components join the next frame, removal waits for step 7.
class Scene {
public:
    explicit Scene(Registry& registry);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    Registry& GetRegistry() { return *registry_; }
    /// Expires when the scene is destroyed: what keeps things found in a
    /// scene from one call to the next (the renderer's gather) tells by it a
    /// new scene made in the same place from the one it knew.
    std::weak_ptr<const void> Lifetime() const { return lifetime_; }

    // ---- objects ----------------------------------------------------------

    /// Makes an empty active object under `parent` (nullptr: a root).
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    /// Makes an object that is not part of the running scene yet: its
    /// components get no events until the root it hangs under is attached.
    /// The loader builds scenes this way; stored templates stay detached for good.
    SceneObject& CreateDetached(std::string name, SceneObject* parent = nullptr);
    /// Attaches a detached root to the running scene (under `parent`, or as a
    /// root) and fires the events of its subtree in document order. Under a
    /// detached parent it only hangs there, still outside the scene.
    void Attach(SceneObject& root, SceneObject* parent = nullptr);

    SceneObject* Get(ObjectId id) const;
    Component* Get(ComponentId id) const;
    const std::vector<ObjectId>& Roots() const { return roots_; }
    /// "/A/B": the object B under root A, or nullptr. Where several objects
    /// share a name, the first one active in the scene is taken, else the first.
    SceneObject* FindPath(std::string_view path) const;
    size_t ObjectCount() const { return liveObjects_; }

    /// A deep copy of `source` and its subtree with every registered field
    /// value and enabled flag; references into the subtree are remapped to the
    /// copies, others kept. The copy keeps the source's active flag, tags,
    /// names and local scale, is placed at the world `position` and `rotation`
    /// (under `parent` if given), and fires its events with that placement.
    /// Without a parent the copy is a root of the scene.
    SceneObject& Clone(const SceneObject& source, glm::vec3 position, glm::quat rotation,
                       SceneObject* parent = nullptr);
    /// As above, keeping the source's local position and rotation under `parent`.
    SceneObject& Clone(const SceneObject& source, SceneObject* parent = nullptr);

    /// Marks the object and its children for removal at the end of this frame
    /// (or, with a delay, of the frame in which that much scaled time has
    /// passed). Destroying twice is harmless.
    void Destroy(SceneObject& object, float delay = 0.0f);
    void Destroy(const ObjectRef& object, float delay = 0.0f);

    // ---- finding ----------------------------------------------------------

    /// The first live, active and enabled component of exactly type T, in
    /// creation order, or nullptr. Indexed: about constant time however many
    /// objects there are (entries switched off are dropped as searches pass them).
    template <class T>
    T* FindFirst() const
    {
        return static_cast<T*>(FindFirst(std::type_index(typeid(T))));
    }
    Component* FindFirst(std::type_index type) const;
    /// The first object active in the scene with that tag, in creation order.
    /// Indexed like FindFirst.
    SceneObject* FindWithTag(std::string_view tag) const;
    /// Every object active in the scene with that tag, in creation order.
    std::vector<SceneObject*> FindAllWithTag(std::string_view tag) const;
    /// Every live component of exactly type T whose object is active, in creation order.
    template <class T>
    std::vector<T*> FindAll() const
    {
        std::vector<T*> out;
        for (Component* c : FindAll(std::type_index(typeid(T)))) {
            out.push_back(static_cast<T*>(c));
        }
        return out;
    }
    std::vector<Component*> FindAll(std::type_index type) const;

    // ---- time -------------------------------------------------------------

    const Time& GetTime() const { return time_; }
    float TimeScale() const { return time_.timeScale; }
    /// Sets the global time scale from the next frame on (the current frame's
    /// scaled time is already fixed). Negative or not-a-number counts as 0.
    void SetTimeScale(float scale) { time_.timeScale = scale > 0.0f ? scale : 0.0f; }
    void SetTargetFrameRate(int fps) { time_.targetFrameRate = fps; }

    /// Runs one frame of `frameTime` real seconds (see the class comment); a
    /// negative frame time counts as 0. Not to be called from inside a frame.
    void Frame(float frameTime);

    // ---- services ---------------------------------------------------------

    /// Adds a service the scene owns; its hooks run in the order services were added.
    template <class S>
    S& AddService(std::unique_ptr<S> service)
    {
        S& ref = *service;
        AddServiceImpl(typeid(S), std::move(service), &ref);
        return ref;
    }
    template <class S, class... Args>
    S& AddService(Args&&... args)
    {
        return AddService<S>(std::make_unique<S>(std::forward<Args>(args)...));
    }
    /// The service of type S, or nullptr.
    template <class S>
    S* Service() const
    {
        auto it = servicesByType_.find(std::type_index(typeid(S)));
        return it == servicesByType_.end() ? nullptr : static_cast<S*>(it->second);
    }
    /// Grows whenever a service is added or provided (replaced ones too): a
    /// ServiceCache looks the service up again only then.
    uint64_t ServicesRevision() const { return servicesRevision_; }
    /// Makes a service known under type S without owning it (tests, the app).
    /// It must outlive the scene. A SceneService also gets the frame hooks.
    template <class S>
    void ProvideService(S* service)
    {
        servicesByType_[std::type_index(typeid(S))] = service;
        ++servicesRevision_;
    }
    template <class S>
    void ProvideService(S* service) requires std::is_base_of_v<SceneService, S>
    {
        servicesByType_[std::type_index(typeid(S))] = service;
        ++servicesRevision_;
        if (std::find(serviceOrder_.begin(), serviceOrder_.end(), service) == serviceOrder_.end()) {
            serviceOrder_.push_back(service);
        }
    }

    // ---- event delivery for engine services -------------------------------

    /// Delivers a trigger or collision contact to every live component of
    /// `target`. Does nothing for an object that is gone or pending destruction.
    void DeliverTriggerContact(SceneObject& target, const Contact& contact);
    void DeliverCollisionContact(SceneObject& target, const Contact& contact);

private:
    // The entry points below are reached only through SceneObject, Component
    // and routines' Wait, which forward to them.
    friend class SceneObject;
    friend class Component;
    friend class CloneContext;
    friend struct Wait;

    // Delayed calls and routines (SceneFrame.cpp), for Component and Wait.
    void ScheduleCall(Component& owner, float seconds, std::function<void(Component&)> call);
    void StartRoutine(Component& owner, Routine routine);
    void StopRoutines(ComponentId owner);
    void ResumeAfter(Routine::Handle handle, float seconds);

    // Changes made through SceneObject and Component (Scene.cpp).
    void RegisterComponent(SceneObject& object, std::unique_ptr<Component> component, const TypeInfo& type);
    void OnSetActive(SceneObject& object, bool active);
    void OnSetEnabled(Component& component, bool enabled);
    void OnSetParent(SceneObject& object, SceneObject* parent);
    void OnSetTag(SceneObject& object, std::string tag);

    struct ObjectSlot {
        std::unique_ptr<SceneObject> object;
        uint32_t generation = 1;
        /// Which of the object's components have contact events of their own
        /// (ContactHooks), so that a contact skips the others untouched.
        uint32_t contactHooks = 0;
        /// Set while a Clone copies this object: which clone, and the copy.
        uint64_t cloneStamp = 0;
        ObjectId cloneCopy;
    };
    struct ComponentSlot {
        Component* component = nullptr;
        uint32_t generation = 1;
        uint64_t cloneStamp = 0;
        ComponentId cloneCopy;
    };
    enum class TimedKind : uint8_t { Call, Destroy, Resume };
    struct Timed {
        double due = 0.0;
        uint64_t sequence = 0;
        /// The frame it was scheduled in: a routine resumes in a later frame.
        uint64_t frame = 0;
        TimedKind kind = TimedKind::Call;
        ComponentId component;
        ObjectId object;
        uint64_t routine = 0;
        std::function<void(Component&)> call;
        bool operator>(const Timed& o) const { return due != o.due ? due > o.due : sequence > o.sequence; }
    };
    struct RoutineState {
        Routine::Handle handle;
        ComponentId owner;
        ObjectId object;
        bool running = false;
        bool cancelled = false;
    };
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using TagIndex = std::unordered_map<std::string, SequenceIndex<SceneObject>, StringHash, std::equal_to<>>;

    // Objects, activation and parenting (Scene.cpp).
    SceneObject& NewObject(std::string name, SceneObject* parent, bool attached);
    void UpdateActiveInScene(SceneObject& object, bool parentActive);
    void RefreshActive(SceneObject& object);
    void CreateAndActivate(Component& component);
    void SetLive(Component& component, bool live);
    /// Tells the walks of the component's type whether it is due now (live,
    /// run first and awake).
    void RefreshWalks(const Component& component);
    void SetAsleep(Component& component, bool asleep);
    static bool ShouldLive(const Component& component);
    void Relink(SceneObject& object, SceneObject* parent);
    /// Counts a change in the subtree of `object` and of every ancestor (SceneObject::StructureRevision).
    void RaiseStructure(SceneObject* object);
    static void SetAttached(SceneObject& object, bool attached, Scene& scene);
    static void SetLocalPlacement(SceneObject& copy, const SceneObject& source);
    void AddServiceImpl(std::type_index type, std::unique_ptr<SceneService> service, SceneService* raw);
    /// Notes a component added at `position` among its object's components in the contact hooks.
    void NoteContactHooks(SceneObject& object, size_t position, const TypeInfo& type);
    /// Calls TriggerContact or CollisionContact on the live components of `target` that have one.
    void DeliverContact(SceneObject& target, const Contact& contact, bool collision);

    // Destruction (SceneDestroy.cpp).
    void MarkForDestroy(SceneObject& object);
    void RemoveDestroyed();
    void RemoveObject(SceneObject& object);
    void FreeSubtree(SceneObject& object);
    void TearDown();

    // Find indexes (SceneFind.cpp).
    void IndexComponent(Component& component);
    /// Takes a component that is being freed out of the index of its type.
    void UnindexComponent(Component& component);
    void IndexTag(SceneObject& object);
    void UnindexTag(SceneObject& object);
    void DropRemovedFromIndexes();

    // Frame, timers and routines (SceneFrame.cpp).
    void RunFirstRuns();
    void RunFixedSteps();
    void RunTimed();
    void PushTimed(Timed timed);
    void EndRoutinesOf(SceneObject& object);
    void KillRoutine(uint64_t id);
    void ResumeRoutine(uint64_t id);

    // Cloning (SceneClone.cpp).
    SceneObject& CloneTree(const SceneObject& source, SceneObject* parent);
    SceneObject& CloneDetached(const SceneObject& source);
    void PlaceClone(SceneObject& root, SceneObject* parent, const glm::vec3* position, const glm::quat* rotation);

    Registry* registry_;
    Time time_;
    double accumulator_ = 0.0;

    std::vector<ObjectSlot> objects_;
    std::vector<uint32_t> freeObjects_;
    std::vector<ComponentSlot> components_;
    std::vector<uint32_t> freeComponents_;
    std::vector<ObjectId> roots_;
    size_t liveObjects_ = 0;
    /// Creation order of objects and components alike.
    uint64_t nextSequence_ = 1;

    /// In creation order, the components whose type has a Tick, and those
    /// whose type has a PhysicsStep, with which of them are due.
    WalkList ticking_;
    WalkList stepping_;
    std::vector<Component*> firstRunQueue_;
    std::vector<Component*> firstRunScratch_;
    /// Find indexes in creation order. They hold every live component (every
    /// object active in the scene) and possibly some that were switched off
    /// since; searches drop those as they pass them.
    mutable std::unordered_map<std::type_index, SequenceIndex<Component>> byType_;
    mutable TagIndex byTag_;

    /// Every object marked for destruction this frame, subtrees included.
    std::vector<ObjectId> destroyQueue_;
    std::vector<ObjectId> destroyBatch_;
    std::vector<std::unique_ptr<SceneObject>> graveyard_;
    bool anyComponentRemoved_ = false;

    std::priority_queue<Timed, std::vector<Timed>, std::greater<>> timed_;
    std::vector<Timed> timedLater_;
    uint64_t nextTimedSequence_ = 1;
    std::unordered_map<uint64_t, RoutineState> routines_;
    uint64_t nextRoutineId_ = 1;
    uint64_t cloneStamp_ = 0;
    /// Source and copy of every component of the clone being made.
    std::vector<std::pair<const Component*, Component*>> clonePairs_;

    std::vector<std::unique_ptr<SceneService>> ownedServices_;
    std::vector<SceneService*> serviceOrder_;
    std::unordered_map<std::type_index, void*> servicesByType_;
    uint64_t servicesRevision_ = 1;
    bool inFrame_ = false;
    bool tearingDown_ = false;
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

/// A service of type S as a scene last had it: what a component that needs it
/// every frame keeps instead of looking it up by type each time. Looks again
/// only when the scene's services changed (ServicesRevision).
template <class S>
class ServiceCache {
public:
    S* Get(const Scene& scene) const
    {
        if (&scene != scene_ || revision_ != scene.ServicesRevision()) {
            scene_ = &scene;
            revision_ = scene.ServicesRevision();
            service_ = scene.Service<S>();
        }
        return service_;
    }

private:
    mutable const Scene* scene_ = nullptr;
    mutable uint64_t revision_ = 0;
    mutable S* service_ = nullptr;
};

// ---- inline definitions that need the whole scene --------------------------

template <class T, class... Args>
T& SceneObject::AddComponent(Args&&... args)
{
    static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
    const TypeInfo& type = scene_->GetRegistry().FindOrAdd<T>();
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    scene_->RegisterComponent(*this, std::move(component), type);
    return ref;
}

template <class T>
T* SceneObject::GetComponent() const
{
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) {
            return t;
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const
{
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
        }
    }
    return out;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const
{
    if (!includeInactive && !activeInScene_ && attached_) {
        return nullptr;
    }
    if (T* t = GetComponent<T>()) {
        return t;
    }
    for (size_t i = 0; i < children_.size(); ++i) {
        if (SceneObject* child = Child(i)) {
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) {
                return t;
            }
        }
    }
    return nullptr;
}

template <class T>
T* Component::GetComponent() const
{
    return object_->GetComponent<T>();
}

template <class T>
void Component::After(float seconds, void (T::*op)())
{
    static_assert(std::is_base_of_v<Component, T>);
    GetScene().ScheduleCall(*this, seconds, [op](Component& c) { (static_cast<T&>(c).*op)(); });
}

template <class T>
T* Ref<T>::operator->() const
{
    T* t = Get();
    ENGINE_ASSERT(t != nullptr, "dereferenced a component handle whose component is gone");
    return t;
}

namespace detail {
template <class T>
bool IsComponentOfType(Component* component)
{
    return dynamic_cast<T*>(component) != nullptr;
}
} // namespace detail

} // namespace engine
