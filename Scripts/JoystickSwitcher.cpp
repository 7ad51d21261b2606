#include "Scripts/JoystickSwitcher.h"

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
    GetScene().SetTimeScale(1.0f);
    // While the scene is being torn down everything is on its way out; do not
    // bring the joystick back then.
    engine::SceneObject* stick = joystick.Get();
    if (stick != nullptr && !stick->IsDestroyPending()) {
        stick->SetActive(true);
    }
}

} // namespace game
