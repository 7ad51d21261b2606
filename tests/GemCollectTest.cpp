/*
 * Follows a gem from being dropped to filling the level bar. The spawner copies a template under
 * the level root, the magnet switches on the flight of a gem it touches, the flight moves it
 * towards the player in physics steps, and the collector counts it, raises the level and opens the
 * upgrade panel. Apart from the last test, which runs real physics, contacts are delivered by
 * hand, so that one stage can be checked without the others. The settings object is the link that
 * gives the spawner its level root and the collector its panel.
 */
#include "support/ProgressFixtures.h"

#include "Scripts/GameSettings.h"
#include "Scripts/Gem.h"
#include "Scripts/GemCollect.h"
#include "Scripts/Keys.h"
#include "Scripts/MagnetUse.h"
#include "Scripts/SpawnGem.h"

#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <string>

using namespace progresstest;
namespace keys = game::keys;

namespace {

// Tolerance for positions and bar values that come out of single-precision arithmetic.
constexpr float kTol = 1e-4f;

/// A battle with a level root, a hidden upgrade panel, the player, the gem
/// spawner with its template, and the collector with its level bar and label.
class GemTest : public ::testing::Test {
protected:
    GameTestContext ctx;
    engine::SceneObject* level = nullptr;
    engine::SceneObject* panel = nullptr;
    engine::SceneObject* player = nullptr;
    engine::SceneObject* gemTemplate = nullptr;
    engine::SceneObject* tutor = nullptr;
    engine::SceneObject* score = nullptr;
    engine::Image* bar = nullptr;
    engine::Text* label = nullptr;
    game::GameSettings* settings = nullptr;
    game::SpawnGem* spawner = nullptr;
    game::GemCollect* collector = nullptr;

    // Builds the scene in dependency order. Objects made pending get their components and fields
    // first and are activated afterwards, so their start code finds the references in place.
    void SetUp() override
    {
        // Marks the first launch as done, so that creating the settings does not try to start a
        // tutorial battle.
        ctx.store.SetInt(keys::FIRST_GAME, 1);
        level = &ctx.Object("Level");
        panel = &Pending(ctx, "UpgradePanel");
        settings = &ctx.Object("Settings").AddComponent<game::GameSettings>();
        // Normally a battle launch fills these two; here they are set by hand, as no launcher
        // exists.
        settings->tempLevel = level;
        settings->newUpgradePanel = panel;
        player = &Player(ctx, glm::vec3(0.0f, 1.0f, 0.0f));

        gemTemplate = &Pending(ctx, "Gem");
        gemTemplate->SetTag("Gem");
        // An angle of its own, so the placing test can tell the template's rotation from that of
        // the place.
        gemTemplate->GetTransform().SetRotation(engine::YawRotation(30.0f));
        auto& flight = gemTemplate->AddComponent<game::Gem>();
        flight.player = engine::TransformRef(player);
        flight.speed = 0.5f;
        // Copies inherit this, which is why a dropped gem lies still until something enables its
        // flight.
        flight.SetEnabled(false);
        auto& sphere = gemTemplate->AddComponent<engine::SphereCollider>();
        sphere.isTrigger = true;
        sphere.radius = 0.3f;

        engine::SceneObject& gems = Pending(ctx, "Gems");
        spawner = &gems.AddComponent<game::SpawnGem>();
        spawner->gem = gemTemplate;
        gems.SetActive(true);

        engine::SceneObject& hud = ctx.Object("HUD");
        bar = &Meter(ctx, "LevelBar", 0.0f, &hud);
        label = &Label(ctx, "LevelNumber", &hud);
        tutor = &Pending(ctx, "GemTutor", &hud);
        score = &Pending(ctx, "ScoreScreen", &hud);
        engine::SceneObject& pickup = Pending(ctx, "Collector", player);
        // The collector sits exactly on the player and moves with it, so a gem reaching the player
        // also reaches this trigger.
        pickup.GetTransform().SetLocalPosition(glm::vec3(0.0f));
        collector = &pickup.AddComponent<game::GemCollect>();
        collector->levelPanel = bar;
        collector->levelNumberText = label;
        collector->tutorScreen = tutor;
        collector->scoreScreen = score;
        auto& trigger = pickup.AddComponent<engine::SphereCollider>();
        trigger.isTrigger = true;
        trigger.radius = 0.5f;
        pickup.SetActive(true);
        // One frame lets the start code run before a test touches anything.
        ctx.Frame();
    }

    /// A loose object with that tag, as the collector or the magnet meets it.
    engine::SceneObject& Loose(const std::string& tag, glm::vec3 at = glm::vec3(20.0f, 0.0f, 20.0f))
    {
        engine::SceneObject& o = ctx.Object(tag, level, at);
        o.SetTag(tag);
        return o;
    }

    /// The collector's trigger meets `other` (as after a physics step).
    void Touch(engine::SceneObject& other)
    {
        engine::Contact contact;
        contact.other = &other;
        ctx.Scene().DeliverTriggerContact(collector->Object(), contact);
    }

    /// Picks up `count` ordinary gems, one contact each.
    void PickGems(int count)
    {
        for (int i = 0; i < count; ++i) {
            // A new object for each contact is needed, because a gem that was already picked up is
            // ignored.
            Touch(Loose("Gem"));
        }
    }
};

// ---- placing ----------------------------------------------------------------------

TEST_F(GemTest, AGemIsDroppedHalfAUnitBelowThePlaceUnderTheLevelRoot)
{
    engine::SceneObject& dead = ctx.Object("DeadEnemy", nullptr, glm::vec3(3.0f, 2.0f, -4.0f));
    dead.GetTransform().SetRotation(engine::YawRotation(90.0f));
    spawner->PlaceGem(dead.GetTransform());

    const auto placed = ChildrenTagged(*level, "Gem");
    ASSERT_EQ(placed.size(), 1u);
    engine::SceneObject& gem = *placed.front();
    EXPECT_NE(&gem, gemTemplate);
    const glm::vec3 at = gem.GetTransform().Position();
    EXPECT_NEAR(at.x, 3.0f, kTol);
    EXPECT_NEAR(at.y, 1.5f, kTol);
    EXPECT_NEAR(at.z, -4.0f, kTol);
    EXPECT_NEAR(engine::YawOf(gem.GetTransform().Rotation()), 30.0f, 1e-3f)
        << "the template's rotation, not the place's";
    EXPECT_TRUE(gem.ActiveInScene());
    EXPECT_FALSE(gem.GetComponent<game::Gem>()->Enabled()) << "gems lie still until the magnet touches them";
}

TEST_F(GemTest, WithoutALevelRootTheGemStaysAtTheSceneRoot)
{
    // From here the level pointer is stale, so this test must not use the helper that parents
    // loose objects to it.
    ctx.Scene().Destroy(*level);
    ctx.Frame();
    engine::SceneObject& place = ctx.Object("Place", nullptr, glm::vec3(1.0f, 1.0f, 1.0f));
    spawner->PlaceGem(place.GetTransform());
    const auto gems = RootsNamed(ctx.Scene(), "Gem");
    ASSERT_EQ(gems.size(), 1u);
    EXPECT_TRUE(gems.front()->ActiveInScene());
}

// ---- the magnet -------------------------------------------------------------------

class MagnetTest : public GemTest {
protected:
    game::MagnetUse* magnet = nullptr;
    engine::SphereCollider* sphere = nullptr;

    void SetUp() override
    {
        // The base set-up has to run first, since the magnet needs the player it creates.
        GemTest::SetUp();
        // Starts 50 units away and is brought to the player by the frame below, so following is
        // needed for the magnet to work at all.
        engine::SceneObject& m = Pending(ctx, "Magnet", nullptr, glm::vec3(50.0f, 0.0f, 0.0f));
        sphere = &m.AddComponent<engine::SphereCollider>();
        sphere->isTrigger = true;
        // Has to be set before activation, because the first run records this value as the one a
        // reset returns to.
        sphere->radius = 3.5f;
        magnet = &m.AddComponent<game::MagnetUse>();
        magnet->player = engine::TransformRef(player);
        m.SetActive(true);
        ctx.Frame();
    }

    void MagnetTouches(engine::SceneObject& other)
    {
        engine::Contact contact;
        contact.other = &other;
        ctx.Scene().DeliverTriggerContact(magnet->Object(), contact);
    }
};

// The flight component is added to all four tags, so the tag alone decides which one wakes. Big
// gems are left lying and have to be walked into.
TEST_F(MagnetTest, WakesOrdinaryGemsOnlyAndFollowsThePlayer)
{
    struct Case {
        const char* tag;
        bool wakes;
    };
    for (const Case& c : {Case{"Gem", true}, Case{"BigGem", false}, Case{"Enemy", false}, Case{"Untagged", false}}) {
        SCOPED_TRACE(c.tag);
        engine::SceneObject& other = Loose(c.tag);
        auto& flight = other.AddComponent<game::Gem>();
        flight.SetEnabled(false);
        MagnetTouches(other);
        EXPECT_EQ(flight.Enabled(), c.wakes);
    }
    MagnetTouches(Loose("Gem")); // a "Gem" without a flight component is ignored

    player->GetTransform().SetPosition(glm::vec3(-7.0f, 1.0f, 2.0f));
    ctx.Frame();
    EXPECT_EQ(magnet->GetTransform().Position(), glm::vec3(-7.0f, 1.0f, 2.0f));
}

// Each of four upgrades adds 2 to the radius, from 3.5 up to 11.5. The level starts at 1 and stops
// at 5, so the fifth pick changes neither the level nor the radius.
TEST_F(MagnetTest, UpgradesRaiseTheRadiusFourTimesAndTheResetRestoresTheFirstRunRadius)
{
    EXPECT_FLOAT_EQ(magnet->restartRadius, 3.5f) << "taken from the sphere when the magnet first ran";
    const float expected[] = {5.5f, 7.5f, 9.5f, 11.5f, 11.5f};
    for (int pick = 0; pick < 5; ++pick) {
        magnet->UpgradeMagnet();
        EXPECT_FLOAT_EQ(sphere->Radius(), expected[pick]) << "pick " << pick + 1;
    }
    EXPECT_EQ(magnet->tempMagnetLevel, 5);

    magnet->SetMagnetLevelToZero();
    EXPECT_EQ(magnet->tempMagnetLevel, 1);
    EXPECT_FLOAT_EQ(sphere->Radius(), 3.5f);
}

// ---- flight -----------------------------------------------------------------------

TEST_F(GemTest, FlightCoversSpeedOverDistanceOfTheWayEachPhysicsStep)
{
    struct Case {
        const char* name;
        glm::vec3 gem;
        glm::vec3 player;
        float speed;
        glm::vec3 after;
    };
    // Each coordinate of a point at length 10, turned by 45 degrees.
    const float r = 10.0f * 0.70710678f;
    const Case cases[] = {
        {"along one line from the origin", {0, 0, 8}, {0, 0, 4}, 1.0f, {0, 0, 7}},
        {"a quarter turn, half way", {10, 0, 0}, {0, 0, 10}, 10.0f * 1.41421356f * 0.5f, {r, 0, r}},
        {"speed beyond the distance lands on the player", {3, 0, 4}, {0, 1, 0}, 50.0f, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->GetTransform().SetPosition(c.player);
        engine::SceneObject& gem = Loose("Gem", c.gem);
        auto& flight = gem.AddComponent<game::Gem>();
        flight.player = engine::TransformRef(player);
        flight.speed = c.speed;
        // One physics step: 0.02 s of a frame.
        ctx.Frame(engine::Time::kFixedStep);
        const glm::vec3 at = gem.GetTransform().Position();
        EXPECT_NEAR(at.x, c.after.x, kTol);
        EXPECT_NEAR(at.y, c.after.y, kTol);
        EXPECT_NEAR(at.z, c.after.z, kTol);
        ctx.Scene().Destroy(gem);
        // A frame of zero length carries out the removal without another physics step, so the next
        // row starts clean.
        ctx.Frame(0.0f);
    }
}

TEST_F(GemTest, NoFlightWhileSwitchedOffPausedOrWithoutAPlayer)
{
    engine::SceneObject& still = Loose("Gem", glm::vec3(5.0f, 0.0f, 0.0f));
    auto& off = still.AddComponent<game::Gem>();
    off.player = engine::TransformRef(player);
    off.speed = 1.0f;
    off.SetEnabled(false);

    engine::SceneObject& paused = Loose("Gem", glm::vec3(6.0f, 0.0f, 0.0f));
    auto& on = paused.AddComponent<game::Gem>();
    on.player = engine::TransformRef(player);
    on.speed = 1.0f;
    // With the time scale at 0 no physics step runs, so even the enabled gem must keep its exact
    // position.
    ctx.Scene().SetTimeScale(0.0f);
    ctx.Frames(5);
    EXPECT_EQ(still.GetTransform().Position(), glm::vec3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(paused.GetTransform().Position(), glm::vec3(6.0f, 0.0f, 0.0f));

    ctx.Scene().SetTimeScale(1.0f);
    // Time runs again but the target is gone. The flight has to notice the missing player and
    // leave the gem where it is.
    ctx.Scene().Destroy(*player);
    ctx.Frame(0.0f); // gone at the end of this frame, before any step
    ctx.Frames(5);
    EXPECT_EQ(paused.GetTransform().Position(), glm::vec3(6.0f, 0.0f, 0.0f));
}

// ---- picking up and levelling up -----------------------------------------------

struct LevelSteps {
    int level;
    // Number of ordinary gems that raises the level from a bar at 0, counting the one that
    // completes it.
    int gems;
};

class LevelStepTable : public GemTest, public ::testing::WithParamInterface<LevelSteps> {};

// Picks one gem less than needed, checks that nothing has happened, then adds the last one. This
// pins the count from both sides.
TEST_P(LevelStepTable, GemsToFillTheBarWithSinglePrecisionSums)
{
    const LevelSteps c = GetParam();
    collector->levelNumber = c.level;
    // Marks the first gem as seen, which keeps the first-time screens out of this count.
    ctx.store.SetInt(keys::COLLECT_GEMS, 1);
    PickGems(c.gems - 1);
    EXPECT_EQ(collector->levelNumber, c.level) << "one gem short";
    EXPECT_LT(bar->FillAmount(), 1.0f);
    PickGems(1);
    EXPECT_EQ(collector->levelNumber, c.level + 1);
    EXPECT_EQ(bar->FillAmount(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(GemCollect, LevelStepTable,
                         ::testing::Values(LevelSteps{1, 5}, LevelSteps{2, 10}, LevelSteps{3, 15}, LevelSteps{4, 20},
                                           LevelSteps{5, 25}, LevelSteps{8, 41}, LevelSteps{10, 51},
                                           LevelSteps{12, 61}),
                         [](const ::testing::TestParamInfo<LevelSteps>& p) {
                             // Test names must be unique, which holds as long as no level is
                             // listed twice.
                             return "Level" + std::to_string(p.param.level);
                         });

// Each gem adds 0.2, so four give 0.8 and the fifth fills the bar. The first-gem key is not set
// here, so the time scale of 1 after four gems also shows that the first-time screens do not pause
// the game.
TEST_F(GemTest, TheFifthGemAtLevelOneShowsThePanelAndPauses)
{
    PickGems(4);
    EXPECT_NEAR(bar->FillAmount(), 0.8f, kTol);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(ctx.Scene().TimeScale(), 1.0f);

    PickGems(1);
    EXPECT_EQ(collector->levelNumber, 2);
    EXPECT_EQ(label->GetText(), "2");
    EXPECT_EQ(bar->FillAmount(), 0.0f);
    EXPECT_TRUE(panel->ActiveInScene());
    EXPECT_EQ(ctx.Scene().TimeScale(), 0.0f);
    EXPECT_TRUE(level->ChildCount() == 0 || ChildrenTagged(*level, "Gem").empty()) << "picked gems are destroyed";
}

// A big gem adds 4 / level to the bar. At level 1 that is four full bars, yet the level rises by
// one and the rest is dropped. At level 4 it is exactly 1 and still counts as full; at level 5 it
// is 0.8 and the level stays.
TEST_F(GemTest, BigGemsAddFourOverTheLevelAndRaiseOneLevelAtMost)
{
    struct Case {
        int level;
        float fill;
        int levelAfter;
        float fillAfter;
    };
    const Case cases[] = {
        {1, 0.0f, 2, 0.0f}, {2, 0.5f, 3, 0.0f}, {4, 0.0f, 5, 0.0f}, {5, 0.0f, 5, 0.8f}, {6, 0.0f, 6, 4.0f / 6.0f}};
    ctx.store.SetInt(keys::COLLECT_GEMS, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", bar " << c.fill);
        // Level and bar are set afresh for each row, so what the previous gem left behind does not
        // matter.
        collector->levelNumber = c.level;
        bar->SetFillAmount(c.fill);
        engine::SceneObject& big = Loose("BigGem");
        Touch(big);
        EXPECT_EQ(collector->levelNumber, c.levelAfter);
        EXPECT_NEAR(bar->FillAmount(), c.fillAfter, kTol);
        EXPECT_TRUE(big.IsDestroyPending());
    }
}

TEST_F(GemTest, TheFirstGemEverShowsTheTwoScreensBeforeItCounts)
{
    Touch(Loose("BigGem"));
    EXPECT_FALSE(tutor->ActiveSelf()) << "a big gem shows no first-time screen";
    EXPECT_FALSE(ctx.store.HasKey(keys::COLLECT_GEMS));
    // The big gem filled the bar at level 1, which raised the level and paused the game. Both are
    // undone, so the ordinary gem below starts from an empty bar at level 1.
    ctx.Scene().SetTimeScale(1.0f);
    collector->SetLevelToOne();

    Touch(Loose("Gem"));
    EXPECT_TRUE(tutor->ActiveInScene());
    EXPECT_TRUE(score->ActiveInScene());
    EXPECT_EQ(ctx.store.GetInt(keys::COLLECT_GEMS), 1);
    EXPECT_NEAR(bar->FillAmount(), 0.2f, kTol);

    // The screens are closed by hand, as nothing in this test does it for them; two more gems must
    // not open them again.
    tutor->SetActive(false);
    score->SetActive(false);
    PickGems(2);
    EXPECT_FALSE(tutor->ActiveSelf());
    EXPECT_FALSE(score->ActiveSelf());
}

TEST_F(GemTest, AGemCountsOnceAndOtherTagsNotAtAll)
{
    ctx.store.SetInt(keys::COLLECT_GEMS, 1);
    engine::SceneObject& gem = Loose("Gem");
    Touch(gem);
    // No frame has passed, so the object still exists but is marked for removal, and the collector
    // uses that mark to skip it.
    Touch(gem); // its second collider in the same step
    EXPECT_NEAR(bar->FillAmount(), 0.2f, kTol);

    engine::SceneObject& enemy = Loose("Enemy");
    Touch(enemy);
    EXPECT_NEAR(bar->FillAmount(), 0.2f, kTol);
    EXPECT_FALSE(enemy.IsDestroyPending());
}

TEST_F(GemTest, SetLevelToOneBringsLevelLabelAndBarBack)
{
    ctx.store.SetInt(keys::COLLECT_GEMS, 1);
    collector->levelNumber = 7;
    bar->SetFillAmount(0.6f);
    collector->SetLevelToOne();
    EXPECT_EQ(collector->levelNumber, 1);
    EXPECT_EQ(label->GetText(), "1");
    EXPECT_EQ(bar->FillAmount(), 0.0f);
}

// ---- on the running physics -------------------------------------------------------

TEST_F(MagnetTest, AGemInReachFliesToThePlayerAndFillsTheBar)
{
    ctx.store.SetInt(keys::COLLECT_GEMS, 1);
    // The magnet sphere and the collector need a body to meet the gems.
    auto& magnetBody = magnet->Object().AddComponent<engine::RigidBody>();
    // Kinematic, so that physics does not push or drop the magnet, which is placed by following
    // the player.
    magnetBody.isKinematic = true;
    engine::SceneObject& place = ctx.Object("Place", nullptr, glm::vec3(2.5f, 1.5f, 0.0f));
    spawner->PlaceGem(place.GetTransform());
    ctx.Seconds(2.0f);
    EXPECT_NEAR(bar->FillAmount(), 0.2f, kTol);
    EXPECT_TRUE(ChildrenTagged(*level, "Gem").empty());
}

} // namespace
