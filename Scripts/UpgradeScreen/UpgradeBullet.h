#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Stronger bullets: each pick adds half of the gun's starting damage.
class UpgradeBullet : public engine::Component {
public:
    /// Picks so far in this battle.
    int upgradeLevel = 0;
    /// The gun's starting damage, captured at the first pick.
    float damage = 0.0f;

    void Upgrade();

    static void Describe(engine::TypeBuilder<UpgradeBullet>& t);
};

} // namespace game
