#pragma once

#include "platform/scene/Registry.h"

#include <string>
#include <string_view>

/// Field values to and from text, for the automation inspector (`dump`) and
/// the `set` / `expect` commands. The notation is the content files' own, so
/// what DumpObject prints loads back as the same object.

namespace engine {

class ContentLoader;
class Scene;
class SceneObject;

/// A value in content notation, as compact JSON text: numbers, strings,
/// [x, y, z], [r, g, b, a], arrays for lists, a path (or template:NAME) for a
/// live reference, null for none or for one whose target is gone. Floats use
/// the fewest digits that read back exactly. With `loader`, objects of stored
/// templates are written as template:NAME[/Child...]. References into the tree
/// of `from` (its top object and everything below) are always written as paths.
std::string FieldValueText(const FieldValue& value, const ContentLoader* loader = nullptr,
                           const SceneObject* from = nullptr);

/// The object and its subtree in the content schema, as JSON text: name, tag,
/// active, transform (rotation in Euler degrees), every component with its
/// enabled flag and every registered field, children. `indent` spaces per
/// level; -1 writes it on one line.
std::string DumpObject(const SceneObject& object, const ContentLoader* loader = nullptr, int indent = -1);

/// A value read for a field, or why it could not be.
struct ParsedField {
    FieldValue value;
    /// Empty on success; otherwise the problem, as the loader words it.
    std::string error;
    bool Ok() const { return error.empty(); }
};

/// Reads a value for a field of `type` from automation text, with the
/// loader's rules: JSON ("3.5", "[1, 2, 3]", "null"), or the text itself as a
/// string when it is not JSON or the field is a string ("Hello",
/// "/Battle/HUD/Bar"). References resolve in the running scene: "/A/B" from
/// its roots, "./C" and "../D" from `holder`, template:NAME through `loader`
/// (refused without one).
ParsedField ParseFieldValue(std::string_view text, const FieldType& type, Scene& scene,
                            const SceneObject* holder = nullptr, ContentLoader* loader = nullptr);

} // namespace engine
