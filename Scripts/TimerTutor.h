#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Shows the battle timer tutorial 3 seconds of scaled time after it first
/// runs, pausing the game. It keeps no flag of its own: it shows every time
/// an object carrying it first runs, so it belongs somewhere that runs once.
class TimerTutor : public engine::Component {
public:
    /// The timer tutorial screen.
    engine::ObjectRef timerTutor;
    /// A second object shown with it (a pointer at the clock).
    engine::ObjectRef tutor;

    static constexpr float kDelay = 3.0f;

    void ShowTimerTutor();

    static void Describe(engine::TypeBuilder<TimerTutor>& t);

protected:
    void FirstRun() override;
};

} // namespace game
