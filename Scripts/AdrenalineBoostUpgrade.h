#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// The health item of the upgrade panel.
class AdrenalineBoostUpgrade : public engine::Component {
public:
    /// Raises the player's health through the live health controller.
    void UpgradeHealth();

    static void Describe(engine::TypeBuilder<AdrenalineBoostUpgrade>& t);
};

} // namespace game
