#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// The drone's item on the upgrade panel: the first pick of a battle shows the
/// drone at its starting damage, every later pick doubles its damage.
class DroneUpgrade : public engine::Component {
public:
    /// The drone (outside the panel, hidden until the first pick), carrying
    /// DroneShooting and DroneTranslate.
    engine::ObjectRef drone;
    /// Picks so far in this battle.
    int upgradeLevel = 0;

    void Upgrade();

    static void Describe(engine::TypeBuilder<DroneUpgrade>& t);
};

} // namespace game
