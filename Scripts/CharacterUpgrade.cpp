/*
 * Sells player levels for coins and shows the result. ShowNumbers loads level and price from the
 * key-value store into the fields, and UpgradePlayer decides by those fields, so ShowNumbers must
 * have run first; activation sees to that. A paid step writes the store and then calls ShowNumbers
 * again, which brings fields and labels back in line with it.
 */
#include "Scripts/CharacterUpgrade.h"

#include "Scripts/Services.h"
#include "Scripts/SoftValueManager.h"

#include "platform/content/Content.h"

#include <cstdint>
#include <limits>
#include <string>

namespace game {

namespace {

void Show(const engine::Ref<engine::Text>& label, std::string text)
{
    if (engine::Text* t = label.Get()) {
        t->SetText(std::move(text));
    }
}

void SceneContract(const CharacterUpgrade& upgrade, engine::ContentCheck& check)
{
    if (upgrade.goldText.Get() == nullptr || upgrade.costText.Get() == nullptr || upgrade.levelText.Get() == nullptr ||
        upgrade.levelProgress.Get() == nullptr) {
        check.Error(upgrade, "CharacterUpgrade: set goldText, costText, levelText (labels) and levelProgress (the level bar); "
                             "the screen shows all four each time it opens");
    }
}

} // namespace

int CharacterUpgrade::NextCost(int price)
{
    // The product is rounded to float before truncation: 100 × 1.3f is
    // 129.99999... in double and exactly 130 in float, and the prices follow
    // the float product (100, 131, 171, ...).
    const float product = static_cast<float>(price) * 1.3f;
    // The bound is the largest float below 2^31. Any smaller product can be cast to int and still
    // take the added 1.
    if (!(product < 2147483520.0f)) {
        // A stored price past the table (edited save): no overflow, no wrap.
        return product > 0.0f ? std::numeric_limits<int>::max() : 1;
    }
    if (product <= -2147483648.0f) {
        return std::numeric_limits<int>::min() + 1;
    }
    // From 131 the product is about 170.3, cut to 170, plus 1 gives 171. The added 1 also lifts a
    // price of 0 to 1.
    return static_cast<int>(product) + 1;
}

void CharacterUpgrade::ShowNumbers()
{
    engine::KeyValueStore& store = Store(*this);
    level = store.GetInt(keys::PLAYER_LEVEL);
    Show(goldText, std::to_string(store.GetInt(keys::COINS)));
    // Stores the first price when none exists, so the read below and later purchases find one.
    if (!store.HasKey(keys::COST)) {
        store.SetInt(keys::COST, kFirstCost);
    }
    cost = store.GetInt(keys::COST);
    Show(costText, "Upgrade  " + std::to_string(cost));
    Show(levelText, std::to_string(level));
    if (engine::Image* bar = levelProgress.Get()) {
        // Both sides are cast because integer division would leave the bar empty until level 20.
        // Level 5 fills 0.25.
        bar->SetFillAmount(static_cast<float>(level) / static_cast<float>(kMaxLevel));
    }
}

void CharacterUpgrade::UpgradePlayer()
{
    engine::KeyValueStore& store = Store(*this);
    if (level >= kMaxLevel) {
        store.SetInt(keys::MAX_UPGRADE, 1);
        // UNREAL3_COMPLETE makes this a one-time step: later presses at the maximum leave UNREAL3
        // as it is.
        if (store.GetInt(keys::UNREAL3_COMPLETE) != 1) {
            store.SetInt(keys::UNREAL3, 1);
            store.SetInt(keys::UNREAL3_COMPLETE, 1);
        }
        return;
    }
    const int coins = store.GetInt(keys::COINS);
    if (coins < cost) {
        return;
    }
    // The level and the next price are written before the coins are taken:
    // a game killed between the writes never loses coins without the level.
    const int paid = cost;
    cost = NextCost(cost);
    store.SetInt(keys::COST, cost);
    store.SetInt(keys::PLAYER_LEVEL, SaturatingAdd(store.GetInt(keys::PLAYER_LEVEL), 1));
    // This counter advances only if its key already exists; a purchase does not create it.
    if (store.HasKey(keys::UPGRADE_CHARACTER)) {
        store.SetInt(keys::UPGRADE_CHARACTER, SaturatingAdd(store.GetInt(keys::UPGRADE_CHARACTER), 1));
    }
    // Worked out in 64 bits because a negative stored price would raise the total, possibly past
    // the int range; the next line caps it.
    const int64_t left = int64_t{coins} - int64_t{paid};
    store.SetInt(keys::COINS, left > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(left));
    ShowNumbers();
    // Each paid step clears the flag, including the one that reaches level 20; it becomes 1 on the
    // next press at that level.
    store.SetInt(keys::MAX_UPGRADE, 0);
}

void CharacterUpgrade::Describe(engine::TypeBuilder<CharacterUpgrade>& t)
{
    t.Field("cost", &CharacterUpgrade::cost)
        .Field("level", &CharacterUpgrade::level)
        .Field("goldText", &CharacterUpgrade::goldText)
        .Field("costText", &CharacterUpgrade::costText)
        .Field("levelText", &CharacterUpgrade::levelText)
        .Field("levelProgress", &CharacterUpgrade::levelProgress);
    t.Operation("ShowNumbers", &CharacterUpgrade::ShowNumbers).Operation("UpgradePlayer", &CharacterUpgrade::UpgradePlayer);
    t.Check(SceneContract);
}

} // namespace game
