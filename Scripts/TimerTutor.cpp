#include "Scripts/TimerTutor.h"

namespace game {

void TimerTutor::Describe(engine::TypeBuilder<TimerTutor>& t)
{
    t.Field("timerTutor", &TimerTutor::timerTutor)
        .Field("tutor", &TimerTutor::tutor)
        .Operation("ShowTimerTutor", &TimerTutor::ShowTimerTutor);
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
