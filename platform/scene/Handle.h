#pragma once

#include <cstdint>
#include <functional>

namespace engine {

class Scene;
class SceneObject;
class Component;
class Transform;

/// Slot index plus generation. Generation 0 is never handed out, so a
/// default-constructed id is the null id.
struct ObjectId {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool IsNull() const { return generation == 0; }
    friend bool operator==(ObjectId, ObjectId) = default;
};

struct ComponentId {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool IsNull() const { return generation == 0; }
    friend bool operator==(ComponentId, ComponentId) = default;
};

/// A reference to a scene object that may outlive it. It reads as absent once
/// the object is destroyed (removed at the end of a frame); Get() then returns
/// nullptr. operator-> on an absent handle is a broken contract.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(SceneObject* object);
    ObjectRef(SceneObject& object);
    ObjectRef(Scene* scene, ObjectId id) : scene_(scene), id_(id) {}

    /// The object, or nullptr when the handle is empty or the object is gone.
    SceneObject* Get() const;
    bool IsLive() const { return Get() != nullptr; }
    explicit operator bool() const { return IsLive(); }
    SceneObject* operator->() const;
    SceneObject& operator*() const { return *operator->(); }

    ObjectId Id() const { return id_; }
    Scene* GetScene() const { return scene_; }
    bool IsEmpty() const { return id_.IsNull(); }
    friend bool operator==(const ObjectRef& a, const ObjectRef& b)
    {
        return a.id_ == b.id_ && (a.id_.IsNull() || a.scene_ == b.scene_);
    }

private:
    Scene* scene_ = nullptr;
    ObjectId id_;
};

/// A reference to an object's transform; same liveness rules as ObjectRef.
class TransformRef : public ObjectRef {
public:
    using ObjectRef::ObjectRef;
    TransformRef(const ObjectRef& ref) : ObjectRef(ref) {}
    Transform* Get() const;
    Transform* operator->() const;
    Transform& operator*() const { return *operator->(); }
    SceneObject* GetObject() const { return ObjectRef::Get(); }
};

/// A reference to a template to clone: an object of the scene (often
/// inactive) or the root of a stored template file.
class TemplateRef : public ObjectRef {
public:
    using ObjectRef::ObjectRef;
    TemplateRef(const ObjectRef& ref) : ObjectRef(ref) {}
};

/// An untyped reference to a component.
class ComponentRef {
public:
    ComponentRef() = default;
    ComponentRef(std::nullptr_t) {}
    ComponentRef(Component* component);
    ComponentRef(Scene* scene, ComponentId id) : scene_(scene), id_(id) {}

    /// The component, or nullptr when empty or destroyed.
    Component* Get() const;
    bool IsLive() const { return Get() != nullptr; }
    explicit operator bool() const { return IsLive(); }
    ComponentId Id() const { return id_; }
    Scene* GetScene() const { return scene_; }
    bool IsEmpty() const { return id_.IsNull(); }
    friend bool operator==(const ComponentRef& a, const ComponentRef& b)
    {
        return a.id_ == b.id_ && (a.id_.IsNull() || a.scene_ == b.scene_);
    }

private:
    Scene* scene_ = nullptr;
    ComponentId id_;
};

/// A typed, liveness-checked reference to a component of type T.
template <class T>
class Ref : public ComponentRef {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* component) : ComponentRef(static_cast<Component*>(component)) {}

    T* Get() const { return static_cast<T*>(ComponentRef::Get()); }
    T* operator->() const;
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }

    /// Only for the registry, which checks the type before it calls this.
    static Ref FromUnchecked(const ComponentRef& ref)
    {
        Ref r;
        static_cast<ComponentRef&>(r) = ref;
        return r;
    }
};

} // namespace engine

template <>
struct std::hash<engine::ObjectId> {
    size_t operator()(engine::ObjectId id) const noexcept { return (size_t(id.generation) << 32) ^ id.index; }
};
template <>
struct std::hash<engine::ComponentId> {
    size_t operator()(engine::ComponentId id) const noexcept { return (size_t(id.generation) << 32) ^ id.index; }
};
