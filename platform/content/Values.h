#pragma once

// Inside of platform/content: JSON <-> field value conversion and reference
// paths, shared by the loader and the inspector. Not a public header.

#include "platform/scene/Registry.h"

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Scene;
class SceneObject;
} // namespace engine

namespace engine::content {

using Json = nlohmann::json;

struct Problem {
    std::string pointer;
    std::string message;
};
using Problems = std::vector<Problem>;

/// Objects nested deeper than this are refused (the scene walks trees recursively).
inline constexpr int kMaxDepth = 128;

/// A short text for "got X": a string or number as written, "an array", "an object".
std::string Describe(const Json& value);
/// `key` escaped for a JSON pointer ("~" -> "~0", "/" -> "~1").
std::string EscapePointer(std::string_view key);
/// `text` in double quotes with JSON escapes.
std::string Quote(std::string_view text);
/// The closest of `names` to `name` when it is close enough to be a likely typo, else "".
std::string Suggest(std::string_view name, const std::vector<std::string>& names);

/// A float as the JSON number with the fewest digits that reads back to it.
Json FloatJson(float value);
/// Euler degrees [x, y, z] of the content schema: yaw about y, then pitch about
/// x, then roll about z (q = yaw * pitch * roll).
glm::quat RotationFromDegrees(glm::vec3 degrees);
glm::vec3 DegreesFromRotation(glm::quat rotation);

bool IsReference(FieldKind kind);
/// Template names are letters, digits, "_" and "-" (they are file names).
bool IsTemplateName(std::string_view name);
/// "a number", "a list of vectors", "a Health component reference" (for messages).
std::string KindPhrase(const FieldType& type, const Registry* registry);

/// Reads a number, vector, colour... (not a reference, not a list). On failure
/// adds problems at `pointer` and returns false.
bool ReadPlain(const Json& value, FieldKind kind, const std::string& pointer, Problems& problems, FieldValue& out);

/// Finds the object a reference text names. The loader and the inspector look
/// at different trees; the walking rules are the same.
struct PathContext {
    /// Searched first for the first name of "/A/B" (the file's own top-level objects).
    std::vector<SceneObject*> roots;
    /// Searched next: the top-level objects of the scene file whose loading
    /// asked for this template (empty for a scene file or a template loaded on
    /// its own), so that a level cloned into the battle can name the battle's
    /// screens.
    std::vector<SceneObject*> sceneRoots;
    /// When set, its attached roots are searched next.
    const Scene* scene = nullptr;
    /// `template:NAME`: the template root, or nullptr with a message.
    std::function<SceneObject*(std::string_view name, std::string& message)> findTemplate;
};

/// The object named by `text` ("/A/B", "./C", "../D", "template:NAME[/C]"),
/// seen from `holder`. On failure returns nullptr and sets `message`.
SceneObject* FindObject(std::string_view text, const SceneObject* holder, const PathContext& context, std::string& message);

/// Reads a reference (not a list): null, or a path to an object, whose
/// transform or component of the field's type is taken.
bool ReadReference(const Json& value, const FieldType& type, const Registry& registry, const SceneObject* holder,
                   const PathContext& context, const std::string& pointer, Problems& problems, FieldValue& out);

/// Reads any field value; references need `context`.
bool ReadField(const Json& value, const FieldType& type, const Registry& registry, const SceneObject* holder,
               const PathContext& context, const std::string& pointer, Problems& problems, FieldValue& out);

/// The reference text of an object for dumps: its path, or template:NAME[/..]
/// for objects of stored templates when `templateName` knows their root.
std::string ReferenceText(const SceneObject& object, const std::function<std::string(const SceneObject&)>& templateName);

} // namespace engine::content
