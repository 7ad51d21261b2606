/*
 * Checks the game's content rules by loading small scene texts and reading the problems they
 * produce. Builder functions return a sound enemy, player, clock or wheel screen with a few parts
 * left open, and most tests spoil one part and expect a single problem at the right JSON pointer.
 * Since the pointers count objects and components by position, reordering a builder's text changes
 * what the tests must expect. Templates have to be provided to the loader before a scene text that
 * names them is checked. The last test applies the same rules to the real assets folder.
 */
#include "support/RulesFixtures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

/// A loader over the game's registry with the game's content rules, loading
/// fixtures without firing events, as --check-content does.
struct ContentRulesFixture : ::testing::Test, rulestest::RulesLoader {
    // Provides the bullet template that the sound gun names, so that every test in the fixture can
    // refer to "template:shot". Its collider sets layerGroup 2, unlike the "slug" template of a
    // later test, which sets none and is reported.
    ContentRulesFixture()
    {
        loader.ProvideTemplate("shot", R"({"name": "Shot", "components": [
            {"type": "RigidBody", "useGravity": false},
            {"type": "SphereCollider", "radius": 0.1, "layerGroup": 2},
            {"type": "Bullet"}]})");
    }

    /// The messages of every problem of a scene text.
    std::vector<std::string> Problems(const std::string& text) { return SceneProblems(text); }

    // True if some problem sits exactly at the pointer and contains the words; an empty list gives
    // false.
    static bool Mentions(const std::vector<std::string>& problems, const std::string& pointer, const std::string& words)
    {
        for (const std::string& p : problems) {
            // rfind with position 0 matches only at the start of the text. The added colon keeps
            // "/objects/0/components/2" from also matching component 20 or something nested below
            // component 2.
            if (p.rfind(pointer + ": ", 0) == 0 && p.find(words) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

/// An enemy that meets the contract, with `tag`, the first child's parameters and the stun marker's flag to vary.
std::string Enemy(const std::string& tag, const std::string& parameters, const std::string& markerActive)
{
    // The raw string is closed and reopened around each argument. The tag goes between quotes that
    // are already there, while the parameters and the flag are inserted as JSON text, so their
    // quotes must come with them. EnemyMove is the third component, hence the pointer ending in 2
    // in the tests.
    return R"({"objects": [{"name": "Runner", "tag": ")" + tag + R"(", "components": [
        {"type": "RigidBody"}, {"type": "CapsuleCollider"}, {"type": "EnemyMove"}],
      "children": [
        {"name": "Model", "components": [{"type": "Animator", "states": ["Idle"], "parameters": [)" + parameters + R"(]}]},
        {"name": "StunMarker", "active": )" + markerActive + R"(}]}]})";
}

// Already quoted and separated by commas, ready to stand inside the brackets of the "parameters"
// array.
const std::string kEnemyParameters = R"("bool isRun", "trigger Attack", "trigger Death")";

TEST_F(ContentRulesFixture, ASoundEnemyPasses)
{
    EXPECT_EQ(Problems(Enemy("Enemy", kEnemyParameters, "false")), std::vector<std::string>{});
}

TEST_F(ContentRulesFixture, EnemyWithoutItsTagIsCaught)
{
    std::vector<std::string> problems = Problems(Enemy("Untagged", kEnemyParameters, "false"));
    // Exactly one problem: the rule must fire, and nothing else in the scene may be complained
    // about. Stopping here also keeps problems[0] from being read on an empty list.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "/objects/0/components/2", "must be tagged \"Enemy\"")) << problems[0];
}

TEST_F(ContentRulesFixture, EnemyAnimatorMissingATriggerIsCaught)
{
    // The full parameter list with only the Attack trigger left out.
    std::vector<std::string> problems = Problems(Enemy("Enemy", R"("bool isRun", "trigger Death")", "false"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "/objects/0/components/2", "does not use \"Attack\"")) << problems[0];
}

TEST_F(ContentRulesFixture, StunMarkerShownAtFirstIsCaught)
{
    std::vector<std::string> problems = Problems(Enemy("Enemy", kEnemyParameters, "true"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "/objects/0/components/2", "must start hidden")) << problems[0];
}

TEST_F(ContentRulesFixture, BrokenFileLeavesNothingAttached)
{
    size_t before = context.Scene().ObjectCount();
    // The problems are of no interest here; the call is made for what loading a faulty text might
    // leave in the scene.
    Problems(Enemy("Untagged", kEnemyParameters, "false"));
    // A frame runs before counting, so that objects whose removal waits for one are not counted.
    context.Frame();
    EXPECT_EQ(context.Scene().ObjectCount(), before);
}

/// A player, its legs and its stick; `upperBody` is the player's first child.
std::string Player(const std::string& upperBody, const std::string& legsAnimator)
{
    // The stick comes first, which puts the player at /objects/1 with PlayerMove as its component
    // 2. The upper body is inserted as list content, so it may hold several children. The legs'
    // animator sits two levels below the object that "legs" names, so the rule has to find it at
    // that depth.
    return R"({"objects": [
      {"name": "Stick", "components": [{"type": "Joystick"}]},
      {"name": "Player", "tag": "Player", "components": [
          {"type": "RigidBody"}, {"type": "CapsuleCollider", "layerGroup": 4},
          {"type": "PlayerMove", "_joystick": "/Stick", "legs": "/Legs"}, {"type": "Health"}],
        "children": [)" + upperBody + R"(]},
      {"name": "Legs", "children": [{"name": "Model", "children": [{"name": "Rig", "components": [)" + legsAnimator + R"(]}]}]}]})";
}

// Paths here are relative to UpperBody: "./Muzzle" is its child and "." is the object itself.
const std::string kGun = R"({"name": "UpperBody", "components": [
    {"type": "Shooting", "bullet": "template:shot", "spawnPoint": "./Muzzle", "gun": "."}],
  "children": [{"name": "Muzzle"}]})";
// The state names RunSpeed after the asterisk and the parameter list declares it; the test for
// faulty legs drops both.
const std::string kLegs = R"({"type": "Animator", "states": ["Run 0.6 *RunSpeed"], "parameters": ["float RunSpeed"]})";

TEST_F(ContentRulesFixture, ASoundPlayerPasses)
{
    EXPECT_EQ(Problems(Player(kGun, kLegs)), std::vector<std::string>{});
}

TEST_F(ContentRulesFixture, PlayerWhoseFirstChildHasNoGunIsCaught)
{
    // The gun is still present, only as the second child, so this shows that the position counts
    // and not just the presence.
    std::vector<std::string> problems = Problems(Player(R"({"name": "Hat"}, )" + kGun, kLegs));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "/objects/1/components/2", "first child must be the upper body")) << problems[0];
}

TEST_F(ContentRulesFixture, LegsWithoutRunSpeedAreCaught)
{
    std::vector<std::string> problems = Problems(Player(kGun, R"({"type": "Animator", "states": ["Run"]})"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "/objects/1/components/2", "\"RunSpeed\"")) << problems[0];
}

TEST_F(ContentRulesFixture, BulletOutsideTheRayLayerIsCaught)
{
    // Differs from "shot" in its collider, which names no layerGroup.
    loader.ProvideTemplate("slug", R"({"name": "Slug", "components": [
        {"type": "RigidBody"}, {"type": "SphereCollider"}, {"type": "Bullet"}]})");
    std::string gun = R"({"name": "UpperBody", "components": [
        {"type": "Shooting", "bullet": "template:slug", "spawnPoint": ".", "gun": "."}]})";
    std::vector<std::string> problems = Problems(Player(gun, kLegs));
    ASSERT_EQ(problems.size(), 1u);
    // The problem is reported at the Shooting component that uses the bullet, not inside the
    // bullet's template.
    EXPECT_TRUE(Mentions(problems, "/objects/1/children/0/components/0", "layerGroup 1")) << problems[0];
}

/// A clock whose ultimate meter carries `ultimate` besides its Image and Button.
std::string Clock(const std::string& ultimateAnimator)
{
    // The argument follows a comma, so it must be a whole component and cannot be empty. Text
    // comes before LevelTimer, which makes the timer component 1 of the clock. The paths starting
    // with "../" lead to the clock's siblings.
    return R"({"objects": [{"name": "HUD", "children": [
      {"name": "Clock", "components": [{"type": "Text"}, {"type": "LevelTimer", "timer": 600,
          "ultimateStrike": "../Ultimate", "superStrike": "../Super", "superstrikeTutor": "../Tutor"}]},
      {"name": "Ultimate", "components": [{"type": "Image"}, {"type": "Button"}, )" + ultimateAnimator + R"(]},
      {"name": "Super", "components": [{"type": "Image"}, {"type": "Button"},
          {"type": "Animator", "states": ["Idle"], "parameters": ["bool isReady"]}]},
      {"name": "Tutor", "active": false, "children": [{"name": "Ok", "components": [
          {"type": "Button", "targets": ["/HUD/Clock"], "operations": ["LevelTimer.DisableSuperStrikeTutor"]}]}]}]}]})";
}

TEST_F(ContentRulesFixture, StrikeMetersWithReadyAnimatorsPass)
{
    EXPECT_EQ(Problems(Clock(R"({"type": "Animator", "states": ["Idle"], "parameters": ["bool isReady"]})")),
              std::vector<std::string>{});
}

TEST_F(ContentRulesFixture, StrikeMeterWithoutIsReadyIsCaught)
{
    // The animator is there and has a bool, only under another name. The other meter stays sound,
    // so a single problem is expected.
    std::vector<std::string> problems = Problems(Clock(R"({"type": "Animator", "states": ["Idle"], "parameters": ["bool ready"]})"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "/objects/0/children/0/components/1", "\"isReady\"")) << problems[0];
}

TEST_F(ContentRulesFixture, ButtonBindingThatDoesNotResolveIsCaught)
{
    // The target exists but carries only a Text, so it is the LevelTimer operation that cannot be
    // resolved. Bindings are numbered from 0 in the message.
    std::vector<std::string> problems = Problems(R"({"objects": [
        {"name": "Clock", "components": [{"type": "Text"}]},
        {"name": "Go", "components": [{"type": "Button", "targets": ["/Clock"], "operations": ["LevelTimer.SetTimerAgain"]}]}]})");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "/objects/1/components/0", "binding 0")) << problems[0];
}

TEST_F(ContentRulesFixture, MatchSettingsBeforeTheLauncherAreCaught)
{
    const std::string settings = R"({"name": "Settings", "components": [{"type": "GameSettings"}]})";
    const std::string launcher = R"({"name": "Launcher", "components": [{"type": "LevelEnable"}]})";
    // These bare objects lack most of what the other rules may ask for, so only the messages about
    // the order are kept and counted.
    auto problemsAbout = [&](const std::string& first, const std::string& second) {
        std::vector<std::string> all = Problems(R"({"objects": [)" + first + ", " + second + "]}");
        std::vector<std::string> out;
        for (const std::string& p : all) {
            if (p.find("LevelEnable must come earlier") != std::string::npos) {
                out.push_back(p);
            }
        }
        return out;
    };
    EXPECT_EQ(problemsAbout(launcher, settings), std::vector<std::string>{});
    std::vector<std::string> wrong = problemsAbout(settings, launcher);
    ASSERT_EQ(wrong.size(), 1u);
    // The problem is placed on the object that comes too early, the settings at index 0, and not
    // on the launcher.
    EXPECT_EQ(wrong[0].rfind("/objects/0/components/0: ", 0), 0u) << wrong[0];
}

TEST_F(ContentRulesFixture, GroundThatFillsTheSpawnSpotsIsCaught)
{
    // A ground box whose top is at 0 leaves the spawner's spheres at height 1
    // free; one 2.4 thick with its middle at 0 reaches 1.2 and takes them all.
    loader.ProvideTemplate("flat", R"({"name": "Flat", "children": [{"name": "Ground", "tag": "Ground",
        "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]}]})");
    loader.ProvideTemplate("thick", R"({"name": "Thick", "children": [{"name": "Ground", "tag": "Ground",
        "components": [{"type": "BoxCollider", "size": [50, 2.4, 50]}]}]})");
    // Only the third level varies, and the message counts levels from 1, hence "level 3". The flat
    // ground has its middle at -0.5 and half its height is 0.5, so its top is at 0; the thick one
    // has no offset, and half of 2.4 gives 1.2.
    auto launcher = [](const std::string& third) {
        return R"({"objects": [{"name": "Menu"}, {"name": "Launcher", "components": [{"type": "LevelEnable",
            "levels": ["template:flat", "template:flat", "template:)" + third + R"("],
            "enableObject": ["/Menu"], "disableObject": ["/Menu"]}]}]})";
    };
    EXPECT_EQ(Problems(launcher("flat")), std::vector<std::string>{});
    std::vector<std::string> problems = Problems(launcher("thick"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "/objects/1/components/0", "level 3: the ground reaches height 1.2")) << problems[0];
}

TEST_F(ContentRulesFixture, PauseWithoutItsOwnOverlayIsCaught)
{
    // The text is cut right where the overlay's value belongs, so a quoted path, a bare null and
    // "." for the button itself can each be put in.
    const std::string button = R"({"objects": [{"name": "Pause", "components": [{"type": "PauseMenu", "overlay": )";
    const std::string overlay = R"(}]}, {"name": "Overlay", "active": false}]})";
    EXPECT_EQ(Problems(button + R"("/Overlay")" + overlay), std::vector<std::string>{});
    EXPECT_TRUE(Mentions(Problems(button + "null" + overlay), "/objects/0/components/0", "PauseMenu.overlay: set it"));
    EXPECT_TRUE(Mentions(Problems(button + R"(".")" + overlay), "/objects/0/components/0", "another object"));
}

/// A wheel screen (screen > window > wheel) with `items` and `names` to vary.
std::string WheelScreen(const std::string& items, const std::string& names, const std::string& screen = "/Screen")
{
    // The wheel lies at /objects/3/children/0/children/0, two levels below Screen. Items and names
    // go in as list content, the screen as a bare path between existing quotes.
    return R"({"objects": [
      {"name": "Prize"}, {"name": "Stick"}, {"name": "Result", "components": [{"type": "Text"}]},
      {"name": "Screen", "children": [{"name": "Window", "children": [{"name": "Wheel", "components": [
        {"type": "SpinWheel", "items": [)" + items + R"(], "names": [)" + names + R"(], "spinWheelScreen": ")" + screen +
           R"(", "spinBtn": "/Stick", "getBtn": "/Stick", "txt": "/Result", "joystick": "/Stick"}]}]}]}]})";
}

// The strings are handed to WheelScreen as they are, so items and names carry their own JSON
// quotes while screen does not.
struct WheelRuleCase {
    const char* name;
    std::string items;
    std::string names;
    std::string screen;
    const char* problem; // nullptr: sound
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class WheelRuleTable : public ContentRulesFixture, public ::testing::WithParamInterface<WheelRuleCase> {};

TEST_P(WheelRuleTable, TheWheelHasSevenPrizesNoNamesOfItsOwnAndSitsTwoLevelsBelowItsScreen)
{
    const WheelRuleCase& c = GetParam();
    std::vector<std::string> problems = Problems(WheelScreen(c.items, c.names, c.screen));
    // Returning here matters, because the checks below expect one problem and use c.problem as
    // text.
    if (c.problem == nullptr) {
        EXPECT_EQ(problems, std::vector<std::string>{});
        return;
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "/objects/3/children/0/children/0/components/0", c.problem)) << problems[0];
}

const std::string kSevenPrizes = R"("/Prize", "/Prize", "/Prize", "/Prize", "/Prize", "/Prize", "/Prize")";

// Each faulty row departs from the sound one in a single value. The null stands fourth in its list
// and is reported as prize 3, because prizes count from 0. In the last row "/Screen/Window" is the
// wheel's direct parent, one level too low.
INSTANTIATE_TEST_SUITE_P(
    Wheels, WheelRuleTable,
    ::testing::Values(WheelRuleCase{"Sound", kSevenPrizes, "", "/Screen", nullptr},
                      WheelRuleCase{"SixPrizes", R"("/Prize", "/Prize", "/Prize", "/Prize", "/Prize", "/Prize")", "", "/Screen",
                                    "seven in the order of the sector names, got 6"},
                      WheelRuleCase{"APrizeMissing", R"("/Prize", "/Prize", "/Prize", null, "/Prize", "/Prize", "/Prize")", "",
                                    "/Screen", "prize 3 (Support) is not set"},
                      WheelRuleCase{"NamesInTheFile", kSevenPrizes, R"("Gold")", "/Screen", "leave it empty"},
                      WheelRuleCase{"ScreenIsTheParent", kSevenPrizes, "", "/Screen/Window", "parent's parent"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(GameContent, TheShippedAssetsMeetEveryContract)
{
    GameTestContext context;
    std::ostringstream out;
    // The path is joined at compile time, which needs BV_SOURCE_DIR to be a string literal. The
    // printed problems go to a stream, so that a failure can list them all beside the count.
    int problems = engine::CheckContent(context.registry, BV_SOURCE_DIR "/assets", out, game::ContentRules());
    EXPECT_EQ(problems, 0) << out.str();
}

} // namespace
