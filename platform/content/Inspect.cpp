/*
 * Writes field values and object trees as JSON text, and reads one value from text back into a
 * FieldValue. On the way out, FieldValueToJson converts whichever alternative the value holds, and
 * Dump walks an object, its components and its children, calling it for each registered field. On
 * the way in, ParseFieldValue settles whether the text is JSON or a bare string, then
 * FieldValueFromJson passes it to content::ReadField with a PathContext built for the running
 * scene.
 */
#include "platform/content/Inspect.h"

#include "platform/content/Content.h"
#include "platform/content/Values.h"
#include "platform/scene/Scene.h"

namespace engine {

using content::Json;

namespace {

// Climbs Parent() until there is none, so an object without a parent is its own top. ReferenceJson
// compares the addresses of two results to tell whether two objects share a tree.
const SceneObject& Top(const SceneObject& object)
{
    const SceneObject* top = &object;
    while (const SceneObject* parent = top->Parent()) {
        top = parent;
    }
    return *top;
}

Json ReferenceJson(const SceneObject* target, const ContentLoader* loader, const SceneObject* from)
{
    if (target == nullptr) {
        return Json(nullptr);
    }
    // A link inside one tree keeps its path even if that tree is a stored template. With a null
    // `from` the tree test is skipped, and having a loader is enough to reach ReferenceText.
    if (loader == nullptr || (from != nullptr && &Top(*target) == &Top(*from))) {
        return Json(target->Path());
    }
    return Json(content::ReferenceText(*target, [loader](const SceneObject& o) { return loader->TemplateNameOf(o); }));
}

Json Vec(glm::vec3 v) { return Json::array({content::FloatJson(v.x), content::FloatJson(v.y), content::FloatJson(v.z)}); }

/// A value in content notation (see FieldValueText).
Json FieldValueToJson(const FieldValue& value, const ContentLoader* loader, const SceneObject* from)
{
    return std::visit(
        [&](const auto& v) -> Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return Json(nullptr);
            } else if constexpr (std::is_same_v<V, float>) {
                return content::FloatJson(v);
            } else if constexpr (std::is_same_v<V, glm::vec3>) {
                return Vec(v);
            } else if constexpr (std::is_same_v<V, glm::vec4>) {
                return Json::array({content::FloatJson(v.x), content::FloatJson(v.y), content::FloatJson(v.z),
                                    content::FloatJson(v.w)});
            } else if constexpr (std::is_same_v<V, ObjectRef>) {
                return ReferenceJson(v.Get(), loader, from);
            } else if constexpr (std::is_same_v<V, ComponentRef>) {
                Component* c = v.Get();
                // Just the owning object is written, not which of its components is meant. On
                // reading, ReadReference searches that object for a component that fits the field.
                return ReferenceJson(c == nullptr ? nullptr : &c->Object(), loader, from);
            } else if constexpr (std::is_same_v<V, FieldList>) {
                // Starting from Json::array() makes an empty list print as [], since a
                // default-built Json would print as null.
                Json list = Json::array();
                for (const FieldValue& e : v) {
                    list.push_back(FieldValueToJson(e, loader, from));
                }
                return list;
            } else {
                return Json(v);
            }
        },
        value.value);
}

} // namespace

std::string FieldValueText(const FieldValue& value, const ContentLoader* loader, const SceneObject* from)
{
    // The replace handler substitutes U+FFFD for invalid UTF-8, where the default handler would
    // throw.
    return FieldValueToJson(value, loader, from).dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

Json Dump(const SceneObject& object, const ContentLoader* loader, const SceneObject& from)
{
    Json j;
    j["name"] = object.Name();
    j["tag"] = object.Tag();
    j["active"] = object.ActiveSelf();
    const Transform& t = object.GetTransform();
    j["transform"] = {{"position", Vec(t.LocalPosition())},
                      {"rotation", Vec(content::DegreesFromRotation(t.LocalRotation()))},
                      {"scale", Vec(t.LocalScale())}};
    Json components = Json::array();
    for (const auto& c : object.Components()) {
        Json entry;
        const TypeInfo* type = c->Type();
        // A component without TypeInfo still gets an entry with its enabled flag, but no fields,
        // because the field list comes from the TypeInfo.
        entry["type"] = type != nullptr ? type->name : std::string("?");
        entry["enabled"] = c->Enabled();
        if (type != nullptr) {
            for (const FieldInfo& field : type->fields) {
                entry[field.name] = FieldValueToJson(field.get(*c), loader, &from);
            }
        }
        components.push_back(std::move(entry));
    }
    j["components"] = std::move(components);
    Json children = Json::array();
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            // `from` stays the object the dump began with, so the whole subtree is judged against
            // the same top.
            children.push_back(Dump(*child, loader, from));
        }
    }
    j["children"] = std::move(children);
    return j;
}

/// A value read for a field from JSON (see ParseFieldValue).
ParsedField FieldValueFromJson(const Json& value, const FieldType& type, Scene& scene, const SceneObject* holder,
                               ContentLoader* loader)
{
    content::PathContext context;
    context.scene = &scene;
    if (loader != nullptr) {
        context.findTemplate = [loader](std::string_view name, std::string& message) -> SceneObject* {
            LoadResult result = loader->LoadTemplate(name);
            if (!result.Ok()) {
                message = "template " + content::Quote(name) + " did not load: " + result.errors.front().ToString();
            }
            return result.Root();
        };
    }
    content::Problems problems;
    ParsedField parsed;
    if (!content::ReadField(value, type, scene.GetRegistry(), holder, context, "", problems, parsed.value)) {
        // The first problem alone is reported. ReadField got an empty pointer for the whole value,
        // so a bad second element reads "/1: expected a number, ..." while a bad single value has
        // no prefix.
        const content::Problem& first = problems.empty() ? content::Problem{"", "the value does not fit"} : problems.front();
        parsed.error = first.pointer.empty() ? first.message : first.pointer + ": " + first.message;
        parsed.value = FieldValue();
    }
    return parsed;
}

} // namespace

std::string DumpObject(const SceneObject& object, const ContentLoader* loader, int indent)
{
    return Dump(object, loader, object).dump(indent);
}

ParsedField ParseFieldValue(std::string_view text, const FieldType& type, Scene& scene, const SceneObject* holder,
                            ContentLoader* loader)
{
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    // For a single string field, JSON of another type is taken literally: 5 becomes the string "5"
    // and null the string "null", while "Hello" in quotes loses its quotes.
    bool plainString = type.kind == FieldKind::String && !type.list;
    if (value.is_discarded() || (plainString && !value.is_string())) {
        value = Json(std::string(text));
    }
    return FieldValueFromJson(value, type, scene, holder, loader);
}

} // namespace engine
