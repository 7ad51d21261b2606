#pragma once

#include "Scripts/Keys.h"
#include "Scripts/MetaRewards.h"

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string_view>
#include <vector>

namespace game {

/// The missions screen: four daily missions, reset at the first start of each
/// new day, and three unreal missions, each claimed once per installation.
/// The events are counted in the store by the components that own them; this
/// screen only reads the counts, enables the claim buttons and pays.
///
/// The daily reset runs when the manager is created, so it sits on an object
/// that is created at every launch, before the first battle starts. Its
/// buttons are refreshed each time its own object is activated, and each time
/// a MissionsScreen that points at it is shown.
class DailyMissionsManager : public engine::Component {
public:
    static constexpr std::string_view TEMP_DAY = keys::TEMP_DAY;
    static constexpr std::string_view BATTLE_COUNT = keys::BATTLE_COUNT;
    static constexpr std::string_view UPGRADE_CHARACTER = keys::UPGRADE_CHARACTER;
    static constexpr std::string_view WATCH_REW = keys::WATCH_REW;
    static constexpr std::string_view COLLECT_AIRDROP = keys::COLLECT_AIRDROP;
    static constexpr std::string_view COMPLETE_MISSIONS = keys::COMPLETE_MISSIONS;
    static constexpr std::string_view UNREAL_MISSIONS = keys::UNREAL_MISSIONS;

    /// A daily counter after its claim (the upgrade counter's is lower still).
    static constexpr int kClaimedCounter = -10000;
    static constexpr int kClaimedUpgradeCounter = -100000;
    /// An unreal mission's state after its claim.
    static constexpr int kUnrealClaimed = 3;

    /// Claimed daily missions followed by "/4".
    engine::Ref<engine::Text> dailyText;
    /// Claimed unreal missions followed by "/3".
    engine::Ref<engine::Text> dailyUnrealText;
    /// The four daily claim buttons, entries 0 to 3.
    std::vector<engine::ObjectRef> dailyBtns;
    /// The three unreal claim buttons, entries 0 to 2; they start hidden.
    std::vector<engine::ObjectRef> unrealBtns;

    void ShowCompleteMissions(int count);
    void ShowCompleteUnrealMissions(int count);
    /// Enables the claim buttons of the missions that are done and refreshes
    /// the two progress texts; what showing the screen does.
    void RefreshMissions();

    void GetBattleReward();
    void GetUpgradeReward();
    void GetWatchReward();
    void GetAirdropReward();
    void Get1UnrealReward();
    void Get2UnrealReward();
    void Get3UnrealReward();

    static void Describe(engine::TypeBuilder<DailyMissionsManager>& t);

protected:
    void Created() override;
    void Activated() override { RefreshMissions(); }
    void Tick(float deltaTime) override;

private:
    void DailyReset();
    void ClaimDaily(size_t entry, std::string_view counter, int claimed, int coins, int energy);
    void ClaimUnreal(size_t entry, std::string_view state, int coins, int energy);

    HeldCredits credits_;
};

/// The missions screen, where the manager does not sit on it: each time the
/// screen is shown the manager refreshes its buttons and texts.
class MissionsScreen : public engine::Component {
public:
    engine::Ref<DailyMissionsManager> _missions;

    static void Describe(engine::TypeBuilder<MissionsScreen>& t);

protected:
    void Activated() override;
};

} // namespace game
