#pragma once

#include "Scripts/MetaRewards.h"
#include "Scripts/SpinWheel.h"

#include "platform/ads/Ads.h"
#include "platform/scene/Scene.h"

#include <memory>
#include <string>

namespace game {

/// The rewarded adverts: a button selects the reward kind, then starts the
/// advert, which is loaded on demand and shown as soon as it has loaded. When
/// the viewer has earned the reward the selected kind is granted: 10 energy,
/// 30 coins, one more spin of the reward wheel, or an extra life on every
/// second "life" reward (the first of a pair only pauses the battle).
///
/// The service's callbacks come in a later frame; they hold a handle to the
/// manager and do nothing once it is gone.
class AdsManager : public engine::Component {
public:
    static AdsManager* singletone;

    /// Energy and coins one advert grants.
    static constexpr int kEnergyReward = 10;
    static constexpr int kCoinsReward = 30;

    /// The advertising service's ad unit of the rewarded advert.
    std::string _adUnitId = engine::kTestRewardedAdUnitId;
    /// The reward kind: "energy", "coins", "spin" or "life"; empty when none is selected.
    std::string tempReward;
    /// The reward wheel, for the "spin" kind.
    engine::Ref<SpinWheel> _spinwheel;
    /// Set by the first "life" reward of a pair, cleared by the second.
    bool isLife = false;

    ~AdsManager() override;

    void AddEnergy() { tempReward = "energy"; }
    void AddCoins() { tempReward = "coins"; }
    void GetExtrasSpin() { tempReward = "spin"; }
    void GetLife() { tempReward = "life"; }

    /// Releases the advert held, then loads a new one and shows it once loaded.
    void LoadRewardedAd();
    /// Shows the loaded advert when the service says it can be shown.
    void ShowRewardedAd();
    /// Grants the selected kind and counts the advert for the daily mission.
    void Reward();
    /// Writes the log line "INIT".
    void InitializateSDK();

    /// The advert loaded last, if any.
    const std::shared_ptr<engine::RewardedAd>& LoadedAd() const { return _rewardedAd; }

    static void Describe(engine::TypeBuilder<AdsManager>& t);

protected:
    void Created() override;
    void Tick(float deltaTime) override;

private:
    void Loaded(std::shared_ptr<engine::RewardedAd> advert, const std::optional<engine::AdError>& error);
    void GrantLife();

    std::shared_ptr<engine::RewardedAd> _rewardedAd;
    HeldCredits credits_;
};

} // namespace game
