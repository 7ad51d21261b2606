#include "Scripts/PauseMenu.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/GameEndManager.h"

namespace game {

namespace {

void SceneContract(const PauseMenu& pause, engine::ContentCheck& check)
{
    if (pause.overlay.Get() == nullptr) {
        check.Error(pause, "PauseMenu.overlay: set it to the overlay with Resume and Back to menu that a pause shows");
    } else if (pause.overlay.Get() == &pause.Object()) {
        check.Error(pause, "PauseMenu.overlay: the overlay must be another object; the pause sits on one that stays "
                           "active while the battle runs");
    }
}

} // namespace

void PauseMenu::ShowOverlay(bool shown)
{
    if (engine::SceneObject* object = overlay.Get()) {
        object->SetActive(shown);
    }
}

void PauseMenu::Pause()
{
    engine::Scene& scene = GetScene();
    // Another screen holds the battle already; a pause over it would only
    // start the battle under that screen when it resumed.
    if (isPaused || scene.TimeScale() <= 0.0f) {
        return;
    }
    savedTimeScale = scene.TimeScale();
    isPaused = true;
    scene.SetTimeScale(0.0f);
    ShowOverlay(true);
}

void PauseMenu::Resume()
{
    if (!isPaused) {
        return;
    }
    isPaused = false;
    ShowOverlay(false);
    GetScene().SetTimeScale(savedTimeScale);
}

void PauseMenu::TogglePause()
{
    if (isPaused) {
        Resume();
    } else {
        Pause();
    }
}

void PauseMenu::BackToMenu()
{
    isPaused = false;
    ShowOverlay(false);
    if (GameEndManager* manager = GameEndManager::singletone) {
        manager->ReturnToMainMenu();
    }
}

void PauseMenu::Deactivated()
{
    // The battle went away under the pause (a return to the menu by another
    // way): the overlay goes with it; the time scale is the return's business.
    if (isPaused) {
        isPaused = false;
        ShowOverlay(false);
    }
}

void PauseMenu::BackKey(engine::Scene& scene, const std::function<bool()>& closeOther)
{
    // A screen over the pause (its settings) closes before the pause does.
    if (closeOther && closeOther()) {
        return;
    }
    if (PauseMenu* pause = scene.FindFirst<PauseMenu>()) {
        pause->TogglePause();
    }
}

void PauseMenu::PauseKey(engine::Scene& scene)
{
    if (PauseMenu* pause = scene.FindFirst<PauseMenu>()) {
        pause->TogglePause();
    }
}

void PauseMenu::Describe(engine::TypeBuilder<PauseMenu>& t)
{
    t.Field("overlay", &PauseMenu::overlay)
        .Field("savedTimeScale", &PauseMenu::savedTimeScale)
        .Field("isPaused", &PauseMenu::isPaused)
        .Operation("Pause", &PauseMenu::Pause)
        .Operation("Resume", &PauseMenu::Resume)
        .Operation("TogglePause", &PauseMenu::TogglePause)
        .Operation("BackToMenu", &PauseMenu::BackToMenu);
    t.Check(SceneContract);
}

} // namespace game
