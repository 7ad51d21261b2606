#pragma once

#include "GameTestContext.h"

#include "Scripts/ContentRules.h"

#include "platform/content/Content.h"

#include <string>
#include <vector>

/// The content rules' tests: a loader over the game's registry with the
/// game's content rules, loading small scene texts without firing events, as
/// --check-content does.
namespace rulestest {

struct RulesLoader {
    GameTestContext context;
    engine::ContentLoader loader{context.Scene(), "fixtures"};

    RulesLoader()
    {
        for (const engine::ContentRule& rule : game::ContentRules()) {
            loader.AddRule(rule);
        }
    }

    /// Every problem of a whole scene text, as "pointer: message"; what it
    /// loaded is destroyed again.
    std::vector<std::string> SceneProblems(const std::string& text)
    {
        engine::LoadResult result = loader.LoadSceneText(text, "fixture.json", engine::LoadOptions{false});
        std::vector<std::string> out;
        for (const engine::ContentError& e : result.errors) {
            out.push_back(e.pointer + ": " + e.message);
        }
        for (const engine::ObjectRef& root : result.roots) {
            context.Scene().Destroy(root);
        }
        return out;
    }

    /// The same for a scene of these objects (comma-separated object texts).
    std::vector<std::string> ObjectProblems(const std::string& objects)
    {
        return SceneProblems(R"({"objects": [)" + objects + "]}");
    }
};

} // namespace rulestest
