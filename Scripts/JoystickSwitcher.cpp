#include "Scripts/JoystickSwitcher.h"

#include "Scripts/ContentChecks.h"

#include "platform/input/Input.h"
#include "Scripts/SpinWheel.h"

namespace game {

namespace {

void SceneContract(const JoystickSwitcher& switcher, engine::ContentCheck& check)
{
    const engine::SceneObject* joystick = switcher.joystick.Get();
    if (joystick == nullptr || joystick->GetComponent<engine::Joystick>() == nullptr) {
        check.Error(switcher, "JoystickSwitcher.joystick: set it to the object of the on-screen Joystick");
    }
}

} // namespace

void JoystickSwitcher::Describe(engine::TypeBuilder<JoystickSwitcher>& t)
{
    t.Field("joystick", &JoystickSwitcher::joystick);
    t.Check(SceneContract);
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
