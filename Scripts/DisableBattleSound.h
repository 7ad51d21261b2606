#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Brings the battle music back when its object goes away (a boss that was
/// silencing it, for instance) while the battle clock runs. A boss thrown
/// away with its level on the way back to the menu leaves the menu silent.
class DisableBattleSound : public engine::Component {
protected:
    void Deactivated() override;
};

} // namespace game
