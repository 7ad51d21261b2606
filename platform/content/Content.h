#pragma once

#include "platform/scene/Handle.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// Scene and template files: `assets/scenes/*.json` and
/// `assets/templates/*.json`, one object-tree schema (see docs/content.md).
/// Loading runs in three passes over a file: every object and component is
/// made detached, then every reference is resolved (so references may point
/// forward), then, if the file had no problem, the roots are attached in
/// document order, which fires the components' events. A file with problems
/// leaves nothing behind: its objects are destroyed unattached, and every
/// problem of the file is reported, not only the first.

namespace engine {

class Component;
class Registry;
class Scene;
class SceneObject;

/// One problem of a content file.
struct ContentError {
    /// The file as shown to people: "assets/templates/enemy_runner.json".
    std::string file;
    /// JSON pointer of the value at fault ("/components/2/speed"); empty for
    /// the file as a whole and for invalid JSON, which has a line instead.
    std::string pointer;
    /// What is wrong, worded for the person editing the file.
    std::string message;
    /// For invalid JSON: 1-based line and column of the byte where parsing
    /// stopped; 0 otherwise.
    int line = 0;
    int column = 0;

    /// "FILE: POINTER: MESSAGE", "FILE: line L, column C: MESSAGE", or
    /// "FILE: MESSAGE" when there is neither.
    std::string ToString() const;
};

/// What a load gives back. On any error `roots` is empty and the objects that
/// were made are already marked for destruction.
struct LoadResult {
    /// The top-level objects of the file in document order (one for a template).
    std::vector<ObjectRef> roots;
    /// Every problem found: those of the file and of templates it loaded for
    /// the first time.
    std::vector<ContentError> errors;

    /// True when the file and everything it loaded had no problem.
    bool Ok() const { return errors.empty(); }
    /// The first root, or nullptr.
    SceneObject* Root() const;
};

/// What a content rule sees: one file's objects after its references were
/// resolved and before any event fired. Rules report through Error.
class ContentCheck {
public:
    /// The file as shown in errors.
    const std::string& File() const { return file_; }
    /// True for a stored template, false for a scene file.
    bool IsTemplate() const { return isTemplate_; }
    /// The file's top-level objects, detached, in document order.
    const std::vector<SceneObject*>& Roots() const { return roots_; }
    /// The JSON pointer an object or component of this file was read from
    /// ("/objects/0/children/2"), or "" when it is not from this file.
    std::string PointerOf(const SceneObject& object) const;
    std::string PointerOf(const Component& component) const;
    /// Reports a problem at an object, a component or a JSON pointer of the file.
    void Error(const SceneObject& object, std::string message);
    void Error(const Component& component, std::string message);
    void Error(std::string pointer, std::string message);

private:
    friend class ContentLoader;
    ContentCheck(std::string file, bool isTemplate, std::vector<SceneObject*> roots,
                 const std::unordered_map<const void*, std::string>& pointers, std::vector<ContentError>& errors);

    std::string file_;
    bool isTemplate_;
    std::vector<SceneObject*> roots_;
    const std::unordered_map<const void*, std::string>* pointers_;
    std::vector<ContentError>* errors_;
};

/// A check run over every file that loaded without errors, before its events
/// fire: the place for contracts the components rely on (tags, children,
/// animation parameters) that the schema alone cannot see.
using ContentRule = std::function<void(ContentCheck&)>;

/// The rule that runs the checks component types added in their Describe
/// (TypeBuilder::Check): for every object of the file in document order,
/// parents before children, every component's checks in component order.
void ComponentChecks(ContentCheck& check);

/// How a scene file is loaded.
struct LoadOptions {
    /// Attach the roots to the running scene, firing their events. When false
    /// they stay detached: the caller attaches them (Scene::Attach) or destroys
    /// them. Validation loads this way so that no component event runs.
    bool attach = true;
};

/// Loads scene and template files into one scene, using the component types of
/// the scene's registry. Stored templates are loaded once, on first use, into
/// detached subtrees that stay detached for good (clone them to use them); the
/// loader keeps them for its lifetime.
class ContentLoader {
public:
    /// `assetsDir` holds scenes/ and templates/. Errors name files by the last
    /// part of assetsDir and the path below it ("assets/scenes/main.json").
    ContentLoader(Scene& scene, std::filesystem::path assetsDir);
    ContentLoader(const ContentLoader&) = delete;
    ContentLoader& operator=(const ContentLoader&) = delete;
    /// Leaves the stored templates to the scene, which frees them with itself.
    ~ContentLoader();

    /// Loads `assets/scenes/NAME.json`, or a file path when the argument
    /// contains a slash or ends in ".json".
    LoadResult LoadScene(std::string_view nameOrPath, LoadOptions options = {});
    /// Loads scene text held in memory; `file` names it in errors.
    LoadResult LoadSceneText(std::string_view text, std::string file, LoadOptions options = {});

    /// Loads the stored template NAME (once; later calls give the cached root,
    /// or the errors it had). Its root is result.roots[0].
    LoadResult LoadTemplate(std::string_view name);
    /// The stored template NAME, loading it on first use; nullptr when it does
    /// not load (LoadTemplate tells why).
    SceneObject* Template(std::string_view name);
    /// Uses `text` as the template NAME instead of its file. Must be called
    /// before the template is first loaded.
    void ProvideTemplate(std::string name, std::string text);
    /// The name of a stored template whose root is `object`, or "" when it is none.
    std::string TemplateNameOf(const SceneObject& object) const;

    /// Adds a rule run over every file that loads without errors.
    void AddRule(ContentRule rule);

    /// The scene everything is loaded into.
    Scene& GetScene() const { return *scene_; }
    /// The folder that holds scenes/ and templates/.
    const std::filesystem::path& AssetsDir() const { return assetsDir_; }
    /// How errors name a file of the assets folder.
    std::string DisplayName(const std::filesystem::path& file) const;

private:
    struct TemplateEntry;
    class Document;

    LoadResult LoadText(std::string_view text, std::string file, bool isTemplate, LoadOptions options);
    /// Template lookup for `template:NAME` references: the root, or nullptr
    /// with a message for the referencing file.
    SceneObject* ResolveTemplate(std::string_view name, std::vector<ContentError>& errors, std::string& message);
    TemplateEntry& EnsureTemplate(const std::string& name, std::vector<ContentError>& errors);

    Scene* scene_;
    std::filesystem::path assetsDir_;
    std::string displayRoot_;
    std::vector<ContentRule> rules_;
    std::unordered_map<std::string, std::string> providedTemplates_;
    std::unordered_map<std::string, std::unique_ptr<TemplateEntry>> templates_;
    std::unordered_map<ObjectId, std::string> templateNames_;
    std::vector<std::string> loading_;
    /// The top-level objects of the scene file whose references are being
    /// resolved, searched by the templates it loads meanwhile.
    std::vector<SceneObject*> sceneRoots_;
};

/// Validates every `scenes/*.json` and `templates/*.json` under `assetsDir`
/// with the component types of `registry` and the given rules, without firing
/// any component event. Prints one line per problem to `out` and returns the
/// number of problems (0: all content is sound).
int CheckContent(Registry& registry, const std::filesystem::path& assetsDir, std::ostream& out,
                 const std::vector<ContentRule>& rules = {});

} // namespace engine
