#pragma once

#include "platform/scene/Scene.h"

#include <functional>

namespace game {

/// The battle's pause: `Pause` keeps the time scale it found and stops the
/// battle under `overlay`; `Resume` hides the overlay and puts that time scale
/// back. A battle that another screen already holds at time scale 0 (the
/// upgrade choice, the reward wheel, a tutorial, a result screen) is not
/// paused again, so resuming never starts a battle under such a screen.
///
/// Sits on an object that is active exactly while a battle runs (the pause
/// button of the battle screen), so that a search for it finds a battle.
class PauseMenu : public engine::Component {
public:
    /// The overlay with Resume, Settings and Back to menu.
    engine::ObjectRef overlay;
    /// The time scale found by the last `Pause`.
    float savedTimeScale = 1.0f;
    /// True from `Pause` until `Resume` or `BackToMenu`.
    bool isPaused = false;

    void Pause();
    void Resume();
    void TogglePause();
    /// Leaves the battle the game's own way (the end manager's return to the menu).
    void BackToMenu();

    /// The back key (Escape, Android back, gamepad B): `closeOther` gets the
    /// first chance (the screens a button closes, the settings over the pause
    /// among them); with nothing to close, a running battle pauses, or resumes
    /// when it is paused. Without a running battle only `closeOther` runs.
    static void BackKey(engine::Scene& scene, const std::function<bool()>& closeOther);
    /// P and a gamepad's Start: pause or resume a running battle.
    static void PauseKey(engine::Scene& scene);

    static void Describe(engine::TypeBuilder<PauseMenu>& t);

protected:
    void Deactivated() override;

private:
    void ShowOverlay(bool shown);
};

} // namespace game
