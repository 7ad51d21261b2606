/*
 * Runs a battle clock frame by frame and checks what it does to its label, the strike buttons, the
 * music, the tutorial and the bosses. Battle builds the screen with a given number of seconds
 * left; a test then writes the clock's public fields or calls its methods by name, runs frames of
 * 1/60 s, and reads the outcome from the screen, the scene or the store. Several tests set the
 * time scale to zero, which stops the count and the charge while the buttons are still refreshed.
 * The boss tests wire a spawner to the same kind of clock through BossScene.
 */
#include "support/BattleFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using battletest::Battle;
using battletest::BattleScreen;

namespace {

// Seconds on the clock before the first frame, and the label after it. 121 becomes 120.98, which
// reads "2:0".
struct LabelCase {
    float start;
    const char* shown;
};

class LevelTimerLabel : public ::testing::TestWithParam<LabelCase> {};

// The label is built after the frame's count, so a fresh 600 already reads 9:59.
TEST_P(LevelTimerLabel, ShowsMinutesAndSecondsAfterTheFirstFrame)
{
    GameTestContext ctx;
    BattleScreen b = Battle(ctx, GetParam().start);
    ctx.Frame();
    EXPECT_EQ(b.label->GetText(), GetParam().shown);
}

// 65.4 drops to 65.38, one minute and five whole seconds, shown as "1:5" because the seconds are
// not padded. 3600.5 shows that minutes run past 59 instead of rolling over into hours.
INSTANTIATE_TEST_SUITE_P(Clock, LevelTimerLabel,
                         ::testing::Values(LabelCase{600.0f, "9:59"}, LabelCase{59.5f, "0:59"}, LabelCase{65.4f, "1:5"},
                                           LabelCase{10.0f, "0:9"}, LabelCase{121.0f, "2:0"}, LabelCase{3600.5f, "60:0"}));

TEST(LevelTimer, ClockTextTruncatesWithoutLeadingZeros)
{
    EXPECT_EQ(game::LevelTimer::ClockText(600.0f), "10:0");
    EXPECT_EQ(game::LevelTimer::ClockText(65.4f), "1:5");
    // Fractions are cut, not rounded: 9.99 stays at 9 seconds, and 59.999 below must not become
    // "1:0".
    EXPECT_EQ(game::LevelTimer::ClockText(9.99f), "0:9");
    EXPECT_EQ(game::LevelTimer::ClockText(59.999f), "0:59");
}

TEST(LevelTimer, WinsOnTheFirstFrameAtHalfASecondAndShowsTenMinutes)
{
    GameTestContext ctx;
    battletest::EndScreens ends = battletest::Ends(ctx);
    // 0.54 reaches 0.49 on the third frame: 0.5233, 0.5067, 0.49.
    BattleScreen b = Battle(ctx, 0.54f);
    // Two frames leave 0.5067, still above the half second that wins, though the label already
    // reads "0:0".
    ctx.Frames(2);
    EXPECT_FALSE(ends.winPopup->ActiveSelf());
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 1.0f);
    EXPECT_EQ(b.label->GetText(), "0:0");

    ctx.Frame();
    EXPECT_TRUE(ends.winPopup->ActiveSelf());
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 0.0f);
    // Winning refills the clock to 600 in the same frame, and the label is built after that, so it
    // reads "10:0" and not "9:59".
    EXPECT_FLOAT_EQ(b.clock->timer, 600.0f);
    EXPECT_EQ(b.label->GetText(), "10:0");

    // Behind the win screen nothing moves.
    ctx.Frames(30);
    EXPECT_FLOAT_EQ(b.clock->timer, 600.0f);
    EXPECT_EQ(b.label->GetText(), "10:0");
}

TEST(LevelTimer, StandsStillAtTimeScaleZero)
{
    GameTestContext ctx;
    battletest::EndScreens ends = battletest::Ends(ctx);
    // One running frame would take 0.51 to 0.4933 and win, so even a single counted frame would
    // show up here.
    BattleScreen b = Battle(ctx, 0.51f);
    ctx.Scene().SetTimeScale(0.0f);
    ctx.Frames(120);
    EXPECT_FLOAT_EQ(b.clock->timer, 0.51f);
    EXPECT_FLOAT_EQ(b.clock->fillCount, 0.0f);
    EXPECT_FALSE(ends.winPopup->ActiveSelf());
    EXPECT_EQ(b.label->GetText(), "0:0");
}

TEST(LevelTimer, ChargesSuperInAHundredSecondsAndUltimateInTwoHundred)
{
    GameTestContext ctx;
    BattleScreen b = Battle(ctx, 600.0f);
    // The charge grows by 0.01 a second: 0.99 after 99 s, then 1.01 two seconds later, past the
    // 1.0 that the super strike needs.
    ctx.Seconds(99.0f);
    EXPECT_FALSE(b.SuperButton().IsInteractable());
    EXPECT_LT(b.super->FillAmount(), 1.0f);
    ctx.Seconds(2.0f);
    EXPECT_TRUE(b.SuperButton().IsInteractable());
    EXPECT_TRUE(b.SuperReady());
    EXPECT_FALSE(b.UltimateButton().IsInteractable());
    // The ultimate needs a charge of 2.0, so its image shows half the charge: 1.01 / 2 = 0.505.
    EXPECT_NEAR(b.ultimate->FillAmount(), 0.505f, 0.002f);

    // 199 s in total give 1.99, just short of the ultimate; the next two seconds bring 2.01.
    ctx.Seconds(98.0f);
    EXPECT_FALSE(b.UltimateButton().IsInteractable());
    ctx.Seconds(2.0f);
    // Both may be ready together; the charge itself is not capped.
    EXPECT_TRUE(b.UltimateButton().IsInteractable());
    EXPECT_TRUE(b.UltimateReady());
    EXPECT_TRUE(b.SuperButton().IsInteractable());
    EXPECT_NEAR(b.clock->fillCount, 2.01f, 0.002f);
    EXPECT_FLOAT_EQ(b.super->FillAmount(), 1.0f);
}

// What the strike buttons show for a charge and the strikes used before it.
struct StrikeCase {
    const char* name;
    float charge;
    // Names of clock methods, called in this order before the frame that refreshes the buttons.
    std::vector<const char*> strikes;
    bool ultimate;
    bool super;
    // The charge left once the strikes are paid for; the paused frame must not change it.
    float chargeAfter;
};

class LevelTimerStrikes : public ::testing::TestWithParam<StrikeCase> {};

TEST_P(LevelTimerStrikes, ButtonsFollowTheChargeAndTheStrikesUsed)
{
    const StrikeCase& c = GetParam();
    GameTestContext ctx;
    BattleScreen b = Battle(ctx, 600.0f);
    // Paused, so that the frame's charge adds nothing and only the rules show.
    ctx.Scene().SetTimeScale(0.0f);
    // Set before the strikes are called, since they spend from this charge.
    b.clock->fillCount = c.charge;
    for (const char* strike : c.strikes) {
        battletest::Call(ctx, *b.clock, strike);
    }
    ctx.Frame();
    EXPECT_EQ(b.UltimateButton().IsInteractable(), c.ultimate);
    EXPECT_EQ(b.UltimateReady(), c.ultimate);
    EXPECT_EQ(b.SuperButton().IsInteractable(), c.super);
    EXPECT_EQ(b.SuperReady(), c.super);
    EXPECT_FLOAT_EQ(b.clock->fillCount, c.chargeAfter);
}

// FillCountMinus takes 0.5 and FillCountZero takes everything. After one super, 3.0 becomes 2.5:
// enough for the ultimate, which stays locked because a super was used, while the super stays on.
// After two supers, 4.0 becomes 3.0 and the super is locked as well, so the count of strikes
// decides there, not the charge.
INSTANTIATE_TEST_SUITE_P(
    Clock, LevelTimerStrikes,
    ::testing::Values(StrikeCase{"Empty", 0.0f, {}, false, false, 0.0f},
                      StrikeCase{"HalfSuper", 0.99f, {}, false, false, 0.99f},
                      StrikeCase{"SuperFull", 1.0f, {}, false, true, 1.0f},
                      StrikeCase{"BothFull", 2.0f, {}, true, true, 2.0f},
                      StrikeCase{"OneSuperAtExactlyFull", 1.0f, {"FillCountMinus"}, false, false, 0.5f},
                      StrikeCase{"OneSuperWithChargeToSpare", 3.0f, {"FillCountMinus"}, false, true, 2.5f},
                      StrikeCase{"TwoSupers", 4.0f, {"FillCountMinus", "FillCountMinus"}, false, false, 3.0f},
                      StrikeCase{"Ultimate", 2.0f, {"FillCountZero"}, false, false, 0.0f},
                      StrikeCase{"UltimateWithChargeToSpare", 5.0f, {"FillCountZero"}, false, false, 0.0f}),
    [](const ::testing::TestParamInfo<StrikeCase>& param) { return std::string(param.param.name); });

TEST(LevelTimer, OneSuperStrikeLocksTheUltimateForTheRestOfTheBattle)
{
    GameTestContext ctx;
    BattleScreen b = Battle(ctx, 600.0f);
    b.clock->fillCount = 1.0f;
    ctx.Frame();
    battletest::Call(ctx, *b.clock, "FillCountMinus");
    // Far more than either strike costs, so a locked button can only come from the strike already
    // used. The ultimate's image still fills up; the lock shows on the button alone.
    b.clock->fillCount = 5.0f;
    ctx.Frames(10);
    EXPECT_FLOAT_EQ(b.ultimate->FillAmount(), 1.0f);
    EXPECT_FALSE(b.UltimateButton().IsInteractable());
    EXPECT_TRUE(b.SuperButton().IsInteractable());
}

TEST(LevelTimer, ActivationStartsTheMusicAndClearsTheStrikesButNotTheClock)
{
    GameTestContext ctx;
    game::AudioController& audio = battletest::Audio(ctx);
    BattleScreen b = Battle(ctx, 600.0f);
    // The history gains a P when the music is played and an S when it is stopped; building the
    // battle has already played it once.
    EXPECT_EQ(battletest::CueHistory(ctx, *audio.battleSound1.Get()), "P");
    b.clock->fillCount = 2.5f;
    ctx.Frame();
    // Proves that the ultimate was on beforehand, otherwise finding it off after the reactivation
    // would say nothing.
    ASSERT_TRUE(b.UltimateButton().IsInteractable());

    // Values a fresh clock would not have, so that the checks below can tell what was cleared from
    // what was kept.
    b.clock->superCount = 2;
    b.clock->timer = 300.0f;
    b.clock->isFirstBossSpawn = true;
    b.clock->isFirstBossDead = true;
    b.screen->SetActive(false);
    EXPECT_EQ(battletest::CueHistory(ctx, *audio.battleSound1.Get()), "PS");

    // No frame runs between this call and the checks, so the activation itself has to clear the
    // charge and switch the buttons off.
    b.screen->SetActive(true);
    EXPECT_EQ(battletest::CueHistory(ctx, *audio.battleSound1.Get()), "PSP");
    EXPECT_EQ(b.clock->superCount, 0);
    EXPECT_FLOAT_EQ(b.clock->fillCount, 0.0f);
    EXPECT_FALSE(b.UltimateButton().IsInteractable());
    EXPECT_FALSE(b.UltimateReady());
    EXPECT_FALSE(b.SuperButton().IsInteractable());
    EXPECT_FALSE(b.SuperReady());
    EXPECT_FLOAT_EQ(b.clock->timer, 300.0f);
    EXPECT_TRUE(b.clock->isFirstBossSpawn);
    EXPECT_TRUE(b.clock->isFirstBossDead);
}

TEST(LevelTimer, SuperStrikeTutorialPausesOnceUntilDismissed)
{
    GameTestContext ctx;
    BattleScreen b = Battle(ctx, 600.0f, /*tutorialPending=*/true);
    // One frame adds 1/6000: 0.9997 is full on the second frame.
    b.clock->fillCount = 0.9997f;
    ctx.Frame();
    EXPECT_FALSE(b.superstrikeTutor->ActiveSelf());
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 1.0f);

    ctx.Frame();
    EXPECT_TRUE(b.superstrikeTutor->ActiveSelf());
    EXPECT_TRUE(b.tutor->ActiveSelf());
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 0.0f);
    EXPECT_TRUE(b.SuperButton().IsInteractable());

    // Something else resuming the game does not get past the tutorial.
    ctx.Scene().SetTimeScale(1.0f);
    ctx.Frame();
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 0.0f);

    // Dismissing stores SUPER = 1, hides both objects and restores the time scale.
    battletest::Call(ctx, *b.clock, "DisableSuperStrikeTutor");
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 1.0f);
    EXPECT_EQ(ctx.store.GetInt("SUPER"), 1);
    EXPECT_FALSE(b.superstrikeTutor->ActiveSelf());
    EXPECT_FALSE(b.tutor->ActiveSelf());

    // The charge is still full in these frames, so the stored flag is what keeps the tutorial
    // closed.
    ctx.Frames(5);
    EXPECT_FALSE(b.superstrikeTutor->ActiveSelf());
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 1.0f);

    // A second press once the flag exists changes nothing.
    ctx.Scene().SetTimeScale(0.0f);
    b.superstrikeTutor->SetActive(true);
    battletest::Call(ctx, *b.clock, "DisableSuperStrikeTutor");
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 0.0f);
    EXPECT_TRUE(b.superstrikeTutor->ActiveSelf());
}

TEST(LevelTimer, TutorialNeverShowsAfterTwoSuperStrikes)
{
    GameTestContext ctx;
    BattleScreen b = Battle(ctx, 600.0f, /*tutorialPending=*/true);
    // The tutorial is pending and 3.0 is more than a full charge; only the count of two holds it
    // back.
    b.clock->superCount = 2;
    b.clock->fillCount = 3.0f;
    ctx.Frames(3);
    EXPECT_FALSE(b.superstrikeTutor->ActiveSelf());
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 1.0f);
}

TEST(LevelTimer, SingletoneIsForgottenWithItsClock)
{
    GameTestContext ctx;
    BattleScreen b = Battle(ctx, 600.0f);
    EXPECT_EQ(game::LevelTimer::singletone, b.clock);
    ctx.Scene().Destroy(*b.screen);
    ctx.Frame();
    EXPECT_EQ(game::LevelTimer::singletone, nullptr);
}

} // namespace

#include "Scripts/EnemySpawner.h"

namespace {

/// The clock with the enemy spawner, a player at the origin and the two boss
/// templates (inactive objects tagged "Boss1" and "Boss2").
struct BossScene {
    // Declared first, so it is built before the other members and destroyed after them; their
    // pointers lead to objects made through it.
    GameTestContext ctx;
    game::AudioController* audio = nullptr;
    BattleScreen b;
    engine::SceneObject* player = nullptr;
    game::EnemySpawner* spawner = nullptr;

    BossScene(float timer, bool boss1Placed, bool boss1Dead)
    {
        // Made before Battle, so that the play at activation is the first P in Music().
        audio = &battletest::Audio(ctx);
        player = &ctx.Object("Player");
        player->SetTag("Player");
        engine::SceneObject& boss1 = ctx.Object("Boss1");
        boss1.SetTag("Boss1");
        // The templates carry the same tags as the bosses made from them. They stay inactive, so
        // that Bosses() can start from zero.
        boss1.SetActive(false);
        engine::SceneObject& boss2 = ctx.Object("Boss2");
        boss2.SetTag("Boss2");
        boss2.SetActive(false);
        engine::SceneObject& spawnerObject = battletest::Pending(ctx, "EnemySpawner");
        spawner = &spawnerObject.AddComponent<game::EnemySpawner>();
        spawner->boss1 = &boss1;
        spawner->boss2 = &boss2;
        // Activated only after both templates are set.
        spawnerObject.SetActive(true);
        b = Battle(ctx, timer);
        // Written after Battle returns, because the clock does not exist before that.
        b.clock->isFirstBossSpawn = boss1Placed;
        b.clock->isFirstBossDead = boss1Dead;
    }
    size_t Bosses(const char* tag) { return ctx.Scene().FindAllWithTag(tag).size(); }
    std::string Music() { return battletest::CueHistory(ctx, *audio->battleSound1.Get()); }
};

// The two flags are the clock's state before the first frame; boss1 and boss2 are the numbers of
// active bosses expected after the given frames. A boss marked as placed is only a flag here, so
// its count stays 0.
struct BossCase {
    const char* name;
    float timer;
    bool boss1Placed;
    bool boss1Dead;
    int frames;
    size_t boss1;
    size_t boss2;
};

class LevelTimerBosses : public ::testing::TestWithParam<BossCase> {};

// The tests read the clock from before the frame's count: a clock that crosses
// a mark during a frame asks on the next one.
TEST_P(LevelTimerBosses, AreAskedForAtTheirMarks)
{
    const BossCase& c = GetParam();
    BossScene s(c.timer, c.boss1Placed, c.boss1Dead);
    s.ctx.Frames(c.frames);
    EXPECT_EQ(s.Bosses("Boss1"), c.boss1);
    EXPECT_EQ(s.Bosses("Boss2"), c.boss2);
    EXPECT_EQ(s.b.clock->isFirstBossSpawn, c.boss1Placed || c.boss1 > 0);
    // Boss 2 uses up the dead flag: once it comes in, the flag is false again, and the clock is
    // back in the state where no second boss is asked for.
    EXPECT_EQ(s.b.clock->isFirstBossDead, c.boss1Dead && c.boss2 == 0);
    // The music stops when a boss comes in.
    EXPECT_EQ(s.Music(), c.boss1 + c.boss2 > 0 ? "PS" : "P");
}

// The marks are 450 and 250 seconds. From 450.01 the first frame still sees a value above the mark
// and then counts down to 449.99; the second frame sees that and brings the boss.
INSTANTIATE_TEST_SUITE_P(
    Clock, LevelTimerBosses,
    ::testing::Values(BossCase{"Boss1WaitsAt450", 450.01f, false, false, 1, 0, 0},
                      BossCase{"Boss1OnTheFrameAfterCrossing", 450.01f, false, false, 2, 1, 0},
                      BossCase{"Boss1OnlyOnce", 449.0f, false, false, 5, 1, 0},
                      BossCase{"Boss2NeverWhileBoss1Lives", 200.0f, true, false, 5, 0, 0},
                      BossCase{"Boss2WaitsAt250", 250.01f, true, true, 1, 0, 0},
                      BossCase{"Boss2OnTheFrameAfterCrossing", 250.01f, true, true, 2, 0, 1},
                      BossCase{"Boss2AtOnceWhenBoss1DiesLate", 100.0f, true, true, 1, 0, 1},
                      BossCase{"Boss2OnlyOnce", 100.0f, true, true, 5, 0, 1}),
    [](const ::testing::TestParamInfo<BossCase>& param) { return std::string(param.param.name); });

TEST(LevelTimer, BlockedBossIsAskedForAgainEveryFrame)
{
    BossScene s(300.0f, false, false);
    // A wall around the player covers all four diagonal boss spots.
    engine::SceneObject& wall = s.ctx.Object("Wall");
    // Centred on the player at the origin, the box reaches 6 units each way along x and z.
    wall.AddComponent<engine::BoxCollider>().SetSize(glm::vec3(12.0f, 2.0f, 12.0f));
    s.ctx.Frames(5);
    EXPECT_EQ(s.Bosses("Boss1"), 0u);
    // A refused spawn leaves the flag unset, so the clock keeps asking, and the music plays on.
    EXPECT_FALSE(s.b.clock->isFirstBossSpawn);
    EXPECT_EQ(s.Music(), "P");

    s.ctx.Scene().Destroy(wall);
    s.ctx.Frames(3);
    EXPECT_EQ(s.Bosses("Boss1"), 1u);
    EXPECT_TRUE(s.b.clock->isFirstBossSpawn);

    // Boss 1 dies late in the battle; boss 2 comes 5 units along +x from the player.
    // Its wall going away brought the music back; boss 2 stops it again.
    s.audio->BattlePlay();
    // Below 250 with boss 1 marked dead, so one frame is enough for boss 2.
    s.b.clock->timer = 200.0f;
    s.b.clock->isFirstBossDead = true;
    s.ctx.Frame();
    const std::vector<engine::SceneObject*> boss2 = s.ctx.Scene().FindAllWithTag("Boss2");
    ASSERT_EQ(boss2.size(), 1u);
    EXPECT_NEAR(glm::length(boss2[0]->GetTransform().Position() - glm::vec3(5.0f, 0.0f, 0.0f)), 0.0f, 1e-4f);
    // Start, stop for boss 1, the BattlePlay call above, stop for boss 2.
    EXPECT_EQ(s.Music(), "PSPS");
}

TEST(LevelTimer, GoneSpawnerMeansNoBossAndNoCrash)
{
    BossScene s(300.0f, false, false);
    s.ctx.Frame();
    ASSERT_EQ(s.Bosses("Boss1"), 1u);
    s.ctx.Scene().Destroy(s.spawner->Object());
    s.ctx.Frame();
    // With about 300 seconds left, this makes the clock want boss 1 again, now with no spawner to
    // ask. The count must stay at the one boss already there and the flag must stay false.
    s.b.clock->isFirstBossSpawn = false;
    s.ctx.Frames(3);
    EXPECT_EQ(s.Bosses("Boss1"), 1u);
    EXPECT_FALSE(s.b.clock->isFirstBossSpawn);
}

} // namespace
