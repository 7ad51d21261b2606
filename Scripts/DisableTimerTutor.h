#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// On a child of a pausing screen: a touch that goes down while it is shown
/// hides it and the screen (its parent) and lets time run again.
class DisableTimerTutor : public engine::Component {
public:
    static void Describe(engine::TypeBuilder<DisableTimerTutor>& t);

protected:
    void Tick(float deltaTime) override;
};

} // namespace game
