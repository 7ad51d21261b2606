/*
 * Exercises AudioController through named operations, a UI click and the deactivation of scene
 * objects, then reads back what reached the audio layer. Each test builds its own GameTestContext,
 * whose audio side records play and stop events. CueHistory turns the events of one source into a
 * string with P for a play and S for a stop. Setup sounds are cleared from that record where they
 * would blur the result, so the order of setup, ClearEvents and action matters.
 */
#include "support/BattleFixtures.h"

#include "Scripts/ClickBtnEvent.h"
#include "Scripts/DisableBattleSound.h"
#include "Scripts/LevelTimer.h"

#include <gtest/gtest.h>

namespace {

using battletest::CueHistory;

// The pointer to member lets one test body reach a different source in each case, with history as
// the events that source must show after two calls.
struct OperationCase {
    const char* operation;
    engine::Ref<engine::AudioSource> game::AudioController::*cue;
    const char* history;
};

class AudioControllerOperations : public ::testing::TestWithParam<OperationCase> {};

// Each button operation reaches its own cue and no other.
TEST_P(AudioControllerOperations, PlayOrStopTheirCue)
{
    const OperationCase& c = GetParam();
    GameTestContext ctx;
    game::AudioController& audio = battletest::Audio(ctx);
    // Playing, so that a stop has something to silence.
    (audio.*c.cue)->Play();
    // Clears the record but leaves the source playing, so the setup Play is not counted and a stop
    // still has work to do.
    ctx.Audio().ClearEvents();
    battletest::Call(ctx, audio, c.operation);
    battletest::Call(ctx, audio, c.operation);
    EXPECT_EQ(CueHistory(ctx, *(audio.*c.cue).Get()), c.history);
    // The total over all sources must equal this cue's own count. For "PP" that is 2, so a third
    // event from another source would fail here even though the cue's history matches.
    EXPECT_EQ(ctx.Audio().Events().size(), std::string(c.history).size());
}

// The last argument names each case after its operation, so operation names must stay unique and
// alphanumeric for GoogleTest to accept them.
INSTANTIATE_TEST_SUITE_P(
    AudioController, AudioControllerOperations,
    ::testing::Values(OperationCase{"Click", &game::AudioController::clickSound, "PP"},
                      OperationCase{"ShootPlay", &game::AudioController::shootSound, "PP"},
                      OperationCase{"BattlePlay", &game::AudioController::battleSound1, "PP"},
                      // A second stop of a silent source does nothing.
                      OperationCase{"BattleStop", &game::AudioController::battleSound1, "S"}),
    [](const ::testing::TestParamInfo<OperationCase>& param) { return std::string(param.param.operation); });

TEST(AudioController, ClickOnAnElementRestartsTheClickSound)
{
    GameTestContext ctx;
    game::AudioController& audio = battletest::Audio(ctx);
    engine::SceneObject& canvas = ctx.Object("Canvas");
    canvas.AddComponent<engine::Canvas>();
    engine::SceneObject& button = ctx.Object("Button", &canvas);
    button.AddComponent<engine::RectLayout>();
    button.AddComponent<game::ClickBtnEvent>();

    EXPECT_TRUE(ctx.Ui().ClickObject(button));
    // Lets time pass between the clicks, so that the zero elapsed time checked at the end shows a
    // restart and not a sound that never advanced.
    ctx.Frame();
    EXPECT_TRUE(audio.clickSound->IsPlaying());
    EXPECT_TRUE(ctx.Ui().ClickObject(button));
    EXPECT_EQ(CueHistory(ctx, *audio.clickSound.Get()), "PP");
    EXPECT_FLOAT_EQ(audio.clickSound->Elapsed(), 0.0f);
}

TEST(AudioController, GoingAwayOfADisableBattleSoundObjectRestartsTheMusic)
{
    GameTestContext ctx;
    game::AudioController& audio = battletest::Audio(ctx);
    engine::SceneObject& battle = ctx.Object("Battle");
    // The battle clock has to be active for the music to come back; the last part of this test
    // switches it off and expects silence.
    battle.AddComponent<game::LevelTimer>();
    engine::SceneObject& wall = ctx.Object("BossWall");
    wall.AddComponent<game::DisableBattleSound>();
    // Starts from silent music and an empty record, so each P below comes from a
    // DisableBattleSound object.
    audio.BattleStop();
    ctx.Audio().ClearEvents();

    wall.SetActive(false);
    EXPECT_EQ(CueHistory(ctx, *audio.battleSound1.Get()), "P");
    // Coming back adds no play, and it also leaves the wall active again so that destroying it has
    // something to deactivate.
    wall.SetActive(true);
    EXPECT_EQ(CueHistory(ctx, *audio.battleSound1.Get()), "P");

    // Destruction is a deactivation too.
    ctx.Scene().Destroy(wall);
    // Reading the history a frame later keeps the check independent of whether Destroy finishes
    // its work inside the call.
    ctx.Frame();
    EXPECT_EQ(CueHistory(ctx, *audio.battleSound1.Get()), "PP");

    // Back in the menu (the battle clock off), a boss thrown away with its
    // level does not start the battle music again.
    engine::SceneObject& boss = ctx.Object("Boss");
    boss.AddComponent<game::DisableBattleSound>();
    // The clock goes off before the boss is destroyed; in the opposite order the boss would leave
    // during a running battle and the music would start.
    battle.SetActive(false);
    ctx.Audio().ClearEvents();
    ctx.Scene().Destroy(boss);
    ctx.Frame();
    EXPECT_EQ(CueHistory(ctx, *audio.battleSound1.Get()), "");
}

TEST(AudioController, MissingCuesAndManagerAreSkipped)
{
    GameTestContext ctx;
    engine::SceneObject& o = ctx.Object("Audio");
    // Added by hand with no cue assigned, so the three operations below meet empty references.
    game::AudioController& audio = o.AddComponent<game::AudioController>();
    // The instance pointer is already set when AddComponent returns, before a frame has run.
    EXPECT_EQ(game::AudioController::singletone, &audio);
    audio.Click();
    audio.BattlePlay();
    audio.BattleStop();
    EXPECT_TRUE(ctx.Audio().Events().empty());

    // With the controller gone the static pointer must be null again, and the wall's deactivation
    // has to cope with that.
    ctx.Scene().Destroy(o);
    engine::SceneObject& wall = ctx.Object("BossWall");
    wall.AddComponent<game::DisableBattleSound>();
    ctx.Frame();
    EXPECT_EQ(game::AudioController::singletone, nullptr);
    wall.SetActive(false);
    EXPECT_TRUE(ctx.Audio().Events().empty());
}

} // namespace
