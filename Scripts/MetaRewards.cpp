/*
 * Delivers rewards: coins and energy that can wait for the currency manager, and extra spins and
 * lives that cannot. Coins and Energy add to the held amounts and then try Pay at once. Without a
 * manager the amounts stay held until a later call to any of the three finds one. The two grant
 * functions keep nothing back: when no level is running they log a warning, return false and the
 * reward is gone.
 */
#include "Scripts/MetaRewards.h"

#include "Scripts/GameEndManager.h"
#include "Scripts/GameSettings.h"
#include "Scripts/HealthController.h"
#include "Scripts/SoftValueManager.h"
#include "Scripts/SpinWheel.h"

#include "platform/log/Log.h"

namespace game {

void HeldCredits::Coins(int amount)
{
    coins_ = SaturatingAdd(coins_, amount);
    Pay();
}

void HeldCredits::Energy(int amount)
{
    energy_ = SaturatingAdd(energy_, amount);
    Pay();
}

bool HeldCredits::Pay()
{
    SoftValueManager* wallet = SoftValueManager::singletone;
    if (wallet == nullptr || Empty()) {
        // Without a manager this is true only if nothing was waiting.
        return Empty();
    }
    // Taken out first: a credit that lands here again while paying waits for the next Pay.
    const int coins = coins_;
    const int energy = energy_;
    coins_ = 0;
    energy_ = 0;
    if (coins != 0) {
        wallet->AddCoins(coins);
    }
    if (energy != 0) {
        wallet->AddEnergy(energy);
    }
    // Asked again instead of returning true, because a credit that arrived during the two calls
    // above is still held.
    return Empty();
}

engine::SceneObject* RunningLevel()
{
    const GameSettings* settings = GameSettings::singletone;
    return settings != nullptr ? settings->tempLevel.Get() : nullptr;
}

bool GrantExtraSpin(const engine::Ref<SpinWheel>& wheel, std::string_view source)
{
    engine::SceneObject* level = RunningLevel();
    SpinWheel* spinner = wheel.Get();
    // A level already marked for destruction can still be reached through its reference, but
    // counts as no battle.
    if (level == nullptr || level->IsDestroyPending()) {
        engine::log::Warn("{0}: extra spin dropped: no battle is running", source);
        return false;
    }
    if (spinner == nullptr) {
        engine::log::Warn("{0}: extra spin dropped: the reward wheel is missing", source);
        return false;
    }
    spinner->DisableSpinWheel();
    engine::SceneObject* parent = spinner->Object().Parent();
    if (engine::SceneObject* screen = parent != nullptr ? parent->Parent() : nullptr) {
        screen->SetActive(true);
    }
    return true;
}

bool GrantExtraLife(std::string_view source)
{
    engine::SceneObject* level = RunningLevel();
    if (level == nullptr || level->IsDestroyPending()) {
        engine::log::Warn("{0}: extra life dropped: no battle is running", source);
        return false;
    }
    if (HealthController* health = HealthController::singletone) {
        health->GetExtraLife();
    }
    if (GameEndManager* end = GameEndManager::singletone) {
        end->ReturnToTheBattle();
    }
    return true;
}

} // namespace game
