/*
 * Waits each frame for a pointer press, then switches off its own object and its parent and sets
 * the time scale to 1.
 */
#include "Scripts/DisableTimerTutor.h"

#include "platform/content/Content.h"
#include "platform/input/Input.h"

namespace game {

void DisableTimerTutor::Describe(engine::TypeBuilder<DisableTimerTutor>& t)
{
    t.Check([](const DisableTimerTutor& closer, engine::ContentCheck& check) {
        if (closer.Object().Parent() == nullptr) {
            check.Error(closer, "DisableTimerTutor: it closes its parent, the screen; put it on a child of the screen");
        }
    });
}

void DisableTimerTutor::Tick(float)
{
    const auto* input = GetScene().Service<engine::InputService>();
    if (input == nullptr || !input->PointerPressedThisFrame()) {
        return;
    }
    // Both objects lose their own active flag, so showing the screen again also needs this child
    // shown.
    Object().SetActive(false);
    if (engine::SceneObject* screen = Object().Parent()) {
        screen->SetActive(false);
    }
    GetScene().SetTimeScale(1.0f);
}

} // namespace game
