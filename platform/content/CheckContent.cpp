/*
 * Loads scenes/ and then templates/ through one ContentLoader into a scratch Scene, with nothing
 * attached, and collects the errors of each load in one list. The list is printed at the end
 * without repeats, and the number of printed lines is the return value. Sharing one loader
 * matters: a template that a scene has already loaded comes from the loader's cache in the second
 * loop.
 */
#include "platform/content/Content.h"

#include "platform/content/Values.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <ostream>
#include <set>
#include <tuple>

namespace engine {

namespace {

// Directory order is unspecified, so the paths are sorted to make the report the same on each run.
// A missing folder sets `ec` and gives an empty list, not an error.
std::vector<std::filesystem::path> JsonFiles(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json") {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int CheckContent(Registry& registry, const std::filesystem::path& assetsDir, std::ostream& out,
                 const std::vector<ContentRule>& rules)
{
    std::vector<ContentError> errors;
    std::error_code ec;
    if (!std::filesystem::is_directory(assetsDir, ec)) {
        errors.push_back({assetsDir.generic_string(), "", "no such folder: expected scenes/ and templates/ in it"});
    } else {
        Scene scene(registry);
        ContentLoader loader(scene, assetsDir);
        for (const ContentRule& rule : rules) {
            loader.AddRule(rule);
        }
        auto take = [&](const LoadResult& result) { errors.insert(errors.end(), result.errors.begin(), result.errors.end()); };
        // Scenes first: the templates they load are checked with the scene's
        // objects to name; the templates no scene uses are checked on their own.
        for (const auto& file : JsonFiles(assetsDir / "scenes")) {
            LoadResult result = loader.LoadScene(file.string(), LoadOptions{false});
            take(result);
            // A load with errors has no roots, so this loop then does nothing.
            for (const ObjectRef& root : result.roots) {
                scene.Destroy(root);
            }
        }
        for (const auto& file : JsonFiles(assetsDir / "templates")) {
            std::string name = file.stem().string();
            if (!content::IsTemplateName(name)) {
                // Reported here under the file's real name, because LoadTemplate takes a name and
                // not a path.
                errors.push_back({loader.DisplayName(file), "",
                                  "the file name is not a template name: use letters, digits, \"_\" and \"-\""});
                continue;
            }
            take(loader.LoadTemplate(name));
        }
    }

    // A template's errors come back with every file that loads it first;
    // report each problem once.
    std::set<std::tuple<std::string, std::string, std::string, int>> seen;
    int count = 0;
    for (const ContentError& e : errors) {
        // The column is not part of the key; two errors that differ in nothing else count as one.
        if (seen.emplace(e.file, e.pointer, e.message, e.line).second) {
            out << e.ToString() << '\n';
            ++count;
        }
    }
    return count;
}

} // namespace engine
