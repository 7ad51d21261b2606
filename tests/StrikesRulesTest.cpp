/*
 * Runs a small JSON scene through the content loader with the game's content rules added, and
 * checks which contract problems come back. The scene text kSound is meant to pass untouched; each
 * RuleCase swaps pieces of that text, or moves the level's ground, and names words of the problem
 * that must follow. Rules and templates go into the loader before the scene is loaded. The
 * resulting errors are then filtered down to the strikes' and tutorials' messages, because the
 * small scene also breaks contracts that are not tested here.
 */
#include "Scripts/ContentRules.h"

#include "support/GameTestContext.h"

#include "platform/content/Content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A battle with the bomb, its blast and the white flash, the way back to the
/// menu, a first-time screen and the timer tutorial, all as the strikes' and
/// tutorials' contracts want them; each case breaks one thing.
const char* kSound = R"({"objects": [
  {"name": "Battle", "children": [
    {"name": "Point"},
    {"name": "Nuke", "components": [{"type": "ParticleEffect"}]},
    {"name": "Flash", "active": false, "components": [{"type": "Image", "raycastTarget": false}, {"type": "WhiteScreenAppear"}]},
    {"name": "Bomb", "active": false, "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "isTrigger": true},
      {"type": "BombAttack", "bombSpawnPoint": "/Battle/Point", "nukeExplosion": "/Battle/Nuke",
       "explodeDecal": "template:decal", "disableCanvas": "/Battle/Flash"}]},
    {"name": "Opening", "active": false, "components": [{"type": "TutorBehav"}, {"type": "JoystickSwitcher"}],
     "children": [{"name": "Window"},
                  {"name": "Start", "components": [{"type": "Button", "targets": ["/Battle/Opening"],
                                                    "operations": ["SetActive"], "arguments": ["false"]}]}]},
    {"name": "Timer", "active": false, "children": [{"name": "Window", "components": [{"type": "DisableTimerTutor"}]}]},
    {"name": "Clock", "components": [{"type": "TimerTutor", "timerTutor": "/Battle/Timer", "tutor": "/Battle/Timer/Window"}]}
  ]},
  {"name": "Menu", "children": [{"name": "Red"}, {"name": "Hint", "components": [{"type": "DisableRedBtn", "redBtn": "/Menu/Red"}]}]},
  {"name": "Templates", "active": false, "children": [{"name": "Corpse", "components": [{"type": "DecalDestroing"}]}]},
  {"name": "Managers", "children": [
    {"name": "End", "components": [{"type": "GameEndManager", "disableObjects": ["/Battle", "/Battle/Flash", "/Battle/Bomb"]}]},
    {"name": "Settings", "components": [{"type": "GameSettings", "body": "/Templates/Corpse"}]},
    {"name": "Launcher", "components": [{"type": "LevelEnable", "levels": ["template:level"]}]}
  ]}
]})";

// One text replacement in kSound. `from` has to match the raw string byte for byte, including the
// line breaks and indentation inside it, so reformatting kSound also means changing the cases
// whose text spans several lines.
struct Edit {
    std::string from;
    std::string to;
};

// One row of the table. `name` becomes part of the test's name, so it must be unique and made of
// characters GoogleTest accepts there. The edits are applied in order, each to the result of the
// one before.
struct RuleCase {
    std::string name;
    std::vector<Edit> edits;
    /// Words of the one problem expected; empty: none.
    std::string problem;
    /// The level's ground as its box centre's height (0.5 below the object: sound).
    const char* groundCentre = "-0.5";
    /// How many problems the case makes.
    size_t problems = 1;
};

class StrikesRules : public ::testing::TestWithParam<RuleCase> {};

// Builds the loader afresh for each case, so no template or rule carries over from one row to the
// next.
TEST_P(StrikesRules, ReportTheBrokenContract)
{
    const RuleCase& c = GetParam();
    GameTestContext context;
    engine::ContentLoader loader(context.Scene(), "fixtures");
    for (const engine::ContentRule& rule : game::ContentRules()) {
        loader.AddRule(rule);
    }
    // The scene names its templates as "template:decal" and "template:level". "bare" is used by
    // one case only: it stands in for the decal without DecalDestroing, so the bomb would leave
    // decals that nothing removes.
    loader.ProvideTemplate("decal", R"({"name": "Decal", "components": [{"type": "DecalDestroing"}]})");
    loader.ProvideTemplate("bare", R"({"name": "Bare", "components": [{"type": "ShapeRenderer"}]})");
    // The centre's height is pasted into the JSON as text. The box is 1 high, so its top face lies
    // 0.5 above the centre: "-0.5" puts the top at the object's own height, while "0" puts it 0.5
    // above and must be reported.
    loader.ProvideTemplate("level", std::string(R"({"name": "Level", "children": [{"name": "Ground", "tag": "Ground",
        "components": [{"type": "BoxCollider", "centre": [0, )") + c.groundCentre + R"(, 0], "size": [50, 1, 50]}]}]})");

    std::string text = kSound;
    for (const Edit& edit : c.edits) {
        // Only the first occurrence is replaced, so `from` needs enough surrounding text to hit
        // the intended place.
        const size_t at = text.find(edit.from);
        // Stops a case whose text is no longer in kSound. Going on would make replace() throw
        // std::out_of_range, with no hint of which edit failed to match.
        ASSERT_NE(at, std::string::npos) << edit.from;
        text.replace(at, edit.from.size(), edit.to);
    }
    engine::LoadResult result = loader.LoadSceneText(text, "fixture.json", engine::LoadOptions{false});
    // The fixture leaves out what other components need (popups, levels,
    // panels); only the strikes' and the tutorials' contracts count here.
    const auto ours = [](const std::string& message) {
        // rfind with position 0 tests for a prefix: a message counts when it starts with the type,
        // not when it merely mentions it further on.
        for (const char* type : {"BombAttack", "WhiteScreenAppear", "TutorBehav", "TimerTutor", "DisableTimerTutor", "DisableRedBtn"}) {
            if (message.rfind(type, 0) == 0) {
                return true;
            }
        }
        // These fragments may stand anywhere in a message. They are narrower than a type name on
        // purpose: other GameEndManager or GameSettings problems of this small scene must not
        // change the count.
        for (const char* rule : {"GameEndManager.disableObjects: list", "top face", "GameSettings.body: the corpse"}) {
            if (message.find(rule) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> problems;
    for (const engine::ContentError& e : result.errors) {
        if (ours(e.message)) {
            problems.push_back(e.message);
        }
    }
    if (c.problem.empty()) {
        // GoogleTest evaluates the streamed part only when the check fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
        // The exact count matters as much as the words: an edit that sets off a second, unplanned
        // problem fails here. The count may also be zero, hence the guard before back().
        ASSERT_EQ(problems.size(), c.problems) << (problems.empty() ? std::string("none") : problems.back());
        bool named = false;
        // One match is enough, in any position, so a case with two problems does not depend on the
        // order in which the rules report them.
        for (const std::string& p : problems) {
            named = named || p.find(c.problem) != std::string::npos;
        }
        EXPECT_TRUE(named) << problems[0];
    }
}

// Most rows break one contract, but two need care. TutorScreenButtonLeavesTimePaused keeps the
// button that switches the screen off and drops only JoystickSwitcher, and that alone must be
// reported. TutorScreenClosedByItsTimerCloser drops JoystickSwitcher too, but gives the window a
// DisableTimerTutor, which counts as a way out, so no problem is expected.
INSTANTIATE_TEST_SUITE_P(
    Content, StrikesRules,
    ::testing::Values(
        RuleCase{"Sound", {}, ""},
        RuleCase{"BombWithoutTrigger", {{R"("isTrigger": true)", R"("isTrigger": false)"}}, "trigger collider"},
        RuleCase{"BombWithoutBody", {{R"([{"type": "RigidBody"}, )", "["}}, "RigidBody"},
        RuleCase{"BombSwitchedOn", {{R"({"name": "Bomb", "active": false,)", R"({"name": "Bomb",)"}}, "switched off"},
        RuleCase{"DecalWithoutCleanUp", {{"template:decal", "template:bare"}}, "pile up"},
        RuleCase{"BombLeftOnAtTheMenu", {{R"(, "/Battle/Bomb"])", "]"}}, "list the bomb"},
        RuleCase{"FlashLeftOnAtTheMenu", {{R"("/Battle", "/Battle/Flash", )", R"("/Battle", )"}}, "flash left on"},
        RuleCase{"FlashTakesTouches", {{R"("raycastTarget": false)", R"("raycastTarget": true)"}}, "raycastTarget"},
        RuleCase{"GroundBelowItsObject", {}, "top face", "0"},
        RuleCase{"CorpseWithoutCleanUp", {{R"({"name": "Corpse", "components": [{"type": "DecalDestroing"}]})", R"({"name": "Corpse"})"}},
                 "corpses do not pile up"},
        // Nothing to hide with it, and no button inside to close it either.
        RuleCase{"TutorScreenWithoutChildren",
                 {{R"("children": [{"name": "Window"},
                  {"name": "Start", "components": [{"type": "Button", "targets": ["/Battle/Opening"],
                                                    "operations": ["SetActive"], "arguments": ["false"]}]}]})",
                   R"("children": []})"}},
                 "first child", "-0.5", 2},
        RuleCase{"TutorScreenButtonLeavesTimePaused", {{R"({"type": "TutorBehav"}, {"type": "JoystickSwitcher"})", R"({"type": "TutorBehav"})"}},
                 "another way out"},
        RuleCase{"TutorScreenWithoutButton", {{R"("operations": ["SetActive"], "arguments": ["false"])", R"("operations": ["SetActive"], "arguments": ["true"])"}},
                 "another way out"},
        RuleCase{"TutorScreenClosedByItsTimerCloser",
                 {{R"({"type": "TutorBehav"}, {"type": "JoystickSwitcher"}],
     "children": [{"name": "Window"},)",
                   R"({"type": "TutorBehav"}],
     "children": [{"name": "Window", "components": [{"type": "DisableTimerTutor"}]},)"}},
                 ""},
        RuleCase{"TimerScreenWithoutWayOut", {{R"({"name": "Window", "components": [{"type": "DisableTimerTutor"}]})", R"({"name": "Window"})"}},
                 "pauses the game"},
        RuleCase{"TimerPointerNothingHides", {{R"("tutor": "/Battle/Timer/Window")", R"("tutor": "/Menu/Red")"}}, "nothing hides it"},
        RuleCase{"RedHintWithoutButton", {{R"("redBtn": "/Menu/Red")", R"("redBtn": null)"}}, "DisableRedBtn.redBtn"}),
    [](const auto& param) { return param.param.name; });

} // namespace
