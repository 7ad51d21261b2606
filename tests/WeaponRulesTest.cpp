/*
 * Checks the rules that a scene's weapons must keep, by loading scene text and looking at the
 * problems reported. Weapons() fills the placeholders of one JSON scene with sound values,
 * overridden by whatever a case changes, and Problems() turns the text into messages. The sound
 * scene must give no message, and each broken case must give one containing its phrase. The
 * fixture provides the templates the scene refers to before any text is loaded. The last test adds
 * a launcher and a level to check the walls against them.
 */
#include "support/RulesFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

/// The four weapons as a scene file lays them out, with the parts a case may
/// break left as ${NAME} placeholders.
const char* const kWeapons = R"({"objects": [
  {"name": "Player", "tag": "Player", "children": [
    {"name": "DronePoint"},
    {"name": "MineLayer", "active": false, "components": [{"type": "PlaceMine", "_upgradeMine": "/Mines"}],
     "children": [
      {"name": "Mine", "active": ${MINE_ACTIVE}, "components": [
        {"type": "SphereCollider", "isTrigger": ${MINE_TRIGGER}},
        {"type": "MineExplode", "explode": "template:blast", "mine": ${MINE_SELF}, "_upgradeMine": "/Mines"},
        {"type": "Lifetime", "seconds": 30}]},
      {"name": "RadiusMarker"}]}]},
  {"name": "Drone", "active": ${DRONE_ACTIVE}, "components": [
    {"type": "DroneShooting", "bullet": "template:shot"},
    {"type": "DroneTranslate", "dronePoint": "/Player/DronePoint"}]},
  {"name": "AirStrike", "active": ${AIR_ACTIVE}, "components": [
    {"type": "AirStrikeAttack", "player": "/Player", "bomb": ${BOMB}}]},
  {"name": "Wall", "active": ${WALL_ACTIVE}, "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "Brick"}]},
  {"name": "Mines", "components": [
    {"type": "UpgradeMine", "mine": "/Player/MineLayer", "mineRadius": "/Player/MineLayer/RadiusMarker"}]},
  {"name": "HUD", "components": [{"type": "Canvas"}], "children": [
    {"name": "DroneItem", "components": [{"type": "DroneUpgrade", "drone": ${DRONE}}]},
    {"name": "BrickItem", "components": [{"type": "BrickUpgrade", "bricks": ${BRICKS}}]}]}]})";

// Values are pasted in as raw JSON, so strings bring their own quotes while booleans and lists
// stand bare: MINE_SELF becomes ".", the mine's reference to itself. Each placeholder in kWeapons
// needs an entry here, or its ${NAME} stays in the text and spoils the JSON.
const std::map<std::string, std::string> kSound = {
    {"MINE_ACTIVE", "false"},   {"MINE_TRIGGER", "true"}, {"MINE_SELF", "\".\""},
    {"DRONE_ACTIVE", "false"},  {"AIR_ACTIVE", "false"},  {"BOMB", "\"template:bomb\""},
    {"WALL_ACTIVE", "false"},   {"DRONE", "\"/Drone\""},  {"BRICKS", "[\"/Wall\"]"},
};

// Returns the scene text with the sound values, except for the keys in changes. A misspelt key is
// not reported: it matches no placeholder, so the scene stays sound and a broken case then fails
// for want of its message.
std::string Weapons(const std::map<std::string, std::string>& changes)
{
    std::map<std::string, std::string> values = kSound;
    for (const auto& [key, value] : changes) {
        values[key] = value;
    }
    std::string text = kWeapons;
    for (const auto& [key, value] : values) {
        const std::string placeholder = "${" + key + "}";
        // Replaces every occurrence, searching from the start each time, so a value must not
        // contain its own placeholder or the loop would never end.
        for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

// Provides the templates in its constructor, so that the parameterised cases derived from it have
// them too.
struct WeaponRules : ::testing::Test, rulestest::RulesLoader {
    WeaponRules()
    {
        // Serves as the drone's bullet and also as a wrong bomb: it has a body and a collider but
        // no AirBombBehaviour.
        loader.ProvideTemplate("shot", R"({"name": "Shot", "components": [
            {"type": "RigidBody", "useGravity": false},
            {"type": "SphereCollider", "radius": 0.1, "layerGroup": 2},
            {"type": "Bullet"}]})");
        loader.ProvideTemplate("bomb", R"({"name": "Bomb", "components": [
            {"type": "RigidBody"}, {"type": "SphereCollider", "isTrigger": true},
            {"type": "AirBombBehaviour", "explodeDecal": "template:decal"}, {"type": "Lifetime"}]})");
        // The same as bomb except for the missing Lifetime, so that this is the only difference
        // the rule can object to.
        loader.ProvideTemplate("endless_bomb", R"({"name": "EndlessBomb", "components": [
            {"type": "RigidBody"}, {"type": "SphereCollider", "isTrigger": true},
            {"type": "AirBombBehaviour", "explodeDecal": "template:decal"}]})");
        loader.ProvideTemplate("decal", R"({"name": "Decal"})");
        loader.ProvideTemplate("blast", R"({"name": "Blast", "components": [{"type": "ParticleEffect"}, {"type": "Lifetime"}]})");
    }

    std::vector<std::string> Problems(const std::string& text) { return SceneProblems(text); }
};

TEST_F(WeaponRules, SoundWeaponsPass)
{
    // The baseline for the broken cases: with no problems here, what they report comes from their
    // one change. Comparing whole lists prints any unexpected message on failure.
    EXPECT_EQ(Problems(Weapons({})), std::vector<std::string>{});
}

// One way to spoil the scene: the placeholders to change and a phrase expected in some message.
struct BrokenCase {
    // Becomes part of the test's name, so it must be unique and made only of characters GoogleTest
    // accepts there.
    const char* name;
    std::map<std::string, std::string> changes;
    const char* words;
};

class WeaponRulesBroken : public WeaponRules, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(WeaponRulesBroken, AreCaught)
{
    const BrokenCase& c = GetParam();
    std::vector<std::string> problems = Problems(Weapons(c.changes));
    bool found = false;
    for (const std::string& p : problems) {
        // One matching message is enough; others may stand beside it, since a single change can
        // break several rules.
        found = found || p.find(c.words) != std::string::npos;
    }
    EXPECT_TRUE(found) << ::testing::PrintToString(problems);
}

// Each case changes a single placeholder. DroneShownAtFirst, for example, sets only DRONE_ACTIVE
// to true, and the rest of the scene stays sound.
INSTANTIATE_TEST_SUITE_P(
    WeaponRules, WeaponRulesBroken,
    ::testing::Values(BrokenCase{"DroneShownAtFirst", {{"DRONE_ACTIVE", "true"}}, "the drone must start hidden"},
                      BrokenCase{"DroneOnThePanel", {{"DRONE", "\"/HUD/DroneItem\""}}, "must not be part of the user interface"},
                      BrokenCase{"MineTemplateShown", {{"MINE_ACTIVE", "true"}}, "must be hidden"},
                      BrokenCase{"MineWithoutTrigger", {{"MINE_TRIGGER", "false"}}, "a mine needs a trigger collider"},
                      BrokenCase{"MineNotItself", {{"MINE_SELF", "\"/Player\""}}, "set it to the mine itself"},
                      BrokenCase{"BombWithoutItsBehaviour", {{"BOMB", "\"template:shot\""}}, "and AirBombBehaviour"},
                      BrokenCase{"BombThatNeverGoes", {{"BOMB", "\"template:endless_bomb\""}}, "give the bomb a Lifetime"},
                      BrokenCase{"AirStrikeShownAtFirst", {{"AIR_ACTIVE", "true"}}, "the air strike must start hidden"},
                      BrokenCase{"WallShownAtFirst", {{"WALL_ACTIVE", "true"}}, "must start hidden"},
                      BrokenCase{"NoWalls", {{"BRICKS", "[]"}}, "list the walls"}),
    [](const ::testing::TestParamInfo<BrokenCase>& param) { return std::string(param.param.name); });

TEST_F(WeaponRules, WallsMustBeHiddenByTheLaunchAndStandClearOfEveryLevel)
{
    // The crate's centre is half a unit from the wall, which has no transform of its own, so their
    // boxes overlap. The ground's top lies at -1 + 0.5 = -0.5, below the crate's centre.
    loader.ProvideTemplate("crowded_level", R"({"name": "Crowded", "children": [
        {"name": "Ground", "tag": "Ground", "transform": {"position": [0, -1, 0]},
         "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]},
        {"name": "Crate", "transform": {"position": [0.5, 0.5, 0]}, "components": [{"type": "BoxCollider"}]}]})");
    std::string text = Weapons({});
    // The last "]}" closes the objects list and the whole scene, so inserting before it, with a
    // leading comma, makes the launcher the last object.
    text.insert(text.rfind("]}"), R"(, {"name": "Launcher", "components": [{"type": "LevelEnable",
        "levels": ["template:crowded_level"], "enableObject": ["/Player"], "disableObject": ["/Drone"]}]})");
    std::vector<std::string> problems = Problems(text);
    auto mentions = [&](const std::string& words) {
        for (const std::string& p : problems) {
            if (p.find(words) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // The launcher's disableObject names only the drone, so the wall is missing from it even
    // though it starts hidden.
    EXPECT_TRUE(mentions("in LevelEnable.disableObject")) << ::testing::PrintToString(problems);
    // The message counts levels from 1, so the only entry of the list is level 1.
    EXPECT_TRUE(mentions("\"Wall\" cuts into \"Crate\" of level 1")) << ::testing::PrintToString(problems);
}

} // namespace
