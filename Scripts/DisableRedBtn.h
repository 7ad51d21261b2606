#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Hides a red hint button when asked (bound to a button of the interface).
class DisableRedBtn : public engine::Component {
public:
    /// The red button object that DisableRed hides.
    engine::ObjectRef redBtn;

    void DisableRed();

    static void Describe(engine::TypeBuilder<DisableRedBtn>& t);
};

} // namespace game
