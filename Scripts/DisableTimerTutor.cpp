#include "Scripts/DisableTimerTutor.h"

#include "platform/input/Input.h"

namespace game {

void DisableTimerTutor::Tick(float)
{
    const auto* input = GetScene().Service<engine::InputService>();
    if (input == nullptr || !input->PointerPressedThisFrame()) {
        return;
    }
    Object().SetActive(false);
    if (engine::SceneObject* screen = Object().Parent()) {
        screen->SetActive(false);
    }
    GetScene().SetTimeScale(1.0f);
}

} // namespace game
