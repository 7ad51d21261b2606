/*
 * Keeps the daily and unreal missions in the key-value store, shows their progress and pays their
 * rewards. Creation runs the daily reset, activation refreshes the buttons and texts from the
 * store, and a claim hands its reward to credits_, which Tick pays. A daily counter has two uses:
 * above zero it counts events, and far below zero it marks the mission as claimed. The order of
 * the button lists is fixed, because refreshing and claiming address the buttons by index.
 */
#include "Scripts/DailyMissionsManager.h"

#include "Scripts/Services.h"
#include "Scripts/SoftValueManager.h"

#include "platform/content/Content.h"

#include <string>
#include <tuple>

namespace game {

namespace {

// Tolerates short lists, unset entries and objects without a Button by doing nothing;
// SceneContract is where such gaps get reported.
void SetInteractable(const std::vector<engine::ObjectRef>& buttons, size_t entry, bool interactable)
{
    if (entry >= buttons.size()) {
        return;
    }
    if (engine::SceneObject* object = buttons[entry].Get()) {
        if (auto* button = object->GetComponent<engine::Button>()) {
            button->SetInteractable(interactable);
        }
    }
}

// The two store keys of one unreal mission. Its claim button appears when both hold 1; a claim
// changes only `state`.
struct Unreal {
    std::string_view state;
    std::string_view reached;
};

// The order matches unrealBtns and the entry numbers passed to ClaimUnreal.
constexpr Unreal kUnreal[] = {
    {keys::UNREAL1, keys::UNREAL1_COMPLETE},
    {keys::UNREAL2, keys::UNREAL2_COMPLETE},
    {keys::UNREAL3, keys::UNREAL3_COMPLETE},
};

/// Adds `count` to a progress key (made at 0 when missing) and shows it over `of`.
void AddProgress(engine::KeyValueStore& store, std::string_view key, int count, const engine::Ref<engine::Text>& label,
                 std::string_view of)
{
    if (!store.HasKey(key)) {
        store.SetInt(key, 0);
    }
    // A count of 0 changes nothing but still writes the label, which is how a refresh uses it.
    // With 2 stored, a count of 1 stores 3 and shows "3/4".
    const int value = SaturatingAdd(store.GetInt(key), count);
    store.SetInt(key, value);
    if (engine::Text* text = label.Get()) {
        text->SetText(std::to_string(value) + std::string(of));
    }
}

// Reads the object's own flag and that of each parent, since one inactive ancestor is enough to
// make the object inactive at load.
bool ActiveInFile(const engine::SceneObject& object)
{
    for (const engine::SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        if (!o->ActiveSelf()) {
            return false;
        }
    }
    return true;
}

void SceneContract(const DailyMissionsManager& missions, engine::ContentCheck& check)
{
    const std::tuple<const std::vector<engine::ObjectRef>*, size_t, const char*> lists[] = {
        {&missions.dailyBtns, 4, "dailyBtns"}, {&missions.unrealBtns, 3, "unrealBtns"}};
    for (const auto& [buttons, wanted, field] : lists) {
        // The size is tested first, so the loop can index safely up to `wanted`; it stops at the
        // first entry without a Button. Extra entries are accepted.
        bool complete = buttons->size() >= wanted;
        for (size_t i = 0; complete && i < wanted; ++i) {
            const engine::SceneObject* button = (*buttons)[i].Get();
            complete = button != nullptr && button->GetComponent<engine::Button>() != nullptr;
        }
        if (!complete) {
            check.Error(missions, std::string("DailyMissionsManager.") + field + ": list the " + std::to_string(wanted) +
                                      " claim buttons, each an object with a Button");
        }
    }
    if (missions.dailyText.Get() == nullptr || missions.dailyUnrealText.Get() == nullptr) {
        check.Error(missions, "DailyMissionsManager: set dailyText and dailyUnrealText, the \"/4\" and \"/3\" progress labels");
    }
    // Templates are exempt from this test; only an object placed in a scene has to be active at
    // load.
    if (!check.IsTemplate() && !ActiveInFile(missions.Object())) {
        check.Error(missions, "DailyMissionsManager: the daily reset runs when the manager is created; put it on an object "
                              "that is active at load, and give the missions screen a MissionsScreen pointing at it");
    }
}

} // namespace

void DailyMissionsManager::Created() { DailyReset(); }

void DailyMissionsManager::DailyReset()
{
    engine::KeyValueStore& store = Store(*this);
    // A first launch gets a starting day text, so it goes through the same comparison as later
    // launches.
    if (!store.HasKey(TEMP_DAY)) {
        store.SetString(TEMP_DAY, keys::START_DAY_MISSIONS);
    }
    // A day text that does not parse counts as another day. The counters are
    // zeroed before the day is written: a reset cut short runs again at the
    // next start instead of keeping yesterday's claims under today's date.
    const engine::Calendar& days = Days(*this);
    if (!days.IsToday(store.GetString(TEMP_DAY))) {
        // Zeroing a counter also removes its claimed mark, which makes the mission claimable
        // again. The unreal keys are left out, so their progress survives the change of day.
        for (std::string_view counter : {BATTLE_COUNT, UPGRADE_CHARACTER, WATCH_REW, COLLECT_AIRDROP, COMPLETE_MISSIONS}) {
            store.SetInt(counter, 0);
        }
        store.SetString(TEMP_DAY, days.TodayText());
    }
    // UNREAL1 stands for the whole set: once it exists, none of the six values is touched again
    // here.
    if (!store.HasKey(keys::UNREAL1)) {
        for (const Unreal& mission : kUnreal) {
            store.SetInt(mission.state, 0);
            store.SetInt(mission.reached, 0);
        }
    }
}

void DailyMissionsManager::Tick(float) { credits_.Pay(); }

void DailyMissionsManager::RefreshMissions()
{
    engine::KeyValueStore& store = Store(*this);
    // A claimed counter is negative and fails these tests, so the button stays disabled even if
    // more events are counted that day: from -10000 it would take 10001 more to get above zero.
    // The airdrop mission needs at least 5 collected.
    SetInteractable(dailyBtns, 0, store.GetInt(BATTLE_COUNT) > 0);
    SetInteractable(dailyBtns, 1, store.GetInt(UPGRADE_CHARACTER) > 0);
    SetInteractable(dailyBtns, 2, store.GetInt(WATCH_REW) > 0);
    SetInteractable(dailyBtns, 3, store.GetInt(COLLECT_AIRDROP) > 4);
    for (size_t i = 0; i < std::size(kUnreal) && i < unrealBtns.size(); ++i) {
        engine::SceneObject* button = unrealBtns[i].Get();
        // A claimed mission has state 3, not 1, so its button is not shown again at a later
        // launch. This loop only shows buttons and does not hide them.
        if (button != nullptr && store.GetInt(kUnreal[i].reached) == 1 && store.GetInt(kUnreal[i].state) == 1) {
            button->SetActive(true);
        }
    }
    ShowCompleteMissions(0);
    ShowCompleteUnrealMissions(0);
}

void DailyMissionsManager::ShowCompleteMissions(int count)
{
    AddProgress(Store(*this), COMPLETE_MISSIONS, count, dailyText, "/4");
}

void DailyMissionsManager::ShowCompleteUnrealMissions(int count)
{
    AddProgress(Store(*this), UNREAL_MISSIONS, count, dailyUnrealText, "/3");
}

// The counter is not read here; the caller relies on RefreshMissions having enabled the button
// only for a finished mission. Writing `claimed` over the counter is what keeps a later refresh
// from enabling it again.
void DailyMissionsManager::ClaimDaily(size_t entry, std::string_view counter, int claimed, int coins, int energy)
{
    if (coins != 0) {
        credits_.Coins(coins);
    }
    if (energy != 0) {
        credits_.Energy(energy);
    }
    SetInteractable(dailyBtns, entry, false);
    ShowCompleteMissions(1);
    Store(*this).SetInt(counter, claimed);
}

// Works like ClaimDaily, but the mark goes into the mission's state, which the daily reset does
// not clear. The button is disabled, not hidden, so it stays visible until the screen is loaded
// anew.
void DailyMissionsManager::ClaimUnreal(size_t entry, std::string_view state, int coins, int energy)
{
    if (coins != 0) {
        credits_.Coins(coins);
    }
    if (energy != 0) {
        credits_.Energy(energy);
    }
    SetInteractable(unrealBtns, entry, false);
    ShowCompleteUnrealMissions(1);
    Store(*this).SetInt(state, kUnrealClaimed);
}

// The first argument is the button's index and must agree with RefreshMissions. The last two are
// coins and energy: the upgrade claim pays 0 coins and 25 energy.
void DailyMissionsManager::GetBattleReward() { ClaimDaily(0, BATTLE_COUNT, kClaimedCounter, 50, 0); }
void DailyMissionsManager::GetUpgradeReward() { ClaimDaily(1, UPGRADE_CHARACTER, kClaimedUpgradeCounter, 0, 25); }
void DailyMissionsManager::GetWatchReward() { ClaimDaily(2, WATCH_REW, kClaimedCounter, 50, 0); }
void DailyMissionsManager::GetAirdropReward() { ClaimDaily(3, COLLECT_AIRDROP, kClaimedCounter, 50, 25); }
void DailyMissionsManager::Get1UnrealReward() { ClaimUnreal(0, keys::UNREAL1, 200, 50); }
void DailyMissionsManager::Get2UnrealReward() { ClaimUnreal(1, keys::UNREAL2, 200, 50); }
void DailyMissionsManager::Get3UnrealReward() { ClaimUnreal(2, keys::UNREAL3, 0, 200); }

void DailyMissionsManager::Describe(engine::TypeBuilder<DailyMissionsManager>& t)
{
    t.Field("dailyText", &DailyMissionsManager::dailyText)
        .Field("dailyUnrealText", &DailyMissionsManager::dailyUnrealText)
        .Field("dailyBtns", &DailyMissionsManager::dailyBtns)
        .Field("unrealBtns", &DailyMissionsManager::unrealBtns);
    // Buttons in the scene files call these operations by name, so renaming one here means
    // changing those files too.
    t.Operation("ShowCompleteMissions", &DailyMissionsManager::ShowCompleteMissions)
        .Operation("ShowCompleteUnrealMissions", &DailyMissionsManager::ShowCompleteUnrealMissions)
        .Operation("RefreshMissions", &DailyMissionsManager::RefreshMissions)
        .Operation("GetBattleReward", &DailyMissionsManager::GetBattleReward)
        .Operation("GetUpgradeReward", &DailyMissionsManager::GetUpgradeReward)
        .Operation("GetWatchReward", &DailyMissionsManager::GetWatchReward)
        .Operation("GetAirdropReward", &DailyMissionsManager::GetAirdropReward)
        .Operation("Get1UnrealReward", &DailyMissionsManager::Get1UnrealReward)
        .Operation("Get2UnrealReward", &DailyMissionsManager::Get2UnrealReward)
        .Operation("Get3UnrealReward", &DailyMissionsManager::Get3UnrealReward);
    t.Check(SceneContract);
}

void MissionsScreen::Activated()
{
    // With no manager set, showing the screen changes nothing.
    if (DailyMissionsManager* missions = _missions.Get()) {
        missions->RefreshMissions();
    }
}

void MissionsScreen::Describe(engine::TypeBuilder<MissionsScreen>& t) { t.Field("_missions", &MissionsScreen::_missions); }

} // namespace game
