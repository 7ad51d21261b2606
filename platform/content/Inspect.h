#pragma once

#include "platform/scene/Registry.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

/// Field values to and from text, for the automation inspector (`dump`) and
/// the `set` / `expect` commands. The notation is the content files' own, so
/// what DumpObject prints loads back as the same object.

namespace engine {

class ContentLoader;
class Scene;
class SceneObject;

/// A value in content notation: numbers, strings, [x, y, z], [r, g, b, a],
/// arrays for lists, a path (or template:NAME) for a live reference, null for
/// none or for one whose target is gone. Floats use the fewest digits that
/// read back exactly. With `loader`, objects of stored templates are written
/// as template:NAME[/Child...]. References into the tree of `from` (its top
/// object and everything below) are always written as paths.
nlohmann::json FieldValueToJson(const FieldValue& value, const ContentLoader* loader = nullptr,
                                const SceneObject* from = nullptr);
/// FieldValueToJson as compact JSON text.
std::string FieldValueText(const FieldValue& value, const ContentLoader* loader = nullptr,
                           const SceneObject* from = nullptr);

/// The object and its subtree in the content schema: name, tag, active,
/// transform (rotation in Euler degrees), every component with its enabled flag
/// and every registered field, children.
nlohmann::json DumpObject(const SceneObject& object, const ContentLoader* loader = nullptr);

/// A value read for a field, or why it could not be.
struct ParsedField {
    FieldValue value;
    /// Empty on success; otherwise the problem, as the loader words it.
    std::string error;
    bool Ok() const { return error.empty(); }
};

/// Reads a value for a field of `type` from JSON, with the loader's rules.
/// References resolve in the running scene: "/A/B" from its roots, "./C" and
/// "../D" from `holder`, template:NAME through `loader` (refused without one).
ParsedField FieldValueFromJson(const nlohmann::json& value, const FieldType& type, Scene& scene,
                               const SceneObject* holder = nullptr, ContentLoader* loader = nullptr);
/// As FieldValueFromJson, from automation text: JSON ("3.5", "[1, 2, 3]",
/// "null"), or the text itself as a string when it is not JSON or the field is
/// a string ("Hello", "/Battle/HUD/Bar").
ParsedField ParseFieldValue(std::string_view text, const FieldType& type, Scene& scene,
                            const SceneObject* holder = nullptr, ContentLoader* loader = nullptr);

} // namespace engine
