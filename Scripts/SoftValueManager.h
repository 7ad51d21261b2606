#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

namespace game {

/// Coins and energy: the one place that credits and debits them and keeps the
/// menu's two labels up to date. Grants the starting amounts at the very first
/// launch and two free claims of each currency a day.
///
/// Registers itself only when it first runs, so nothing may credit or debit
/// through `singletone` before that.
class SoftValueManager : public engine::Component {
public:
    static SoftValueManager* singletone;

    engine::Ref<engine::Text> coinsText;
    engine::Ref<engine::Text> energyText;

    ~SoftValueManager() override;

    /// Credits `value` coins (the balance stops at the largest 32-bit value).
    void AddCoins(int value);
    /// Credits `value` energy (the balance stops at the largest 32-bit value).
    void AddEnergy(int value);
    /// Debits `value` energy when the balance covers it; true if it did.
    bool MinusEnergy(int value);
    /// Free claims of each currency a day.
    static constexpr int kFreeClaimsPerDay = 2;

    /// 20 coins, at most twice a day.
    void GetFreeCoins();
    /// 5 energy, at most twice a day.
    void GetFreeEnergy();

    /// The free claims of each currency still open today.
    int FreeCoinsLeft() const;
    int FreeEnergyLeft() const;

    static void Describe(engine::TypeBuilder<SoftValueManager>& t);

protected:
    void FirstRun() override;
};

/// The sum of a balance and a credit, held inside the 32-bit range instead of
/// wrapping around.
int SaturatingAdd(int balance, int amount);

} // namespace game
