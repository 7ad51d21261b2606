/*
 * Turns JSON text into detached object trees and hands back either their roots or a list of
 * errors. Scenes and templates both end in LoadText, which parses with Reader, lets a Document
 * make the objects and resolve their references, runs the rules and then attaches or destroys the
 * roots. A reference to a template re-enters this path through ResolveTemplate and EnsureTemplate
 * while the outer file is still loading. The loader's `loading_` stack, `templates_` cache and
 * `sceneRoots_` list are the state those nested loads share.
 */
#include "platform/content/Content.h"

#include "platform/content/Values.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace engine {

using content::Json;
using content::Quote;

namespace {

/// Deeper chains of templates that load templates are refused.
constexpr size_t kMaxTemplateNesting = 32;

// Serves as the list of accepted keys, as the source of suggestions and as text in the error
// message. A new key needs an entry here as well as code in ReadObject, or files that use it are
// refused.
const std::vector<std::string> kObjectKeys = {"name", "tag", "active", "transform", "components", "children"};
// ReadTransform treats a listed key that is neither position nor rotation as the scale, so a key
// added here needs its own branch there.
const std::vector<std::string> kTransformKeys = {"position", "rotation", "scale"};

// Builds the document through the JSON library's public SAX interface, and
// also finds what its own parser lets through silently (a key given twice;
// the last one wins there and here) and where parsing stopped for every kind
// of failure (a number too large throws without a position).
class Reader final : public nlohmann::json_sax<Json> {
public:
    // Values are written straight into `root` as they are parsed, so it must outlive the reader.
    explicit Reader(Json& root) : root_(&root) {}

    // In this and the other value callbacks, Value counts the element for error pointers and Place
    // stores it. Returning true tells the parser to go on.
    bool null() override { return Value() && Place(Json(nullptr)); }
    bool boolean(bool v) override { return Value() && Place(Json(v)); }
    bool number_integer(number_integer_t v) override { return Value() && Place(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Value() && Place(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return Value() && Place(Json(v)); }
    bool string(string_t& v) override { return Value() && Place(Json(std::move(v))); }
    bool binary(binary_t& v) override { return Value() && Place(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override
    {
        // Open pushes onto `levels_` and Push onto `open_`; the two stacks describe the same
        // containers and must grow and shrink together.
        Open(true);
        return Push(Json::object());
    }
    bool end_object() override
    {
        // `member_` may still point into the closed object. That does no harm: in an enclosing
        // object the next value is preceded by a key, which sets it again, and in an array Put
        // does not use it.
        levels_.pop_back();
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        Open(false);
        return Push(Json::array());
    }
    bool end_array() override
    {
        levels_.pop_back();
        open_.pop_back();
        return true;
    }
    bool key(string_t& k) override
    {
        Level& level = levels_.back();
        if (!level.keys.insert(k).second) {
            // The pointer names the object that holds the key, not the key itself: a second "name"
            // at the top level is reported with an empty pointer.
            duplicates.push_back({Pointer(), "key " + Quote(k) + " is given twice"});
        }
        level.key = k;
        // operator[] creates the member, or finds the earlier one when the key is repeated, so the
        // value that follows overwrites it and the last one wins.
        member_ = &(*open_.back())[k];
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const Json::exception& e) override
    {
        // LoadText reads this flag and not the result of sax_parse. Returning false ends the
        // parse, so there is at most one syntax error per file.
        failed = true;
        errorByte = position;
        errorText = e.what();
        return false;
    }

    bool failed = false;
    size_t errorByte = 0;
    std::string errorText;
    content::Problems duplicates;

private:
    // What is known of one open container: enough to spell the pointer of the child being read and
    // to notice a repeated key.
    struct Level {
        bool object = false;
        /// Arrays: the index of the next value. Objects: the current key.
        size_t nextIndex = 0;
        std::string key;
        std::unordered_set<std::string> keys;
    };

    /// The pointer of the innermost open container. Built only for errors:
    /// most files have none.
    std::string Pointer() const
    {
        std::string pointer;
        // Stops before the last level, because a container's own segment is stored in its parent.
        // Value has already counted the open element, hence the minus one. For a key repeated in
        // the second entry of "objects", the levels are the root with key "objects", the array
        // with nextIndex 2 and the entry itself, which gives "/objects/1".
        for (size_t i = 0; i + 1 < levels_.size(); ++i) {
            const Level& parent = levels_[i];
            pointer += '/';
            pointer += parent.object ? content::EscapePointer(parent.key) : std::to_string(parent.nextIndex - 1);
        }
        return pointer;
    }
    bool Value()
    {
        // Elements are counted in arrays; in an object the current key identifies the value, and
        // the root has no parent to count in.
        if (!levels_.empty() && !levels_.back().object) {
            ++levels_.back().nextIndex;
        }
        return true;
    }
    void Open(bool object)
    {
        // Must come before the new level is pushed: the container is an element of its parent, and
        // afterwards back() would be the container itself.
        Value();
        Level level;
        level.object = object;
        levels_.push_back(std::move(level));
    }
    /// Puts a value where the document is: the root, the end of the open
    /// array, or the member of the open object whose key came last. A value's
    /// place stays put while it is open: its container grows only after it closed.
    Json* Put(Json value)
    {
        // No open container means this value is the whole document.
        if (open_.empty()) {
            *root_ = std::move(value);
            return root_;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool Place(Json value)
    {
        Put(std::move(value));
        return true;
    }
    bool Push(Json container)
    {
        // Keeps the address of the stored container, not of the argument, which has been moved
        // from. Later values are added through this pointer.
        open_.push_back(Put(std::move(container)));
        return true;
    }

    Json* root_;
    /// The open containers, outermost first.
    std::vector<Json*> open_;
    /// In the open object: the member of the last key.
    Json* member_ = nullptr;
    std::vector<Level> levels_;
};

/// nlohmann's text without its "[json.exception...] parse error at line L, column C: " prefix.
std::string ParseReason(std::string text)
{
    if (text.starts_with("[json.exception.")) {
        size_t close = text.find("] ");
        if (close != std::string::npos) {
            text.erase(0, close + 2);
        }
    }
    if (text.starts_with("parse error")) {
        size_t column = text.find("column ");
        size_t colon = text.find(": ", column == std::string::npos ? 0 : column);
        if (colon != std::string::npos) {
            text.erase(0, colon + 2);
        }
    }
    return text;
}

void LineAndColumn(std::string_view text, size_t byte, int& line, int& column)
{
    // `byte` is 1-based: the last byte the parser read.
    size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
    line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    column = static_cast<int>((byte == 0 ? 1 : byte) - lineStart);
}

// Returns true with the bytes in `text`, or false with a short reason in `problem`, which the
// callers put into an error that names the file.
bool ReadFile(const std::filesystem::path& path, std::string& text, std::string& problem)
{
    std::error_code ec;
    // With an error code the call does not throw; a path whose status cannot be determined also
    // ends here as "no such file".
    if (!std::filesystem::exists(path, ec)) {
        problem = "no such file";
        return false;
    }
    // Checked before opening, since on some platforms a directory opens as a stream without an
    // error.
    if (std::filesystem::is_directory(path, ec)) {
        problem = "is a directory, not a file";
        return false;
    }
    // Binary mode keeps line ends as they are in the file, so the parser's byte positions match
    // it.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot be read";
        return false;
    }
    std::ostringstream buffer;
    // An empty file yields empty text, which the parser then reports as invalid JSON.
    buffer << in.rdbuf();
    text = std::move(buffer).str();
    return true;
}

// Leaves the message as it is when Suggest finds no name close enough to offer.
std::string WithSuggestion(std::string message, std::string_view name, const std::vector<std::string>& names)
{
    std::string best = content::Suggest(name, names);
    if (!best.empty()) {
        message += "; did you mean " + Quote(best) + "?";
    }
    return message;
}

std::string Join(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names) {
        out += (out.empty() ? "" : ", ") + n;
    }
    return out;
}

} // namespace

// ---- errors and results ---------------------------------------------------------

std::string ContentError::ToString() const
{
    if (line > 0) {
        return file + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
    }
    if (!pointer.empty()) {
        return file + ": " + pointer + ": " + message;
    }
    return file + ": " + message;
}

SceneObject* LoadResult::Root() const { return roots.empty() ? nullptr : roots.front().Get(); }

// Stores the addresses of the pointer map and the error list, which belong to the running LoadText
// call. A rule must not keep the check after it returns.
ContentCheck::ContentCheck(std::string file, bool isTemplate, std::vector<SceneObject*> roots,
                           const std::unordered_map<const void*, std::string>& pointers, std::vector<ContentError>& errors)
    : file_(std::move(file)), isTemplate_(isTemplate), roots_(std::move(roots)), pointers_(&pointers), errors_(&errors)
{
}

std::string ContentCheck::PointerOf(const SceneObject& object) const
{
    // An object that was not read from this file has no entry. An Error on it then has an empty
    // pointer and reads as a problem of the file as a whole.
    auto it = pointers_->find(&object);
    return it == pointers_->end() ? std::string() : it->second;
}

std::string ContentCheck::PointerOf(const Component& component) const
{
    // Looked up by its address as a Component, the same form under which ReadComponent stored it.
    auto it = pointers_->find(&component);
    return it == pointers_->end() ? std::string() : it->second;
}

void ContentCheck::Error(const SceneObject& object, std::string message) { Error(PointerOf(object), std::move(message)); }

void ContentCheck::Error(const Component& component, std::string message)
{
    Error(PointerOf(component), std::move(message));
}

void ContentCheck::Error(std::string pointer, std::string message)
{
    // Goes straight to the result's list and not through the Document, so its error count does not
    // change; LoadText compares the size of the list to notice it.
    errors_->push_back({file_, std::move(pointer), std::move(message)});
}

namespace {

// Runs the checks of this object's components, then calls itself for the children, which gives
// parents before children. A component without type information has no checks and is skipped.
void CheckComponentsOf(const SceneObject& object, ContentCheck& check)
{
    for (const auto& component : object.Components()) {
        if (const TypeInfo* type = component->Type()) {
            for (const ComponentCheck& rule : type->checks) {
                rule(*component, check);
            }
        }
    }
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            CheckComponentsOf(*child, check);
        }
    }
}

} // namespace

// Has the form of a ContentRule and takes effect once it is passed to AddRule; the loader's
// constructor adds no rule.
void ComponentChecks(ContentCheck& check)
{
    for (const SceneObject* root : check.Roots()) {
        if (root != nullptr) {
            CheckComponentsOf(*root, check);
        }
    }
}

// ---- one file -------------------------------------------------------------------

struct ContentLoader::TemplateEntry {
    // Stays unset when the load failed; EnsureTemplate fills it from the first root of a load that
    // succeeded.
    ObjectRef root;
    std::string file;
    /// Every error of its first load, those of templates it loaded included.
    std::vector<ContentError> errors;
    // The text could not be read: no such file, a directory or an unreadable file. ResolveTemplate
    // then gives the reason at the reference that asked for the template.
    bool missing = false;
};

/// The objects of one file while it loads: made in the first pass, their
/// references resolved in the second.
class ContentLoader::Document {
public:
    // `errors` is the list of the LoadText result. Templates loaded during the second pass add
    // their own errors to it too.
    Document(ContentLoader& loader, std::string file, std::vector<ContentError>& errors)
        : loader_(loader), scene_(*loader.scene_), registry_(scene_.GetRegistry()), file_(std::move(file)), errors_(errors)
    {
    }

    void ReadScene(const Json& root)
    {
        if (!root.is_object()) {
            Error("", "expected a scene {\"objects\": [...]}, got " + content::Describe(root));
            return;
        }
        for (const auto& [key, value] : root.items()) {
            if (key != "objects") {
                // An unknown key fails the file but does not stop the reading, so problems inside
                // "objects" are reported in the same run.
                Error("/" + content::EscapePointer(key), "unknown key " + Quote(key) + "; a scene file has only \"objects\"");
            }
        }
        auto objects = root.find("objects");
        if (objects == root.end()) {
            Error("", "missing \"objects\": the array of the scene's top-level objects");
            return;
        }
        if (!objects->is_array()) {
            Error("/objects", "expected an array of objects, got " + content::Describe(*objects));
            return;
        }
        for (size_t i = 0; i < objects->size(); ++i) {
            // Null means the entry was not a JSON object. An object with other problems is still
            // returned and becomes a root, so that LoadText can destroy it.
            if (SceneObject* o = ReadObject((*objects)[i], "/objects/" + std::to_string(i), nullptr, 1)) {
                roots.push_back(o);
            }
        }
    }

    void ReadTemplate(const Json& root)
    {
        // The whole document is one object, so its pointer is empty and the first component is at
        // "/components/0". The flag makes ResolveReferences borrow the scene's roots instead of
        // lending its own.
        isTemplate_ = true;
        if (SceneObject* o = ReadObject(root, "", nullptr, 1)) {
            roots.push_back(o);
        }
    }

    void ResolveReferences()
    {
        content::PathContext context;
        context.roots = roots;
        context.scene = &scene_;
        // A scene file lends its objects to the templates it loads; those load
        // while its references resolve, so they can name its screens.
        std::vector<SceneObject*> lent = roots;
        if (isTemplate_) {
            // Empty when the template is loaded outside the reference pass of a scene, for example
            // by a direct LoadTemplate call.
            context.sceneRoots = loader_.sceneRoots_;
        } else {
            // After the swap `lent` holds the previous list, which the second swap puts back. This
            // keeps an outer scene's roots intact if another scene is loaded in between.
            std::swap(loader_.sceneRoots_, lent);
        }
        context.findTemplate = [this](std::string_view name, std::string& message) {
            // Passing `errors_` lets the errors of a template's first load appear in this file's
            // result, next to the message about the reference itself.
            return loader_.ResolveTemplate(name, errors_, message);
        };
        // Runs after the objects of the file exist, so a reference may point forward. One that
        // fails does not stop the others from being checked.
        for (const Pending& p : pending_) {
            content::Problems problems;
            FieldValue value;
            if (content::ReadField(*p.value, p.field->type, registry_, p.holder, context, p.pointer, problems, value)) {
                Set(*p.component, *p.field, value, p.pointer);
            }
            Report(problems);
        }
        if (!isTemplate_) {
            std::swap(loader_.sceneRoots_, lent);
        }
    }

    void Error(std::string pointer, std::string message)
    {
        errors_.push_back({file_, std::move(pointer), std::move(message)});
        ++errorCount_;
    }
    void Report(const content::Problems& problems)
    {
        for (const content::Problem& p : problems) {
            Error(p.pointer, p.message);
        }
    }
    size_t ErrorCount() const { return errorCount_; }

    std::vector<SceneObject*> roots;
    std::unordered_map<const void*, std::string> pointers;

private:
    bool isTemplate_ = false;
    // A reference field put off until the second pass. `value` points into the Json that LoadText
    // owns, so that document must stay alive and unchanged until ResolveReferences is done.
    struct Pending {
        Component* component;
        const FieldInfo* field;
        const Json* value;
        std::string pointer;
        SceneObject* holder;
    };

    // Returns null just when `j` is not a JSON object. Other problems are reported and reading
    // goes on, so that one run finds as many as possible. Roots have depth 1 and each level of
    // children adds one.
    SceneObject* ReadObject(const Json& j, const std::string& pointer, SceneObject* parent, int depth)
    {
        if (!j.is_object()) {
            Error(pointer, "expected an object {\"name\": ...}, got " + content::Describe(j));
            return nullptr;
        }
        for (const auto& [key, value] : j.items()) {
            if (std::find(kObjectKeys.begin(), kObjectKeys.end(), key) == kObjectKeys.end()) {
                Error(pointer + "/" + content::EscapePointer(key),
                      WithSuggestion("unknown key " + Quote(key) + " (an object has " + Join(kObjectKeys) + ")", key, kObjectKeys));
            }
        }
        std::string name;
        auto nameIt = j.find("name");
        if (nameIt == j.end()) {
            Error(pointer, "missing \"name\"");
        } else if (!nameIt->is_string()) {
            Error(pointer + "/name", "expected a string, got " + content::Describe(*nameIt));
        } else {
            name = nameIt->get<std::string>();
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
                Error(pointer + "/name", "invalid name " + Quote(name) +
                                             ": a name is not empty, has no \"/\" and is not \".\" or \"..\"");
            }
        }
        // Made even when the name was missing or invalid, so that the tag, components and children
        // below are still checked. The error already counted makes LoadText destroy it.
        SceneObject& object = scene_.CreateDetached(std::move(name), parent);
        // Lets rules turn an object back into its place in the file through
        // ContentCheck::PointerOf.
        pointers[&object] = pointer;

        if (auto tag = j.find("tag"); tag != j.end()) {
            if (tag->is_string()) {
                object.SetTag(tag->get<std::string>());
            } else {
                Error(pointer + "/tag", "expected a string, got " + content::Describe(*tag));
            }
        }
        if (auto active = j.find("active"); active != j.end()) {
            if (active->is_boolean()) {
                object.SetActive(active->get<bool>());
            } else {
                Error(pointer + "/active", "expected true or false, got " + content::Describe(*active));
            }
        }
        if (auto transform = j.find("transform"); transform != j.end()) {
            ReadTransform(*transform, pointer + "/transform", object);
        }
        if (auto components = j.find("components"); components != j.end()) {
            if (!components->is_array()) {
                Error(pointer + "/components", "expected an array of components, got " + content::Describe(*components));
            } else {
                for (size_t i = 0; i < components->size(); ++i) {
                    ReadComponent((*components)[i], pointer + "/components/" + std::to_string(i), object);
                }
            }
        }
        if (auto children = j.find("children"); children != j.end()) {
            if (!children->is_array()) {
                Error(pointer + "/children", "expected an array of objects, got " + content::Describe(*children));
            } else if (!children->empty() && depth >= content::kMaxDepth) {
                // An object at depth kMaxDepth may have an empty "children" array but not a filled
                // one. This also bounds the recursion.
                Error(pointer + "/children",
                      "objects are nested more than " + std::to_string(content::kMaxDepth) + " levels deep");
            } else {
                for (size_t i = 0; i < children->size(); ++i) {
                    // The result is not needed: the child was given its parent when it was
                    // created, and its problems are already reported.
                    ReadObject((*children)[i], pointer + "/children/" + std::to_string(i), &object, depth + 1);
                }
            }
        }
        return &object;
    }

    void ReadTransform(const Json& j, const std::string& pointer, SceneObject& object)
    {
        if (!j.is_object()) {
            Error(pointer, "expected {\"position\": [x, y, z], \"rotation\": [x, y, z], \"scale\": [x, y, z]}, got " +
                               content::Describe(j));
            return;
        }
        // Changed in place: a key that the file leaves out keeps the value the new object came
        // with.
        Transform& t = object.GetTransform();
        for (const auto& [key, value] : j.items()) {
            std::string at = pointer + "/" + content::EscapePointer(key);
            FieldValue v;
            content::Problems problems;
            if (std::find(kTransformKeys.begin(), kTransformKeys.end(), key) == kTransformKeys.end()) {
                Error(at, WithSuggestion("unknown key " + Quote(key) + " (a transform has position, rotation, scale)", key,
                                         kTransformKeys));
            } else if (content::ReadPlain(value, FieldKind::Vec3, at, problems, v)) {
                // ReadPlain succeeded for a Vec3, so the value holds one and the pointer is not
                // null.
                glm::vec3 vec = *v.As<glm::vec3>();
                if (key == "position") {
                    t.SetLocalPosition(vec);
                } else if (key == "rotation") {
                    // Files give rotation as three angles in degrees, which are converted to the
                    // form the transform stores.
                    t.SetLocalRotation(content::RotationFromDegrees(vec));
                } else {
                    t.SetLocalScale(vec);
                }
            }
            Report(problems);
        }
    }

    // Without a known type there are no fields to compare with, so a missing, non-string or
    // unknown "type" ends the reading of this component. The object and its other components are
    // still read.
    void ReadComponent(const Json& j, const std::string& pointer, SceneObject& object)
    {
        if (!j.is_object()) {
            Error(pointer, "expected a component {\"type\": \"NAME\", ...}, got " + content::Describe(j));
            return;
        }
        auto typeIt = j.find("type");
        if (typeIt == j.end()) {
            Error(pointer, "missing \"type\": the name of the component type");
            return;
        }
        if (!typeIt->is_string()) {
            Error(pointer + "/type", "expected a string, got " + content::Describe(*typeIt));
            return;
        }
        const std::string& typeName = typeIt->get_ref<const std::string&>();
        const TypeInfo* type = registry_.Find(typeName);
        if (type == nullptr) {
            std::vector<std::string> names;
            // Gathered on failure to offer the closest registered name.
            for (const auto& t : registry_.Types()) {
                names.push_back(t->name);
            }
            Error(pointer + "/type", WithSuggestion("unknown component type " + Quote(typeName), typeName, names));
            return;
        }
        Component& component = object.AddComponent(type->create(), *type);
        // This map and `pending_` both keep the component's address, so it must stay where it is
        // until the load ends.
        pointers[&component] = pointer;
        std::vector<std::string> fieldNames;
        for (const FieldInfo& f : type->fields) {
            fieldNames.push_back(f.name);
        }
        for (const auto& [key, value] : j.items()) {
            std::string at = pointer + "/" + content::EscapePointer(key);
            if (key == "type") {
                continue;
            }
            // "type" and "enabled" are handled before the field lookup, so a component field with
            // either name could not be set from a file.
            if (key == "enabled") {
                if (value.is_boolean()) {
                    component.SetEnabled(value.get<bool>());
                } else {
                    Error(at, "expected true or false, got " + content::Describe(value));
                }
                continue;
            }
            const FieldInfo* field = type->Field(key);
            if (field == nullptr) {
                std::string message = "unknown field " + Quote(key) + " of " + type->name;
                std::string best = content::Suggest(key, fieldNames);
                if (!best.empty()) {
                    message += "; did you mean " + Quote(best) + "?";
                } else {
                    // The full list of fields is shown when no similar name was found to suggest.
                    message += fieldNames.empty() ? " (it has no fields)" : " (its fields: " + Join(fieldNames) + ")";
                }
                Error(at, std::move(message));
                continue;
            }
            if (content::IsReference(field->type.kind)) {
                // The target may come later in the file or be a template not loaded yet, so the
                // value is kept for ResolveReferences.
                pending_.push_back({&component, field, &value, at, &object});
                continue;
            }
            content::Problems problems;
            FieldValue v;
            // References were queued above, so the context passed here has no roots and no
            // template lookup.
            if (content::ReadField(value, field->type, registry_, &object, content::PathContext{}, at, problems, v)) {
                Set(component, *field, v, at);
            }
            Report(problems);
        }
    }

    // Used by both passes. The value has been read with the field's type by now, but the setter
    // can still refuse it, which counts as a problem of the file.
    void Set(Component& component, const FieldInfo& field, const FieldValue& value, const std::string& pointer)
    {
        if (!field.set(component, value)) {
            Error(pointer, "the value does not fit the field " + Quote(field.name));
        }
    }

    ContentLoader& loader_;
    Scene& scene_;
    Registry& registry_;
    std::string file_;
    std::vector<ContentError>& errors_;
    // This file's own problems. The size of `errors_` would not do, since templates loaded in
    // between add theirs to the same list.
    size_t errorCount_ = 0;
    std::vector<Pending> pending_;
};

// ---- the loader -----------------------------------------------------------------

ContentLoader::ContentLoader(Scene& scene, std::filesystem::path assetsDir)
    : scene_(&scene), assetsDir_(std::move(assetsDir))
{
    // The last folder name becomes the prefix in errors: both "game/assets" and "game/assets/"
    // give "assets". The second has an empty filename after its slash, so its parent path is
    // asked. For "/" both steps give nothing, and the path itself is used.
    std::filesystem::path normal = assetsDir_.lexically_normal();
    displayRoot_ = normal.filename().string();
    if (displayRoot_.empty()) {
        displayRoot_ = normal.parent_path().filename().string();
    }
    if (displayRoot_.empty()) {
        displayRoot_ = normal.generic_string();
    }
}

// Defined here because `templates_` holds unique_ptrs to TemplateEntry, which is an incomplete
// type in the header.
ContentLoader::~ContentLoader() = default;

// Works on the text of the paths without touching the disk. With the assets folder "game/assets",
// "game/assets/scenes/main.json" becomes "assets/scenes/main.json", while "game/other.json" is
// relative to it as "../other.json" and is therefore shown as given.
std::string ContentLoader::DisplayName(const std::filesystem::path& file) const
{
    std::filesystem::path relative = file.lexically_normal().lexically_relative(assetsDir_.lexically_normal());
    if (!relative.empty() && *relative.begin() != "..") {
        return displayRoot_ + "/" + relative.generic_string();
    }
    return file.generic_string();
}

void ContentLoader::AddRule(ContentRule rule) { rules_.push_back(std::move(rule)); }

// A second text for the same name replaces the first. EnsureTemplate looks in its cache before
// this map, so a text given after the first load is not used.
void ContentLoader::ProvideTemplate(std::string name, std::string text) { providedTemplates_[std::move(name)] = std::move(text); }

std::string ContentLoader::TemplateNameOf(const SceneObject& object) const
{
    auto it = templateNames_.find(object.Id());
    // The scene is compared as well, so an object of another scene that has the same id gets no
    // name.
    return it == templateNames_.end() || &object.GetScene() != scene_ ? std::string() : it->second;
}

LoadResult ContentLoader::LoadScene(std::string_view nameOrPath, LoadOptions options)
{
    // "main" means scenes/main.json in the assets folder, but "main.json" counts as a path and is
    // relative to the working directory. A bare name must pass IsTemplateName; a path is not
    // checked that way.
    bool isPath = nameOrPath.find('/') != std::string_view::npos || nameOrPath.find('\\') != std::string_view::npos ||
                  nameOrPath.ends_with(".json");
    std::filesystem::path file = isPath ? std::filesystem::path(nameOrPath)
                                        : assetsDir_ / "scenes" / (std::string(nameOrPath) + ".json");
    std::string display = DisplayName(file);
    LoadResult result;
    if (!isPath && !content::IsTemplateName(nameOrPath)) {
        result.errors.push_back({display, "", "invalid scene name " + Quote(nameOrPath) + ": use letters, digits, \"_\" and \"-\""});
        return result;
    }
    std::string text;
    std::string problem;
    if (!ReadFile(file, text, problem)) {
        result.errors.push_back({display, "", problem});
        return result;
    }
    return LoadText(text, display, false, options);
}

LoadResult ContentLoader::LoadSceneText(std::string_view text, std::string file, LoadOptions options)
{
    return LoadText(text, std::move(file), false, options);
}

LoadResult ContentLoader::LoadTemplate(std::string_view name)
{
    LoadResult result;
    std::string key(name);
    if (!content::IsTemplateName(key)) {
        result.errors.push_back({DisplayName(assetsDir_ / "templates" / (key + ".json")), "",
                                 "invalid template name " + Quote(key) + ": use letters, digits, \"_\" and \"-\""});
        return result;
    }
    // Must come before EnsureTemplate: a template enters the cache after its load is finished, so
    // a call made during that load, from a rule for example, would start it again.
    if (std::find(loading_.begin(), loading_.end(), key) != loading_.end()) {
        result.errors.push_back({DisplayName(assetsDir_ / "templates" / (key + ".json")), "",
                                 "template " + Quote(key) + " is still loading (it includes itself)"});
        return result;
    }
    // EnsureTemplate appends the errors of a first load here, and they are ignored because the
    // entry holds the same ones. On a cached entry it stays empty.
    std::vector<ContentError> scratch;
    TemplateEntry& entry = EnsureTemplate(key, scratch);
    result.errors = entry.errors;
    if (result.errors.empty()) {
        if (entry.root.IsLive()) {
            result.roots.push_back(entry.root);
        } else {
            // The entry stays in the cache without an error of its own, so later calls report this
            // again and do not load the template a second time.
            result.errors.push_back({entry.file, "", "the template's objects were destroyed"});
        }
    }
    return result;
}

SceneObject* ContentLoader::Template(std::string_view name) { return LoadTemplate(name).Root(); }

ContentLoader::TemplateEntry& ContentLoader::EnsureTemplate(const std::string& name, std::vector<ContentError>& errors)
{
    // Failed templates are cached too. They are not parsed again, and their errors are not added
    // to `errors` a second time.
    if (auto it = templates_.find(name); it != templates_.end()) {
        return *it->second;
    }
    auto entry = std::make_unique<TemplateEntry>();
    std::filesystem::path path = assetsDir_ / "templates" / (name + ".json");
    entry->file = DisplayName(path);
    std::string text;
    bool have = false;
    // Provided text takes precedence over a file of the same name, and the disk is then not read.
    if (auto provided = providedTemplates_.find(name); provided != providedTemplates_.end()) {
        text = provided->second;
        have = true;
    } else {
        std::string problem;
        have = ReadFile(path, text, problem);
        if (!have) {
            entry->missing = true;
            entry->errors.push_back({entry->file, "", problem});
        }
    }
    if (have) {
        // `loading_` holds the templates still being loaded around this one. With 32 of them in
        // progress, the next one down the chain is refused.
        if (loading_.size() >= kMaxTemplateNesting) {
            entry->errors.push_back({entry->file, "",
                                     "templates that load templates are nested more than " +
                                         std::to_string(kMaxTemplateNesting) + " deep"});
        } else {
            // The name must be on the stack for the whole of LoadText, because ResolveTemplate
            // finds cycles by searching it.
            loading_.push_back(name);
            LoadResult loaded = LoadText(text, entry->file, true, LoadOptions{false});
            loading_.pop_back();
            entry->errors = std::move(loaded.errors);
            if (!loaded.roots.empty()) {
                entry->root = loaded.roots.front();
                templateNames_[entry->root.Id()] = name;
            }
        }
        // Skipped for a template that could not be read: the reference that asked for it carries
        // the reason, so the problem is not reported twice.
        errors.insert(errors.end(), entry->errors.begin(), entry->errors.end());
    }
    // Taken before the pointer moves into the map. The entry itself does not move, so the
    // reference stays valid when later loads add to the map.
    TemplateEntry& ref = *entry;
    templates_[name] = std::move(entry);
    return ref;
}

SceneObject* ContentLoader::ResolveTemplate(std::string_view name, std::vector<ContentError>& errors, std::string& message)
{
    std::string key(name);
    // Searched before the cache, since an unfinished template is not in it. If "a" refers to "b"
    // and "b" back to "a", the stack holds a and b, and the message ends in "a -> b -> a".
    // Templates further out that are not part of the circle are left out.
    auto cycle = std::find(loading_.begin(), loading_.end(), key);
    if (cycle != loading_.end()) {
        std::string chain;
        for (auto it = cycle; it != loading_.end(); ++it) {
            chain += *it + " -> ";
        }
        message = "template " + Quote(key) + " includes itself: " + chain + key;
        return nullptr;
    }
    TemplateEntry& entry = EnsureTemplate(key, errors);
    if (entry.missing) {
        // `missing` is set together with one error, so front() exists.
        message = "no template " + Quote(key) + ": " + entry.file + ": " + entry.errors.front().message;
        return nullptr;
    }
    if (!entry.errors.empty()) {
        message = "template " + Quote(key) + " did not load (see the errors of " + entry.file + ")";
        return nullptr;
    }
    SceneObject* root = entry.root.Get();
    if (root == nullptr) {
        message = "template " + Quote(key) + " was destroyed";
    }
    return root;
}

// The common path of scenes and templates. It calls itself indirectly when a reference asks for a
// template that is not loaded yet, so what belongs to one file is kept in local variables and not
// in the loader.
LoadResult ContentLoader::LoadText(std::string_view text, std::string file, bool isTemplate, LoadOptions options)
{
    LoadResult result;
    Json root;
    Reader reader(root);
    Json::sax_parse(text.begin(), text.end(), &reader);
    if (reader.failed) {
        // Without a parsed document there is nothing to build, so a syntax error is returned alone
        // and duplicate keys found before it are dropped.
        ContentError error{file, "", "invalid JSON: " + ParseReason(reader.errorText)};
        LineAndColumn(text, reader.errorByte, error.line, error.column);
        result.errors.push_back(std::move(error));
        return result;
    }

    // Declared after `root` and `result`, because it keeps pointers into the first and a reference
    // to the error list of the second.
    Document document(*this, file, result.errors);
    for (const content::Problem& p : reader.duplicates) {
        // Reported through the document so that it raises the count: a repeated key fails the file
        // even though a value was stored.
        document.Error(p.pointer, p.message);
    }
    if (isTemplate) {
        document.ReadTemplate(root);
    } else {
        document.ReadScene(root);
    }
    // Runs even if the first pass found problems, so that faulty references are reported together
    // with them.
    document.ResolveReferences();
    bool failed = document.ErrorCount() > 0;
    // Rules are skipped for a file that already failed, so they can rely on its fields and
    // references having been read.
    if (!failed && !rules_.empty()) {
        // The list may already hold entries, so growth is what shows that a rule reported
        // something. The remaining rules still run after one has.
        size_t before = result.errors.size();
        ContentCheck check(file, isTemplate, document.roots, document.pointers, result.errors);
        for (const ContentRule& rule : rules_) {
            rule(check);
        }
        failed = result.errors.size() != before;
    }
    if (failed) {
        // Nothing of a broken file stays: its objects were never attached and
        // leave at the end of the frame without an event.
        for (SceneObject* o : document.roots) {
            scene_->Destroy(*o);
        }
        return result;
    }
    for (SceneObject* o : document.roots) {
        // The roots are held as references before the first is attached, because the events fired
        // by Attach run component code that may destroy a later root. The loop below asks each
        // reference again and skips one that is gone.
        result.roots.emplace_back(o);
    }
    // Templates stay detached whatever the options say.
    if (!isTemplate && options.attach) {
        for (const ObjectRef& r : result.roots) {
            if (SceneObject* o = r.Get()) {
                scene_->Attach(*o);
            }
        }
    }
    return result;
}

} // namespace engine
