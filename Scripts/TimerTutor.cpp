/*
 * Waits a fixed delay after the first run, then stops time and shows the tutorial screen with its
 * optional second object. Nothing in this class starts time again, so the content check insists
 * that the screen can be closed and takes its pointer along.
 */
#include "Scripts/TimerTutor.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/TutorBehav.h"

#include "platform/content/Content.h"

namespace game {

namespace {

void SceneContract(const TimerTutor& timer, engine::ContentCheck& check)
{
    const engine::SceneObject* screen = timer.timerTutor.Get();
    // The checks below look inside the screen, so they need one.
    if (screen == nullptr) {
        check.Error(timer, "TimerTutor.timerTutor: set it to the timer tutorial screen");
        return;
    }
    // A TutorBehav on the screen is accepted at once; any other screen must pass the same way-out
    // test that TutorBehav uses.
    if (screen->GetComponent<TutorBehav>() == nullptr && !TutorBehav::HasWayOut(*screen)) {
        check.Error(timer, "TimerTutor.timerTutor: the screen pauses the game; give it a child with DisableTimerTutor, or a button that hides it with a JoystickSwitcher on it");
    }
    const engine::SceneObject* second = timer.tutor.Get();
    // The second object may be unset, the screen itself or anything inside it, since those vanish
    // with the screen.
    if (second != nullptr && second != screen && !second->IsDescendantOf(*screen)) {
        check.Error(timer, "TimerTutor.tutor: " + checks::Quoted(second->Name()) +
                               " is shown with the screen but nothing hides it afterwards; use an object inside the screen");
    }
}

} // namespace

void TimerTutor::Describe(engine::TypeBuilder<TimerTutor>& t)
{
    t.Field("timerTutor", &TimerTutor::timerTutor)
        .Field("tutor", &TimerTutor::tutor)
        .Operation("ShowTimerTutor", &TimerTutor::ShowTimerTutor);
    t.Check(SceneContract);
}

void TimerTutor::FirstRun()
{
    After(kDelay, &TimerTutor::ShowTimerTutor);
}

void TimerTutor::ShowTimerTutor()
{
    GetScene().SetTimeScale(0.0f);
    if (engine::SceneObject* screen = timerTutor.Get()) {
        screen->SetActive(true);
    }
    if (engine::SceneObject* second = tutor.Get()) {
        second->SetActive(true);
    }
}

} // namespace game
