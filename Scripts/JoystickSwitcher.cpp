#include "Scripts/JoystickSwitcher.h"

#include "Scripts/SpinWheel.h"

namespace game {

void JoystickSwitcher::Describe(engine::TypeBuilder<JoystickSwitcher>& t)
{
    t.Field("joystick", &JoystickSwitcher::joystick);
}

void JoystickSwitcher::Activated()
{
    if (engine::SceneObject* stick = joystick.Get()) {
        stick->SetActive(false);
    }
}

void JoystickSwitcher::Deactivated()
{
    // An overlay closed over the open reward wheel (a level-up in the step
    // that reached a crate) leaves the battle paused: only closing the wheel
    // resumes it.
    if (GetScene().FindFirst<SpinWheel>() != nullptr) {
        return;
    }
    GetScene().SetTimeScale(1.0f);
    // While the scene is being torn down everything is on its way out; do not
    // bring the joystick back then.
    engine::SceneObject* stick = joystick.Get();
    if (stick != nullptr && !stick->IsDestroyPending()) {
        stick->SetActive(true);
    }
}

} // namespace game
