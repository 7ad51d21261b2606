#pragma once

#include "platform/scene/Scene.h"

#include <string_view>

/// What the missions, the adverts and the store grant, shared by the three.
namespace game {

/// Coins and energy on their way to the currency manager. The manager exists
/// only once it has first run, and a store may deliver a purchase before
/// that: credits wait here until it does.
class HeldCredits {
public:
    /// Credits at once through the currency manager, or holds the amount.
    void Coins(int amount);
    void Energy(int amount);
    /// Pays everything held once the currency manager runs; true when nothing is left.
    bool Pay();
    bool Empty() const { return coins_ == 0 && energy_ == 0; }
    int HeldCoins() const { return coins_; }
    int HeldEnergy() const { return energy_; }

private:
    int coins_ = 0;
    int energy_ = 0;
};

/// The level root of the battle in play, or nullptr when none runs.
engine::SceneObject* RunningLevel();

class SpinWheel;

/// One more spin of the reward wheel: closes the wheel, then activates the
/// object two levels above the wheel's own, its screen, whose activation sets
/// up a fresh spin. Only while a battle runs and the wheel is there; otherwise
/// the grant is logged as dropped (`source` names who granted it) and false
/// returned.
bool GrantExtraSpin(const engine::Ref<SpinWheel>& wheel, std::string_view source);

/// An extra life: the health bar back to its starting value, the game-over
/// screen hidden and the battle resumed. Only while a battle runs; otherwise
/// logged as dropped and false returned.
bool GrantExtraLife(std::string_view source);

} // namespace game
