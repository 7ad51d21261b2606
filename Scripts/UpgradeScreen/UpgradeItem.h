#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// The five level pips of one upgrade item's button.
class UpgradeItem : public engine::Component {
public:
    /// The row of pips: its first five children are the pips, and the first
    /// child of each pip is its filled mark, hidden at first.
    engine::TransformRef levels;
    /// Picks of this item in this battle, 0 to 5.
    int counter = 0;

    /// Fills the next pip; after the fifth the button can no longer be clicked.
    void Upgrade();

    static void Describe(engine::TypeBuilder<UpgradeItem>& t);
};

} // namespace game
