/*
 * Checks the problems the loader reports for JSON objects that break a content rule, and that
 * sound objects bring none. Builder functions paste fragments into JSON text, so a case can spoil
 * one part of an otherwise sound object. The table at the end pairs such texts with words of the
 * expected problem, and one parameterized test runs each row against a fresh AlliesContent, whose
 * templates the objects refer to.
 */
#include "support/RulesFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A loader over the game's registry and rules, loading fixtures without
/// firing events, with a blast and a bomb template to refer to.
struct AlliesContent : rulestest::RulesLoader {
    AlliesContent()
    {
        loader.ProvideTemplate("blast", R"({"name": "Blast", "components": [{"type": "ParticleEffect"}]})");
        // Has BombMove, a trigger collider and a Lifetime, so HelicopterWithoutDropPoints is left
        // with the missing spawners as its one problem.
        loader.ProvideTemplate("bomb", R"({"name": "Bomb", "components": [{"type": "RigidBody"},
            {"type": "SphereCollider", "isTrigger": true}, {"type": "BombMove", "explode": "template:blast"}, {"type": "Lifetime"}]})");
    }

    std::vector<std::string> Problems(const std::string& object) { return ObjectProblems(object); }
};

const std::string kEnemyModel =
    R"({"name": "Model", "components": [{"type": "Animator", "states": ["Idle"], "parameters": ["bool isRun", "trigger Attack", "trigger Death"]}]})";

// isKamikaze is pasted as a bare JSON literal, and piece must be one complete object. The marker
// text brings its own leading comma, so without it the list ends after the piece, with two
// children, and stays valid JSON.
std::string Kamikaze(const std::string& isKamikaze, const std::string& piece, bool withMarker = true)
{
    return R"({"name": "Kamikaze", "tag": "Enemy", "components": [
        {"type": "RigidBody"}, {"type": "CapsuleCollider"}, {"type": "EnemyMove", "isKamikaze": )" +
           isKamikaze + R"(},
        {"type": "KamikazeExplode", "explode": "template:blast"}],
      "children": [)" +
           kEnemyModel + ", " + piece + (withMarker ? R"(, {"name": "StunMarker", "active": false})" : "") + "]}";
}

// Hidden at first and given a Lifetime: PieceShownAtFirst and PieceThatNeverGoes each use a piece
// lacking one of the two.
const std::string kPiece = R"({"name": "Piece", "active": false, "components": [
    {"type": "RigidBody"}, {"type": "SphereCollider"}, {"type": "Lifetime", "seconds": 3}]})";

// The tag goes inside quotes written here. colliders is a list of component objects without
// brackets and must hold at least one, because a comma follows it.
std::string Turret(const std::string& tag, const std::string& colliders)
{
    return R"({"name": "Turret", "tag": ")" + tag + R"(", "components": [)" + colliders + R"(,
        {"type": "TuretHealth", "lights": "./Hit", "health": "./Bar"}],
      "children": [{"name": "Hit", "components": [{"type": "ParticleEffect"}]},
                   {"name": "Bar", "components": [{"type": "Image"}]}]})";
}

// One solid and one trigger collider; the two failing collider cases each keep one of them.
const std::string kTurretColliders = R"({"type": "BoxCollider"}, {"type": "SphereCollider", "isTrigger": true})";

// extra follows a finished component, so it is either empty or starts with its own comma.
std::string Grenade(const std::string& extra, const std::string& markerActive)
{
    return R"({"name": "Grenade", "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "isTrigger": true},
        {"type": "SupportGranade", "explodeEffect": "template:blast"})" +
           extra + R"(], "children": [{"name": "Marker", "active": )" + markerActive + "}]}";
}

// parameters lands inside a JSON array, so its entries bring their own quotes. The bullet needs
// the grenade template, which the test provides before the check.
std::string Soldier(const std::string& parameters)
{
    return R"({"name": "Soldier", "tag": "Support", "components": [{"type": "RigidBody"}, {"type": "CapsuleCollider"},
        {"type": "SupportMove"}, {"type": "SupportShooting", "bullet": "template:grenade", "spawnPoint": "."}],
      "children": [{"name": "Model", "components": [{"type": "Animator", "states": ["Idle"], "parameters": [)" +
           parameters + "]}]}]}";
}

struct ContractCase {
    // Becomes part of the test name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* label;
    std::string object;
    /// Words of the one expected problem; empty when the object is sound.
    const char* words;
};

class AlliesContract : public ::testing::TestWithParam<ContractCase> {};

} // namespace

TEST_P(AlliesContract, CheckedAtLoad)
{
    const ContractCase& c = GetParam();
    AlliesContent content;
    // The same text as the SoundGrenade object. It has no BombMove, which is what
    // HelicopterDroppingGrenades relies on.
    content.loader.ProvideTemplate("grenade", Grenade(R"(, {"type": "Lifetime"})", "false"));
    const std::vector<std::string> problems = content.Problems(c.object);
    if (std::string(c.words).empty()) {
        // Comparing with an empty list, rather than calling empty(), makes a failure print the
        // problems found.
        EXPECT_EQ(problems, std::vector<std::string>{});
        return;
    }
    // Exactly one problem shows that the spoiled part sets off no second rule. ASSERT leaves the
    // test on any other count, so the index below stays in range.
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[0]);
    EXPECT_NE(problems[0].find(c.words), std::string::npos) << problems[0];
}

// The Sound rows show that the four builders' base objects pass, so a failure in a row from the
// same builder comes from the part it changes.
INSTANTIATE_TEST_SUITE_P(
    Objects, AlliesContract,
    ::testing::Values(
        ContractCase{"SoundKamikaze", Kamikaze("true", kPiece), ""},
        ContractCase{"KamikazeWithoutTheFlag", Kamikaze("false", kPiece), "\"isKamikaze\": true"},
        ContractCase{"KamikazeWithTwoChildren", Kamikaze("true", kPiece, false), "three children"},
        ContractCase{
            "PieceShownAtFirst",
            Kamikaze("true", R"({"name": "Piece", "components": [{"type": "RigidBody"}, {"type": "Lifetime"}]})"),
            "must start hidden"},
        ContractCase{"PieceThatNeverGoes",
                     Kamikaze("true", R"({"name": "Piece", "active": false, "components": [{"type": "RigidBody"}]})"),
                     "needs a Lifetime"},
        ContractCase{"SoundTurret", Turret("Turet", kTurretColliders), ""},
        ContractCase{"TurretWithoutItsTag", Turret("Untagged", kTurretColliders), "tagged \"Turet\""},
        ContractCase{"TurretWithoutAZone", Turret("Turet", R"({"type": "BoxCollider"})"), "trigger zone"},
        ContractCase{"TurretWithoutASolidPart", Turret("Turet", R"({"type": "SphereCollider", "isTrigger": true})"),
                     "solid collider"},
        ContractCase{"SoundGrenade", Grenade(R"(, {"type": "Lifetime"})", "false"), ""},
        ContractCase{"GrenadeThatNeverGoes", Grenade("", "false"), "needs a Lifetime"},
        ContractCase{"GrenadeMarkerShown", Grenade(R"(, {"type": "Lifetime"})", "true"), "landing marker"},
        ContractCase{"SoundSoldier", Soldier(R"("bool isRun")"), ""},
        ContractCase{"SoldierWithoutIsRun", Soldier(R"("bool running")"), "\"isRun\""},
        ContractCase{"GasWithoutTrigger",
                     R"({"name": "Gas", "components": [{"type": "SphereCollider"}, {"type": "Gas"}]})",
                     "trigger collider"},
        ContractCase{"ThrownBodyWithoutABody", R"({"name": "Corpse", "components": [{"type": "ManExplode"}]})",
                     "RigidBody"},
        ContractCase{"BombWithoutTrigger",
                     R"({"name": "Bomb", "components": [{"type": "RigidBody"}, {"type": "SphereCollider"},
            {"type": "BombMove", "explode": "template:blast"}, {"type": "Lifetime"}]})",
                     "trigger collider"},
        ContractCase{"HelicopterDroppingGrenades", R"({"name": "Helicopter", "components": [
            {"type": "HelicopterAttack", "startPoint": ".", "bomb": "template:grenade", "bombSpawner": ".", "bombSpawner2": "."}]})",
                     "carrying BombMove"},
        ContractCase{"HelicopterWithoutDropPoints", R"({"name": "Helicopter", "components": [
            {"type": "HelicopterAttack", "startPoint": ".", "bomb": "template:bomb"}]})",
                     "bombSpawner"}),
    [](const auto& p) { return std::string(p.param.label); });
