#include "support/AlliesFixtures.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <set>
#include <string>

using alliestest::Allies;
using alliestest::kNoRotation;

namespace {

enum class Meets { Player, Turret, Both };

struct KamikazeCase {
    const char* label;
    Meets meets;
};

class KamikazeBlast : public ::testing::TestWithParam<KamikazeCase> {};

engine::SceneObject& StandingPlayer(Allies& arena, glm::vec3 at) { return arena.Player(at); }

} // namespace

// A kamikaze runs into what it meets; the blast hurts once, flings one
// piece straight up from where its second child was and leaves no gem.
TEST_P(KamikazeBlast, ExplodesOnceOnContactAndFlingsOnePiece)
{
    const KamikazeCase& c = GetParam();
    Allies arena;
    arena.Gems();
    engine::Image& bar = arena.HealthBar();
    game::TuretHealth* turret = nullptr;
    glm::vec3 start(0.0f, 1.0f, 8.0f);
    switch (c.meets) {
    case Meets::Player: StandingPlayer(arena, glm::vec3(0.0f, 1.0f, 0.0f)); break;
    case Meets::Turret:
        StandingPlayer(arena, glm::vec3(0.0f, 1.0f, -30.0f));
        turret = &arena.Turret(glm::vec3(0.0f), 3.0f);
        break;
    case Meets::Both:
        // The kamikaze is born touching both: the two contacts begin in one step.
        StandingPlayer(arena, glm::vec3(-0.9f, 1.0f, 0.0f));
        turret = &arena.Turret(glm::vec3(1.2f, 0.0f, 0.0f), 0.5f);
        start = glm::vec3(0.0f, 1.0f, 0.0f);
        break;
    }
    engine::SceneObject& tmpl = arena.KamikazeTemplate();
    // No strike of its own before the blast: the player's grace time would swallow the blast.
    tmpl.GetComponent<game::EnemyMove>()->timer = 100.0f;
    engine::SceneObject& kamikaze = arena.Enemy(start, &tmpl);
    kamikaze.GetTransform().SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
    const engine::ObjectRef ref = kamikaze;
    glm::vec3 pieceAt(0.0f);
    const int gone = arena.FramesUntil([&] {
        if (ref) {
            pieceAt = ref.Get()->Child(1)->GetTransform().Position();
            return false;
        }
        return true;
    }, 300);
    ASSERT_GT(gone, 0);

    const float playerLoss = 1.0f - bar.FillAmount();
    const float turretLoss = turret != nullptr ? 1.0f - turret->enemyHealth : 0.0f;
    switch (c.meets) {
    case Meets::Player:
        EXPECT_NEAR(playerLoss, 0.2f, 1e-6f);
        break;
    case Meets::Turret:
        EXPECT_NEAR(turretLoss, 0.06f, 1e-6f);
        EXPECT_FLOAT_EQ(playerLoss, 0.0f);
        break;
    case Meets::Both:
        // One of the two, never both.
        EXPECT_TRUE((std::abs(playerLoss - 0.2f) < 1e-6f && turretLoss == 0.0f) ||
                    (std::abs(turretLoss - 0.06f) < 1e-6f && playerLoss == 0.0f))
            << "player " << playerLoss << ", turret " << turretLoss;
        break;
    }
    EXPECT_EQ(arena.Count("Blast"), 1u);
    EXPECT_EQ(arena.GemCount(), 0u);
    ASSERT_EQ(arena.Count("Piece"), 1u);
    engine::SceneObject& piece = *arena.Scene().FindWithTag("Piece");
    EXPECT_EQ(piece.Parent(), nullptr);
    EXPECT_EQ(piece.GetTransform().Rotation(), kNoRotation);
    // Placed where the second child was (as of the frame before the blast),
    // then straight up: a force of 500 over one step on a body of 1 kg, less gravity.
    const glm::vec3 placed = piece.GetTransform().Position();
    EXPECT_LT(glm::distance(glm::vec2(placed.x, placed.z), glm::vec2(pieceAt.x, pieceAt.z)), 0.15f);
    arena.Frames(3);
    const glm::vec3 v = piece.GetComponent<engine::RigidBody>()->Velocity();
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);
    EXPECT_GT(v.y, 9.0f);
    EXPECT_GT(piece.GetTransform().Position().y, placed.y);
}

INSTANTIATE_TEST_SUITE_P(Contacts, KamikazeBlast,
                         ::testing::Values(KamikazeCase{"Player", Meets::Player}, KamikazeCase{"Turret", Meets::Turret},
                                           KamikazeCase{"BothInOneStep", Meets::Both}),
                         [](const auto& p) { return std::string(p.param.label); });

// Shot dead, a kamikaze is a trigger corpse: running into it sets nothing off.
TEST(KamikazeExplode, ADeadKamikazeNeverExplodes)
{
    Allies arena;
    engine::Image& bar = arena.HealthBar();
    engine::SceneObject& player = arena.Player(glm::vec3(0.0f, 1.0f, -6.0f));
    engine::SceneObject& tmpl = arena.KamikazeTemplate(0.0f);
    engine::SceneObject& kamikaze = arena.Enemy(glm::vec3(0.0f, 1.0f, 0.0f), &tmpl);
    arena.Frame();
    kamikaze.GetComponent<game::EnemyMove>()->DamageEnemy(5.0f);
    arena.Frame();
    for (int i = 0; i < 60; ++i) {
        player.GetTransform().SetPosition(glm::vec3(0.0f, 1.0f, -6.0f + 0.2f * static_cast<float>(i)));
        arena.Frame();
    }
    EXPECT_EQ(arena.Count("Blast"), 0u);
    EXPECT_EQ(arena.Count("Piece"), 0u);
    EXPECT_FLOAT_EQ(bar.FillAmount(), 1.0f);
}

// Seventeen kamikazes running into a turret of default health destroy it.
TEST(KamikazeExplode, SeventeenBlastsDestroyADefaultTurret)
{
    Allies arena;
    arena.Player(glm::vec3(0.0f, 1.0f, -40.0f));
    game::TuretHealth& turret = arena.Turret(glm::vec3(0.0f), 2.0f);
    const engine::ObjectRef ref = turret.Object();
    engine::SceneObject& tmpl = arena.KamikazeTemplate();
    int blasts = 0;
    while (ref && blasts < 20) {
        engine::SceneObject& k = arena.Enemy(glm::vec3(0.0f, 1.0f, 4.0f), &tmpl);
        k.GetTransform().SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
        const engine::ObjectRef kr = k;
        ASSERT_GT(arena.FramesUntil([&] { return !kr; }, 240), 0);
        ++blasts;
    }
    EXPECT_EQ(blasts, 17);
    EXPECT_FALSE(ref);
}

namespace {

/// A gas cloud (trigger sphere, Gas) at the origin.
engine::SceneObject& Cloud(Allies& arena, float radius = 1.0f)
{
    engine::SceneObject& cloud = arena.Object("Gas", nullptr, glm::vec3(0.0f, 1.0f, 0.0f));
    cloud.SetActive(false);
    auto& sphere = cloud.AddComponent<engine::SphereCollider>();
    sphere.SetRadius(radius);
    sphere.SetTrigger(true);
    cloud.AddComponent<game::Gas>();
    cloud.SetActive(true);
    return cloud;
}

struct EntryCase {
    const char* label;
    int entries;
};

class GasEntries : public ::testing::TestWithParam<EntryCase> {};

} // namespace

// Each time the player's collider enters the cloud, one hit of 0.1 (the
// controller's grace time is cleared between entries so that each one counts).
TEST_P(GasEntries, EveryEntryOfThePlayerHurtsOnce)
{
    const EntryCase& c = GetParam();
    Allies arena;
    engine::Image& bar = arena.HealthBar();
    engine::SceneObject& player = arena.Player(glm::vec3(0.0f, 1.0f, -10.0f));
    Cloud(arena, 1.0f);
    auto* controller = game::HealthController::singletone;
    for (int i = 0; i < c.entries; ++i) {
        controller->coolDown = -1.0f;
        player.GetTransform().SetPosition(glm::vec3(0.0f, 1.0f, 0.0f));
        arena.Frames(3);
        player.GetTransform().SetPosition(glm::vec3(0.0f, 1.0f, -10.0f));
        arena.Frames(3);
    }
    EXPECT_NEAR(1.0f - bar.FillAmount(), 0.1f * static_cast<float>(c.entries), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Entries, GasEntries,
                         ::testing::Values(EntryCase{"None", 0}, EntryCase{"Once", 1}, EntryCase{"Twice", 2}, EntryCase{"ThreeTimes", 3}),
                         [](const auto& p) { return std::string(p.param.label); });

namespace {

class GasLife : public ::testing::TestWithParam<uint64_t> {};

} // namespace

// Whatever size it pulses to, a cloud lives half a second of scaled time.
TEST_P(GasLife, PulsesToItsDrawnSizeAndLivesHalfASecond)
{
    Allies arena;
    arena.random = engine::Random(GetParam());
    const engine::ObjectRef cloud = Cloud(arena);
    arena.Frames(25);
    const float size = cloud.Get()->GetTransform().LocalScale().x;
    EXPECT_GE(size, 0.5f);
    EXPECT_LE(size, 2.0f);
    EXPECT_FLOAT_EQ(cloud.Get()->GetTransform().LocalScale().y, size);
    arena.Scene().SetTimeScale(0.0f);
    arena.Seconds(3.0f);
    EXPECT_TRUE(cloud);
    arena.Scene().SetTimeScale(1.0f);
    arena.Frames(4);
    EXPECT_TRUE(cloud);
    arena.Frames(2);
    EXPECT_FALSE(cloud);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GasLife, ::testing::Values(1u, 2u, 3u, 7u, 11u, 20261223u));

TEST(ManExplode, DrawsNameTheFiveDirections)
{
    EXPECT_EQ(game::ManExplode::Direction(0), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(game::ManExplode::Direction(1), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(game::ManExplode::Direction(2), glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(game::ManExplode::Direction(3), glm::vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(game::ManExplode::Direction(4), glm::vec3(0.0f, 0.0f, -1.0f));
}

// Every activation pushes the body once with 300 along one of the five
// directions; over many activations all five come up.
TEST(ManExplode, EachActivationPushesOnceInANewlyDrawnDirection)
{
    Allies arena(false);
    engine::SceneObject& thrown = arena.Object("Body");
    thrown.SetActive(false);
    auto& body = thrown.AddComponent<engine::RigidBody>();
    body.useGravity = false;
    body.mass = 2.0f;
    thrown.AddComponent<game::ManExplode>();

    std::set<std::tuple<int, int, int>> directions;
    for (int i = 0; i < 40; ++i) {
        body.SetVelocity(glm::vec3(0.0f));
        thrown.SetActive(true);
        arena.Frames(2);
        const glm::vec3 v = body.Velocity();
        // 300 × 0.02 ÷ 2 along one axis.
        EXPECT_NEAR(glm::length(v), 3.0f, 1e-4f);
        const glm::vec3 d = v / 3.0f;
        directions.insert({static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(d.y)), static_cast<int>(std::lround(d.z))});
        arena.Frames(2);
        EXPECT_NEAR(glm::length(body.Velocity()), 3.0f, 1e-4f) << "pushed again without an activation";
        thrown.SetActive(false);
    }
    const std::set<std::tuple<int, int, int>> five = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, -1}};
    EXPECT_EQ(directions, five);
}
