#pragma once

#include "Scripts/Keys.h"

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string_view>

namespace game {

/// The character upgrade screen of the menu: coins buy the permanent player
/// level one step at a time, up to 20, each step about 30 % dearer than the
/// last. Shows the coins, the next price and the level each time it opens.
class CharacterUpgrade : public engine::Component {
public:
    static constexpr std::string_view UPGRADE_CHARACTER = keys::UPGRADE_CHARACTER;
    static constexpr std::string_view MAX_UPGRADE = keys::MAX_UPGRADE;
    /// The highest player level.
    static constexpr int kMaxLevel = 20;
    /// The price of the first step.
    static constexpr int kFirstCost = 100;

    /// Price of the next step, as loaded from "Cost" by the last ShowNumbers.
    int cost = kFirstCost;
    /// The player level as loaded by the last ShowNumbers.
    int level = 1;
    engine::Ref<engine::Text> goldText;
    engine::Ref<engine::Text> costText;
    engine::Ref<engine::Text> levelText;
    /// Shows level / 20.
    engine::Ref<engine::Image> levelProgress;

    /// Loads the level and the price and refreshes the four displays.
    void ShowNumbers();
    /// One paid step, or at the maximum level the unreal mission's flags.
    void UpgradePlayer();

    /// The price after `price`: the single-precision product price × 1.3,
    /// truncated, plus 1 (100, 131, 171, ...). Stops at the largest int.
    static int NextCost(int price);

    static void Describe(engine::TypeBuilder<CharacterUpgrade>& t);

protected:
    void Activated() override { ShowNumbers(); }
};

} // namespace game
