#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// A pausing first-time screen: pauses the game whenever it is shown and, as
/// long as the store has no "Tutor" key, closes on a touch that is held down
/// (even one held over from an earlier screen): time runs again, "Tutor" is
/// written, and the screen hides its first child (its window) and itself.
/// Once "Tutor" exists it still pauses but no longer reacts to touches, so any
/// such screen shown later needs another way out.
class TutorBehav : public engine::Component {
public:
    /// Whether a pausing screen can be closed once "Tutor" exists: a child
    /// with DisableTimerTutor, or a button that hides the screen while a
    /// JoystickSwitcher on it lets time run again.
    static bool HasWayOut(const engine::SceneObject& screen);

    static void Describe(engine::TypeBuilder<TutorBehav>& t);

protected:
    void Activated() override;
    void Tick(float deltaTime) override;
};

} // namespace game
