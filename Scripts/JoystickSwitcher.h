#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// On an overlay that pauses the battle: hides the joystick while the overlay
/// is up, and on closing shows it again and resumes the game.
class JoystickSwitcher : public engine::Component {
public:
    engine::ObjectRef joystick;

    static void Describe(engine::TypeBuilder<JoystickSwitcher>& t);

protected:
    void Activated() override;
    void Deactivated() override;
};

} // namespace game
