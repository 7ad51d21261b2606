/*
 * Pauses the game when the screen is activated and lets a held touch close it while the store
 * lacks its key. Activated stops time and Tick undoes that, so closing depends on Tick still being
 * called at a time scale of 0. HasWayOut inspects the content for the other ways to close, for the
 * check here and for other screens that pause.
 */
#include "Scripts/TutorBehav.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/DisableTimerTutor.h"
#include "Scripts/JoystickSwitcher.h"
#include "Scripts/Keys.h"
#include "Scripts/Services.h"

#include "platform/content/Content.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"

namespace game {

namespace {

void SceneContract(const TutorBehav& tutor, engine::ContentCheck& check)
{
    const engine::SceneObject& screen = tutor.Object();
    if (screen.ChildCount() == 0) {
        check.Error(tutor, "TutorBehav: the screen's first child is its window, hidden with it; add one");
    }
    if (!TutorBehav::HasWayOut(screen)) {
        check.Error(tutor, "TutorBehav: once \"Tutor\" exists the screen still pauses but no longer closes on a touch; give it "
                           "another way out: a child with DisableTimerTutor, or a button that hides the screen (SetActive false) "
                           "with a JoystickSwitcher on the screen to let time run again");
    }
}

} // namespace

bool TutorBehav::HasWayOut(const engine::SceneObject& screen)
{
    // Only direct children count; a DisableTimerTutor deeper down is not found.
    for (size_t i = 0; i < screen.ChildCount(); ++i) {
        const engine::SceneObject* child = screen.Child(i);
        if (child != nullptr && child->GetComponent<DisableTimerTutor>() != nullptr) {
            return true;
        }
    }
    // Hiding the screen alone would leave the time scale at 0, so without a JoystickSwitcher no
    // button is even looked at.
    if (screen.GetComponent<JoystickSwitcher>() == nullptr) {
        return false;
    }
    bool hides = false;
    checks::WalkObjects(screen, [&](const engine::SceneObject& object) {
        const auto* button = object.GetComponent<engine::Button>();
        if (button == nullptr) {
            return;
        }
        for (size_t i = 0; i < button->operations.size(); ++i) {
            // The three lists are read by the same index, and the later two may be shorter. A
            // "SetActive" aimed at the screen but without an argument reads as an empty string,
            // not "false", and does not count.
            const engine::SceneObject* target = i < button->targets.size() ? button->targets[i].Get() : nullptr;
            const std::string argument = i < button->arguments.size() ? button->arguments[i] : std::string();
            hides = hides || (button->operations[i] == "SetActive" && target == &screen && argument == "false");
        }
    });
    return hides;
}

void TutorBehav::Describe(engine::TypeBuilder<TutorBehav>& t)
{
    t.Check(SceneContract);
}

void TutorBehav::Activated()
{
    GetScene().SetTimeScale(0.0f);
}

void TutorBehav::Tick(float)
{
    const auto* input = GetScene().Service<engine::InputService>();
    if (input == nullptr || !input->PointerHeld()) {
        return;
    }
    engine::KeyValueStore& store = Store(*this);
    // Leaving before the time scale is touched keeps the game paused for the screen's other way
    // out.
    if (store.HasKey(keys::TUTOR)) {
        return;
    }
    GetScene().SetTimeScale(1.0f);
    store.SetInt(keys::TUTOR, 1);
    if (engine::SceneObject* window = Object().Child(0)) {
        window->SetActive(false);
    }
    Object().SetActive(false);
}

} // namespace game
