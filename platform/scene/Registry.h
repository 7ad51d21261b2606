#pragma once

#include "platform/scene/Handle.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

/// The field and operation registry. Every component type registers, once,
/// the fields that content files may set (name, kind, default) and the
/// operations that buttons, animation events and automation may call by name.
/// Cloning, loading, validation and the inspector all go through it.

namespace engine {

/// What a field holds. Colour is an RGBA glm::vec4.
enum class FieldKind : uint8_t { Bool, Int, Float, String, Vec3, Colour, Object, Transform, Component, Template };

const char* FieldKindName(FieldKind kind);

struct FieldType {
    FieldKind kind = FieldKind::Int;
    bool list = false;
    /// For component references: the referenced component type.
    std::type_index componentType = typeid(void);
    /// For component references: true when a component is of componentType
    /// (or derived from it), so that loaders can pick it from an object.
    bool (*accepts)(const Component&) = nullptr;
};

struct FieldValue;
using FieldList = std::vector<FieldValue>;

/// A field's value in a type-erased form. Object, transform and template
/// references are ObjectRef; component references are ComponentRef.
struct FieldValue {
    std::variant<std::monostate, bool, int, float, std::string, glm::vec3, glm::vec4, ObjectRef, ComponentRef,
                 FieldList>
        value;

    FieldValue() = default;
    template <class T>
    FieldValue(T v) : value(std::move(v))
    {}
    template <class T>
    const T* As() const
    {
        return std::get_if<T>(&value);
    }
};

class Component;
class ContentCheck;
struct Contact;

/// Used while cloning: maps a reference into the subtree being cloned to the
/// matching copy and returns every other reference unchanged.
class CloneMap {
public:
    virtual ~CloneMap() = default;
    virtual ObjectRef Map(const ObjectRef& ref) const = 0;
    virtual ComponentRef Map(const ComponentRef& ref) const = 0;
};

struct FieldInfo {
    std::string name;
    FieldType type;
    std::function<FieldValue(const Component&)> get;
    /// Sets the field; a value of the wrong shape leaves it unchanged and
    /// returns false. A component reference of the wrong type sets none.
    std::function<bool(Component&, const FieldValue&)> set;
    FieldValue defaultValue;
    /// Copies the field from one component to another of the same type,
    /// passing references through the map. Filled by TypeBuilder::Field for
    /// value types that know how; when empty, cloning goes through get and set.
    std::function<void(const Component& from, Component& to, const CloneMap& map)> copy;
};

/// The argument an operation takes: none, or one int, float or string.
enum class ArgKind : uint8_t { None, Int, Float, String };
using OperationArg = std::variant<std::monostate, int, float, std::string>;

struct OperationInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    /// Calls the operation; returns what it returned as a field value (see
    /// detail::ResultOf), or nothing.
    std::function<FieldValue(Component&, const OperationArg&)> call;
};

/// What a component expects of the file that carries it beyond its fields
/// (tags, children, the kind of what its references point at), reported
/// through the check (platform/content/Content.h). Content rules run these
/// through engine::ComponentChecks.
using ComponentCheck = std::function<void(const Component&, ContentCheck&)>;

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    /// Run in the order they were added, for every component of this type.
    std::vector<ComponentCheck> checks;
    /// Whether the type has a Tick or a PhysicsStep of its own: the frame
    /// calls only those that do (the base ones do nothing).
    bool ticks = true;
    bool stepsPhysics = true;
    /// Whether it has a TriggerContact or a CollisionContact of its own: contacts
    /// are delivered only to those that do.
    bool hearsTriggers = true;
    bool hearsCollisions = true;

    const FieldInfo* Field(std::string_view fieldName) const;
    const OperationInfo* Operation(std::string_view operationName) const;
};

namespace detail {

template <class T>
struct FieldTraits;

/// A field held as FieldValue holds it.
template <class T, FieldKind K>
struct ScalarFieldTraits {
    static FieldType Describe() { return {K, false, typeid(void)}; }
    static FieldValue Get(const T& v) { return FieldValue(v); }
    static bool Set(T& dst, const FieldValue& v)
    {
        if (const T* p = v.As<T>()) {
            dst = *p;
            return true;
        }
        return false;
    }
    static void Copy(const T& src, T& dst, const CloneMap&) { dst = src; }
};

template <>
struct FieldTraits<bool> : ScalarFieldTraits<bool, FieldKind::Bool> {};
template <>
struct FieldTraits<int> : ScalarFieldTraits<int, FieldKind::Int> {};
template <>
struct FieldTraits<std::string> : ScalarFieldTraits<std::string, FieldKind::String> {};
template <>
struct FieldTraits<glm::vec3> : ScalarFieldTraits<glm::vec3, FieldKind::Vec3> {};
template <>
struct FieldTraits<glm::vec4> : ScalarFieldTraits<glm::vec4, FieldKind::Colour> {};

template <>
struct FieldTraits<float> {
    static FieldType Describe() { return {FieldKind::Float, false, typeid(void)}; }
    static FieldValue Get(const float& v) { return FieldValue(v); }
    static bool Set(float& dst, const FieldValue& v)
    {
        // Whole numbers are accepted for float fields.
        if (const float* p = v.As<float>()) {
            dst = *p;
            return true;
        }
        if (const int* i = v.As<int>()) {
            dst = static_cast<float>(*i);
            return true;
        }
        return false;
    }
    static void Copy(const float& src, float& dst, const CloneMap&) { dst = src; }
};

template <class R, FieldKind K>
struct ObjectRefTraits {
    static FieldType Describe() { return {K, false, typeid(void)}; }
    static FieldValue Get(const R& v) { return FieldValue(static_cast<const ObjectRef&>(v)); }
    static bool Set(R& dst, const FieldValue& v)
    {
        if (const ObjectRef* p = v.As<ObjectRef>()) {
            dst = R(*p);
            return true;
        }
        if (std::holds_alternative<std::monostate>(v.value)) {
            dst = R();
            return true;
        }
        return false;
    }
    static void Copy(const R& src, R& dst, const CloneMap& map)
    {
        dst = R(map.Map(static_cast<const ObjectRef&>(src)));
    }
};

template <>
struct FieldTraits<ObjectRef> : ObjectRefTraits<ObjectRef, FieldKind::Object> {};
template <>
struct FieldTraits<TransformRef> : ObjectRefTraits<TransformRef, FieldKind::Transform> {};
template <>
struct FieldTraits<TemplateRef> : ObjectRefTraits<TemplateRef, FieldKind::Template> {};

/// Checks that a component is of type T (defined in Scene.h, which sees Component).
template <class T>
bool IsComponentOfType(Component* component);

template <class T>
bool AcceptsComponent(const Component& component)
{
    return IsComponentOfType<T>(const_cast<Component*>(&component));
}

template <class T>
struct FieldTraits<Ref<T>> {
    static FieldType Describe() { return {FieldKind::Component, false, typeid(T), &AcceptsComponent<T>}; }
    static FieldValue Get(const Ref<T>& v) { return FieldValue(static_cast<const ComponentRef&>(v)); }
    static bool Set(Ref<T>& dst, const FieldValue& v)
    {
        if (std::holds_alternative<std::monostate>(v.value)) {
            dst = Ref<T>();
            return true;
        }
        const ComponentRef* p = v.As<ComponentRef>();
        if (p == nullptr) {
            return false;
        }
        Component* c = p->Get();
        if (p->IsEmpty() || (c != nullptr && IsComponentOfType<T>(c))) {
            dst = Ref<T>::FromUnchecked(*p);
            return true;
        }
        if (c == nullptr) {
            // A reference to a component that is already gone stays absent.
            dst = Ref<T>();
            return true;
        }
        return false;
    }
    static void Copy(const Ref<T>& src, Ref<T>& dst, const CloneMap& map)
    {
        // The map returns a copy of the same type, or the reference itself.
        dst = Ref<T>::FromUnchecked(map.Map(static_cast<const ComponentRef&>(src)));
    }
};

/// True when FieldTraits<F> can copy a value for cloning.
template <class F>
concept CopyableField = requires(const F& src, F& dst, const CloneMap& map)
{
    FieldTraits<F>::Copy(src, dst, map);
};

template <class E>
struct FieldTraits<std::vector<E>> {
    static FieldType Describe()
    {
        FieldType t = FieldTraits<E>::Describe();
        t.list = true;
        return t;
    }
    static FieldValue Get(const std::vector<E>& v)
    {
        FieldList list;
        list.reserve(v.size());
        for (const E& e : v) {
            list.push_back(FieldTraits<E>::Get(e));
        }
        return FieldValue(std::move(list));
    }
    static bool Set(std::vector<E>& dst, const FieldValue& v)
    {
        const FieldList* list = v.As<FieldList>();
        if (list == nullptr) {
            return false;
        }
        std::vector<E> out(list->size());
        for (size_t i = 0; i < list->size(); ++i) {
            if (!FieldTraits<E>::Set(out[i], (*list)[i])) {
                return false;
            }
        }
        dst = std::move(out);
        return true;
    }
    static void Copy(const std::vector<E>& src, std::vector<E>& dst, const CloneMap& map) requires CopyableField<E>
    {
        dst.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i) {
            FieldTraits<E>::Copy(src[i], dst[i], map);
        }
    }
};

template <class A>
struct ArgTraits;
template <>
struct ArgTraits<int> {
    static constexpr ArgKind kind = ArgKind::Int;
    static int From(const OperationArg& a) { return std::holds_alternative<int>(a) ? std::get<int>(a) : 0; }
};
template <>
struct ArgTraits<float> {
    static constexpr ArgKind kind = ArgKind::Float;
    static float From(const OperationArg& a)
    {
        if (std::holds_alternative<float>(a)) {
            return std::get<float>(a);
        }
        return std::holds_alternative<int>(a) ? static_cast<float>(std::get<int>(a)) : 0.0f;
    }
};
template <>
struct ArgTraits<std::string> {
    static constexpr ArgKind kind = ArgKind::String;
    static std::string From(const OperationArg& a)
    {
        return std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : std::string();
    }
};

/// Runs `invoke` and keeps its result as a field value: bool, text, vector and
/// colour as they are, other whole numbers as int, other numbers as float;
/// nothing for void and for results of any other kind.
template <class F>
FieldValue ResultOf(F&& invoke)
{
    using R = std::remove_cvref_t<std::invoke_result_t<F>>;
    if constexpr (std::is_same_v<R, bool> || std::is_same_v<R, std::string> || std::is_same_v<R, glm::vec3> ||
                  std::is_same_v<R, glm::vec4>) {
        return FieldValue(R(invoke()));
    } else if constexpr (std::is_integral_v<R>) {
        return FieldValue(static_cast<int>(invoke()));
    } else if constexpr (std::is_floating_point_v<R>) {
        return FieldValue(static_cast<float>(invoke()));
    } else {
        // void, and results of any other kind.
        invoke();
        return {};
    }
}

} // namespace detail

/// Fills a TypeInfo for component type T. Used from T::Describe.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    /// Registers a field; its default is the value in a freshly constructed T.
    template <class F>
    TypeBuilder& Field(std::string name, F T::*member)
    {
        using Traits = detail::FieldTraits<F>;
        FieldInfo field;
        field.name = std::move(name);
        field.type = Traits::Describe();
        field.get = [member](const Component& c) { return Traits::Get(static_cast<const T&>(c).*member); };
        // A write gives a sleeping component something to look at: it wakes.
        field.set = [member](Component& c, const FieldValue& v) {
            static_cast<T&>(c).Wake();
            return Traits::Set(static_cast<T&>(c).*member, v);
        };
        if constexpr (detail::CopyableField<F>) {
            field.copy = [member](const Component& from, Component& to, const CloneMap& map) {
                Traits::Copy(static_cast<const T&>(from).*member, static_cast<T&>(to).*member, map);
            };
        }
        T probe;
        field.defaultValue = Traits::Get(probe.*member);
        info_.fields.push_back(std::move(field));
        return *this;
    }

    /// Registers an operation without argument. Its result is kept by `call` (detail::ResultOf).
    template <class R>
    TypeBuilder& Operation(std::string name, R (T::*op)())
    {
        OperationInfo info;
        info.name = std::move(name);
        info.arg = ArgKind::None;
        info.call = [op](Component& c, const OperationArg&) {
            static_cast<T&>(c).Wake();
            return detail::ResultOf([&]() -> decltype(auto) { return (static_cast<T&>(c).*op)(); });
        };
        info_.operations.push_back(std::move(info));
        return *this;
    }

    /// Registers an operation with one int, float or string argument.
    template <class R, class A>
    TypeBuilder& Operation(std::string name, R (T::*op)(A))
    {
        using Arg = std::remove_cvref_t<A>;
        OperationInfo info;
        info.name = std::move(name);
        info.arg = detail::ArgTraits<Arg>::kind;
        info.call = [op](Component& c, const OperationArg& a) {
            static_cast<T&>(c).Wake();
            return detail::ResultOf(
                [&]() -> decltype(auto) { return (static_cast<T&>(c).*op)(detail::ArgTraits<Arg>::From(a)); });
        };
        info_.operations.push_back(std::move(info));
        return *this;
    }

    /// The same for operations that change nothing (const member functions).
    template <class R>
    TypeBuilder& Operation(std::string name, R (T::*op)() const)
    {
        OperationInfo info;
        info.name = std::move(name);
        info.arg = ArgKind::None;
        info.call = [op](Component& c, const OperationArg&) {
            return detail::ResultOf([&]() -> decltype(auto) { return (static_cast<const T&>(c).*op)(); });
        };
        info_.operations.push_back(std::move(info));
        return *this;
    }
    template <class R, class A>
    TypeBuilder& Operation(std::string name, R (T::*op)(A) const)
    {
        using Arg = std::remove_cvref_t<A>;
        OperationInfo info;
        info.name = std::move(name);
        info.arg = detail::ArgTraits<Arg>::kind;
        info.call = [op](Component& c, const OperationArg& a) {
            return detail::ResultOf(
                [&]() -> decltype(auto) { return (static_cast<const T&>(c).*op)(detail::ArgTraits<Arg>::From(a)); });
        };
        info_.operations.push_back(std::move(info));
        return *this;
    }

    /// Adds a content check for every component of type T in a file:
    /// `check(const T&, ContentCheck&)` reports problems through the check.
    template <class F>
    TypeBuilder& Check(F check)
    {
        info_.checks.push_back(
            [check](const Component& c, ContentCheck& content) { check(static_cast<const T&>(c), content); });
        return *this;
    }

private:
    TypeInfo& info_;
};

/// Tells at compile time whether a component type replaces the base's Tick,
/// PhysicsStep or contact events. A friend of Component: the base's protected hooks can be
/// named here, an override (declared in the type or a base of it) either
/// cannot be named, when protected, or has its own class in its type.
struct ComponentHooks {
    template <class T>
    static constexpr bool Ticks()
    {
        if constexpr (requires { &T::Tick; }) {
            return !std::is_same_v<decltype(&T::Tick), void (Component::*)(float)>;
        } else {
            return true;
        }
    }
    template <class T>
    static constexpr bool StepsPhysics()
    {
        if constexpr (requires { &T::PhysicsStep; }) {
            return !std::is_same_v<decltype(&T::PhysicsStep), void (Component::*)()>;
        } else {
            return true;
        }
    }
    template <class T>
    static constexpr bool HearsTriggers()
    {
        if constexpr (requires { &T::TriggerContact; }) {
            return !std::is_same_v<decltype(&T::TriggerContact), void (Component::*)(const Contact&)>;
        } else {
            return true;
        }
    }
    template <class T>
    static constexpr bool HearsCollisions()
    {
        if constexpr (requires { &T::CollisionContact; }) {
            return !std::is_same_v<decltype(&T::CollisionContact), void (Component::*)(const Contact&)>;
        } else {
            return true;
        }
    }
};

/// All component types known to one game. Owned by the application (or a
/// test) and shared by its scenes.
class Registry {
public:
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    /// Registers T under the name content files use. T must be default
    /// constructible; if it has a static Describe(TypeBuilder<T>&), that fills
    /// the fields and operations. Registering a name twice is a broken contract.
    template <class T>
    TypeInfo& Add(std::string name)
    {
        auto info = std::make_unique<TypeInfo>();
        info->name = std::move(name);
        info->type = typeid(T);
        info->create = [] { return std::unique_ptr<Component>(new T()); };
        info->ticks = ComponentHooks::Ticks<T>();
        info->stepsPhysics = ComponentHooks::StepsPhysics<T>();
        info->hearsTriggers = ComponentHooks::HearsTriggers<T>();
        info->hearsCollisions = ComponentHooks::HearsCollisions<T>();
        if constexpr (requires(TypeBuilder<T> & b) { T::Describe(b); }) {
            TypeBuilder<T> builder(*info);
            T::Describe(builder);
        }
        return Insert(std::move(info));
    }

    /// The type registered under a content name, or nullptr.
    const TypeInfo* Find(std::string_view name) const;
    /// The type registered for a C++ type, or nullptr.
    const TypeInfo* Find(std::type_index type) const;
    template <class T>
    const TypeInfo* Find() const
    {
        return Find(std::type_index(typeid(T)));
    }
    /// The type for T, registering it without fields when it is unknown (for
    /// components made only in code, such as test fixtures).
    template <class T>
    const TypeInfo& FindOrAdd()
    {
        if (const TypeInfo* info = Find<T>()) {
            return *info;
        }
        return Add<T>(typeid(T).name());
    }

    const std::vector<std::unique_ptr<TypeInfo>>& Types() const { return types_; }

private:
    TypeInfo& Insert(std::unique_ptr<TypeInfo> info);

    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::unordered_map<std::string, TypeInfo*> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
};

} // namespace engine
