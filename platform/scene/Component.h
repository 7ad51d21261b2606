#pragma once

#include "platform/memory/BlockPool.h"
#include "platform/scene/Handle.h"
#include "platform/scene/Routine.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

struct TypeInfo;

/// What a contact event tells a component. The pointers are valid for the
/// duration of the event only; keep an ObjectRef to hold on to anything.
struct Contact {
    /// The object that carries the other collider.
    SceneObject* other = nullptr;
    /// The object of the rigid body that owns the other collider (the same as
    /// `other` unless the collider sits on a child of the body's object), or
    /// nullptr when the other collider has no body.
    SceneObject* otherBody = nullptr;
    /// The other collider and this side's collider.
    Component* otherCollider = nullptr;
    Component* ownCollider = nullptr;
    /// For collision contacts: a contact point and the normal pointing from the other side to this side.
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

/// Base class of every component, engine and game alike. Override only the
/// events you use.
///
/// Order of events of one component:
///   Created      - once, the first time its object is active in the scene
///                  (at load or clone time if it is active then), whether or
///                  not the component is enabled.
///   Activated    - each time "object active in scene and component enabled"
///                  becomes true; right after Created the first time. When an
///                  object joins the scene its components get Created and
///                  Activated one component after the other, parents before
///                  children, in the order the objects were built.
///   FirstRun     - once, before its first PhysicsStep and its first Tick: in
///                  step 3 of the first frame that reaches that step while it
///                  is active (or just before a fixed step that comes first).
///                  A component activated during a Tick or later in a frame
///                  gets its FirstRun in the next frame.
///   Tick         - every frame while active, in creation order, with the
///                  scaled frame time (0 while the time scale is 0).
///   PhysicsStep  - every fixed physics step while active, before the world steps.
///   TriggerContact / CollisionContact - after the physics step in which a
///                  contact of one of its object's colliders began.
///   Deactivated  - each time that condition stops being true, parents before
///                  children, and when the object is removed while it was active.
///
/// A component with nothing to do for a while (a blink that has ended, an
/// effect that stopped) may Sleep: it leaves the Tick and PhysicsStep walks
/// until it is woken, and keeps its place in them. It is woken by Wake (its
/// own operations call it when they give it work), by each activation, and
/// by every write of one of its fields and every call of one of its
/// operations through the registry (content, automation, delayed calls by
/// name). Woken before the walk reaches it, it is called in that walk.
///
/// Events may change the scene freely: new objects and components join the
/// walks of the next frame, destruction waits for the end of the frame, and a
/// component switched off during a walk is skipped from then on.
///
/// A component is live (its handles resolve) from AddComponent until the end of
/// the frame in which its object was destroyed.
///
/// Components are made in the shared block pool (PoolAllocated): those of one
/// size lie together, so a pass over one kind reads a few dense chunks rather
/// than a line here and there across the whole scene.
class Component : public memory::PoolAllocated {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    bool Enabled() const { return enabled_; }
    /// Enables or disables the component; fires Activated/Deactivated as needed.
    void SetEnabled(bool enabled);
    /// True while the object is active in the scene and the component enabled.
    bool IsActiveAndEnabled() const { return live_; }
    /// Brings a sleeping component back into the Tick and PhysicsStep walks
    /// (see Sleep); cheap when it is awake.
    void Wake();
    /// Asleep since its last Sleep, not woken since.
    bool Asleep() const { return asleep_; }

    SceneObject& Object() const { return *object_; }
    Transform& GetTransform() const;
    Scene& GetScene() const;
    ComponentId Id() const { return id_; }
    const TypeInfo* Type() const { return type_; }

    /// The first component of type T on the same object, or nullptr.
    template <class T>
    T* GetComponent() const;

    /// Runs op on this component after `seconds` of scaled time. Cancelled when
    /// the component is destroyed; deactivation does not cancel it.
    template <class T>
    void After(float seconds, void (T::*op)());
    /// Runs the registered operation `operation` after `seconds` of scaled time.
    void After(float seconds, std::string_view operation);

    /// Starts a stepwise routine owned by this component: it runs at once up to
    /// its first wait. Refused (the routine is dropped unrun) when the object is
    /// not active in the scene.
    void StartRoutine(Routine routine);
    /// Ends every routine of this component.
    void StopRoutines();

protected:
    virtual void Created() {}
    virtual void Activated() {}
    virtual void Deactivated() {}
    virtual void FirstRun() {}
    virtual void Tick(float deltaTime) {}
    virtual void PhysicsStep() {}
    virtual void TriggerContact(const Contact& contact) {}
    virtual void CollisionContact(const Contact& contact) {}
    /// Engine services only: the object is marked for destruction now (it stays
    /// live until the end of the frame). Physics leaves the world here.
    virtual void Destroying() {}

    /// Leaves the Tick and PhysicsStep walks until woken (see the class
    /// comment). Only for a component whose Tick and PhysicsStep would do
    /// nothing until one of the waking events: the walks then call the same
    /// components in the same order as without it. Every other event still
    /// comes (FirstRun, contacts, delayed calls, routines).
    void Sleep();

private:
    friend class Scene;
    friend class SceneObject;
    friend class ComponentRef;
    friend struct ComponentHooks;

    SceneObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    ComponentId id_;
    /// Creation order across the scene (shared with objects).
    uint64_t sequence_ = 0;
    bool enabled_ = true;
    bool created_ = false;
    bool live_ = false;
    bool firstRunDone_ = false;
    bool firstRunQueued_ = false;
    bool removed_ = false;
    /// In the find index of its type (kept while it is live, dropped lazily after).
    bool indexed_ = false;
    bool asleep_ = false;
};

} // namespace engine
