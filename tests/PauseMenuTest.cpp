#include "Scripts/PauseMenu.h"

#include "tests/support/GameTestContext.h"

#include <gtest/gtest.h>

namespace {

/// A pause button with its overlay, as the battle screen carries them.
struct PauseFixture : GameTestContext {
    engine::SceneObject& overlay = Object("PauseOverlay");
    engine::SceneObject& button = Object("PauseButton");
    game::PauseMenu& pause = button.AddComponent<game::PauseMenu>();

    PauseFixture()
    {
        overlay.SetActive(false);
        pause.overlay = overlay.Ref();
        Frame();
    }
};

class PauseTimeScale : public ::testing::TestWithParam<float> {};

TEST_P(PauseTimeScale, ResumeRestoresTheScaleItFound)
{
    PauseFixture f;
    f.Scene().SetTimeScale(GetParam());
    f.pause.Pause();
    EXPECT_EQ(f.Scene().TimeScale(), 0.0f);
    EXPECT_TRUE(f.overlay.ActiveSelf());
    // A second pause must not overwrite the saved scale with 0.
    f.pause.Pause();
    f.Frames(3);
    f.pause.Resume();
    EXPECT_EQ(f.Scene().TimeScale(), GetParam());
    EXPECT_FALSE(f.overlay.ActiveSelf());
    EXPECT_FALSE(f.pause.isPaused);
}

INSTANTIATE_TEST_SUITE_P(PauseMenu, PauseTimeScale, ::testing::Values(1.0f, 0.5f, 2.0f));

TEST(PauseMenu, DoesNotPauseOverAScreenThatHoldsTheBattle)
{
    PauseFixture f;
    f.Scene().SetTimeScale(0.0f);
    f.pause.Pause();
    EXPECT_FALSE(f.pause.isPaused);
    EXPECT_FALSE(f.overlay.ActiveSelf());
    // Nothing to resume: the screen underneath keeps the battle stopped.
    f.pause.Resume();
    f.pause.TogglePause();
    EXPECT_EQ(f.Scene().TimeScale(), 0.0f);
    EXPECT_FALSE(f.overlay.ActiveSelf());
}

TEST(PauseMenu, BackKeyClosesOtherScreensFirstThenPausesOrResumes)
{
    PauseFixture f;
    int asked = 0;
    // Another screen is up and closes: no pause.
    game::PauseMenu::BackKey(f.Scene(), [&] { ++asked; return true; });
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(f.pause.isPaused);
    // Nothing else to close: the battle pauses.
    game::PauseMenu::BackKey(f.Scene(), [&] { ++asked; return false; });
    EXPECT_TRUE(f.pause.isPaused);
    // Paused with the settings open over the pause: they close, the battle stays paused.
    game::PauseMenu::BackKey(f.Scene(), [&] { ++asked; return true; });
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(f.pause.isPaused);
    EXPECT_EQ(f.Scene().TimeScale(), 0.0f);
    // Paused with nothing over it: the key resumes.
    game::PauseMenu::BackKey(f.Scene(), [&] { ++asked; return false; });
    EXPECT_FALSE(f.pause.isPaused);
    EXPECT_EQ(f.Scene().TimeScale(), 1.0f);
}

TEST(PauseMenu, KeysOutsideABattleOnlyCloseScreens)
{
    PauseFixture f;
    f.button.SetActive(false);
    f.Frame();
    bool asked = false;
    game::PauseMenu::BackKey(f.Scene(), [&] { asked = true; return false; });
    game::PauseMenu::PauseKey(f.Scene());
    EXPECT_TRUE(asked);
    EXPECT_FALSE(f.pause.isPaused);
    EXPECT_EQ(f.Scene().TimeScale(), 1.0f);
}

TEST(PauseMenu, PauseKeyTogglesAndTheBattleGoingAwayTakesTheOverlay)
{
    PauseFixture f;
    game::PauseMenu::PauseKey(f.Scene());
    EXPECT_TRUE(f.pause.isPaused);
    game::PauseMenu::PauseKey(f.Scene());
    EXPECT_FALSE(f.pause.isPaused);
    EXPECT_EQ(f.Scene().TimeScale(), 1.0f);

    game::PauseMenu::PauseKey(f.Scene());
    f.button.SetActive(false);
    EXPECT_FALSE(f.pause.isPaused);
    EXPECT_FALSE(f.overlay.ActiveSelf());
}

} // namespace
