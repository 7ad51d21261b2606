#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// The bullet-proof shield: each pick raises it to absorb as many hits as
/// this battle's pick count.
class BooletProofUpgrade : public engine::Component {
public:
    /// The shield around the player (the one the health controller fades).
    engine::ObjectRef shield;
    /// Picks so far in this battle.
    int upgradeLevel = 0;

    void UpgradeArmor();

    static void Describe(engine::TypeBuilder<BooletProofUpgrade>& t);
};

} // namespace game
