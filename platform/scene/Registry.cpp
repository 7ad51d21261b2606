/*
 * Stores component types and finds them by content name or by C++ type. Insert gives types_
 * ownership, while both maps hold plain pointers to the same TypeInfo; these survive growth of
 * types_ because each TypeInfo is its own heap allocation. Field and operation lookups scan in
 * registration order, so the first of two equal names wins.
 */
#include "platform/scene/Registry.h"

#include "platform/scene/Assert.h"

namespace engine {

const char* FieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Bool: return "bool";
    case FieldKind::Int: return "int";
    case FieldKind::Float: return "float";
    case FieldKind::String: return "string";
    case FieldKind::Vec3: return "vector";
    case FieldKind::Colour: return "colour";
    case FieldKind::Object: return "object reference";
    case FieldKind::Transform: return "transform reference";
    case FieldKind::Component: return "component reference";
    case FieldKind::Template: return "template reference";
    }
    // Reached only by a value outside the enum, since every enumerator returns above.
    return "?";
}

const FieldInfo* TypeInfo::Field(std::string_view fieldName) const
{
    for (const FieldInfo& f : fields) {
        if (f.name == fieldName) {
            return &f;
        }
    }
    return nullptr;
}

const OperationInfo* TypeInfo::Operation(std::string_view operationName) const
{
    for (const OperationInfo& op : operations) {
        if (op.name == operationName) {
            return &op;
        }
    }
    return nullptr;
}

const TypeInfo* Registry::Find(std::string_view name) const
{
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::Find(std::type_index type) const
{
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

TypeInfo& Registry::Insert(std::unique_ptr<TypeInfo> info)
{
    auto byName = byName_.find(info->name);
    auto byType = byType_.find(info->type);
    // A replaced assert handler may return, so the code below still handles a duplicate: the new
    // info is destroyed and the caller gets the earlier entry.
    ENGINE_ASSERT(byName == byName_.end(), "component type name registered twice");
    ENGINE_ASSERT(byType == byType_.end(), "component type registered twice");
    // Keep the first registration: handles and loaded scenes already point at it.
    if (byType != byType_.end()) {
        return *byType->second;
    }
    if (byName != byName_.end()) {
        return *byName->second;
    }
    // Taken before the move below, which leaves info null.
    TypeInfo* raw = info.get();
    byName_[raw->name] = raw;
    byType_[raw->type] = raw;
    types_.push_back(std::move(info));
    return *raw;
}

} // namespace engine
