/*
 * Turns a button press into an advert and the advert into a reward. A selecting operation stores
 * the kind in tempReward, LoadRewardedAd asks the service for an advert, Loaded keeps it and shows
 * it, and the show callback calls Reward. The kind is read only at that last step, so whatever
 * tempReward holds then is what gets granted. Energy and coins go into credits_, which Tick pays
 * out of; spins and lives are granted directly.
 */
#include "Scripts/Ads/AdsManager.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/Keys.h"
#include "Scripts/Services.h"
#include "Scripts/SoftValueManager.h"

#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"

#include <string>
#include <string_view>

namespace game {

AdsManager* AdsManager::singletone = nullptr;

namespace {

engine::AdService* Service(const engine::Component& self) { return self.GetScene().Service<engine::AdService>(); }

/// The operation of a binding without its "AdsManager." prefix; empty for another component's.
std::string_view AdsOperation(std::string_view bound)
{
    // A name without a dot is returned whole, so "AddCoins" and "AdsManager.AddCoins" both give
    // "AddCoins", while "Other.AddCoins" gives an empty view that matches no operation.
    const size_t dot = bound.find('.');
    if (dot == std::string_view::npos) {
        return bound;
    }
    return bound.substr(0, dot) == "AdsManager" ? bound.substr(dot + 1) : std::string_view();
}

void SceneContract(const AdsManager& ads, engine::ContentCheck& check)
{
    if (ads._adUnitId.empty()) {
        check.Error(ads, "AdsManager._adUnitId: set the ad unit of the rewarded advert; an empty one never loads");
    }
    // Every button that starts an advert chooses its reward first: the kind
    // stays from the last selection otherwise, whatever the button says.
    checks::WalkFile(check, [&](const engine::SceneObject& object) {
        const auto* button = object.GetComponent<engine::Button>();
        if (button == nullptr) {
            return;
        }
        // Starts afresh for each button and follows its bindings in order, so a kind chosen after
        // LoadRewardedAd, or by another button, does not satisfy the check.
        bool selected = false;
        for (size_t i = 0; i < button->operations.size(); ++i) {
            // The two lists are matched by index; a binding without a target entry, or aimed at
            // another object, is passed over.
            if (i >= button->targets.size() || button->targets[i].Get() != &ads.Object()) {
                continue;
            }
            const std::string_view operation = AdsOperation(button->operations[i]);
            selected = selected || operation == "AddEnergy" || operation == "AddCoins" || operation == "GetExtrasSpin" ||
                       operation == "GetLife";
            if (operation == "GetExtrasSpin" && ads._spinwheel.Get() == nullptr) {
                check.Error(ads, "AdsManager._spinwheel: a button selects the extra spin; set it to the reward wheel");
            }
            if (operation == "LoadRewardedAd" && !selected) {
                check.Error(*button, "Button: binding " + std::to_string(i) +
                                         " starts an advert before the reward kind is chosen; bind AdsManager.AddEnergy, AddCoins, "
                                         "GetExtrasSpin or GetLife before it");
            }
        }
    });
}

} // namespace

AdsManager::~AdsManager()
{
    ForgetSingletone(singletone, this);
}

void AdsManager::Created()
{
    singletone = this;
    if (engine::AdService* ads = Service(*this)) {
        ads->Initialize([] {});
    }
}

void AdsManager::Tick(float) { credits_.Pay(); }

void AdsManager::InitializateSDK() { engine::log::Info("INIT"); }

void AdsManager::LoadRewardedAd()
{
    // The old advert is let go before the request, so after a failed load _rewardedAd is null and
    // ShowRewardedAd does nothing.
    if (_rewardedAd != nullptr) {
        _rewardedAd->Destroy();
        _rewardedAd.reset();
    }
    engine::log::Info("Loading the rewarded ad.");
    engine::AdService* ads = Service(*this);
    if (ads == nullptr) {
        return;
    }
    engine::Ref<AdsManager> self(this);
    ads->LoadRewarded(_adUnitId, ads->NewRequest(),
                      [self](std::shared_ptr<engine::RewardedAd> advert, std::optional<engine::AdError> error) {
                          // An advert that arrives after the manager is gone has no one to keep
                          // it, so the callback destroys it itself.
                          if (AdsManager* manager = self.Get()) {
                              manager->Loaded(std::move(advert), error);
                          } else if (advert != nullptr) {
                              advert->Destroy();
                          }
                      });
}

void AdsManager::Loaded(std::shared_ptr<engine::RewardedAd> advert, const std::optional<engine::AdError>& error)
{
    // An error counts as a failure even when an advert came with it; that advert is destroyed and
    // not kept.
    if (advert == nullptr || error.has_value()) {
        engine::log::Error("Rewarded ad failed to load an ad with error : {0}", error.has_value() ? error->Message() : std::string());
        if (advert != nullptr) {
            advert->Destroy();
        }
        return;
    }
    engine::log::Info("Rewarded ad loaded with response : {0}", advert->ResponseInfo());
    // Must be stored before ShowRewardedAd, which works on the member.
    _rewardedAd = std::move(advert);
    ShowRewardedAd();
}

void AdsManager::ShowRewardedAd()
{
    // An advert that cannot be shown yet stays held, so a later call of ShowRewardedAd can try it
    // again.
    if (_rewardedAd == nullptr || !_rewardedAd->CanShow()) {
        return;
    }
    engine::Ref<AdsManager> self(this);
    // The service's reward type and amount are only logged; what the player gets depends on
    // tempReward and the constants of this class.
    _rewardedAd->Show([self](const engine::AdReward& reward) {
        AdsManager* manager = self.Get();
        if (manager == nullptr) {
            return;
        }
        manager->Reward();
        engine::log::Info("Rewarded ad rewarded the user. Type: {0}, amount: {1}.", reward.type, reward.amount);
    });
}

void AdsManager::Reward()
{
    engine::KeyValueStore& store = Store(*this);
    // Adverts are counted only while the key exists. The count comes before the kind is looked at,
    // so an advert with no kind selected, or a life that is dropped, counts too.
    if (store.HasKey(keys::WATCH_REW)) {
        store.SetInt(keys::WATCH_REW, SaturatingAdd(store.GetInt(keys::WATCH_REW), 1));
    }
    // tempReward is not cleared afterwards: another Reward without a new selection grants the same
    // kind again. An empty or unknown kind grants nothing.
    if (tempReward == "energy") {
        credits_.Energy(kEnergyReward);
    } else if (tempReward == "coins") {
        credits_.Coins(kCoinsReward);
    } else if (tempReward == "spin") {
        GrantExtraSpin(_spinwheel, "AdsManager");
    } else if (tempReward == "life") {
        GrantLife();
    }
}

void AdsManager::GrantLife()
{
    // With the player back in the menu there is no battle to pause or resume:
    // the reward is dropped and the pairing left as it was.
    engine::SceneObject* level = RunningLevel();
    if (level == nullptr || level->IsDestroyPending()) {
        engine::log::Warn("AdsManager: extra life dropped: no battle is running");
        return;
    }
    // The flag carries the pairing from one call to the next: reward 1 stops time and sets it,
    // reward 2 grants the life and clears it, reward 3 stops time again.
    if (!isLife) {
        isLife = true;
        GetScene().SetTimeScale(0.0f);
        return;
    }
    GrantExtraLife("AdsManager");
    isLife = false;
}

void AdsManager::Describe(engine::TypeBuilder<AdsManager>& t)
{
    t.Field("_adUnitId", &AdsManager::_adUnitId)
        .Field("tempReward", &AdsManager::tempReward)
        .Field("_spinwheel", &AdsManager::_spinwheel)
        .Field("isLife", &AdsManager::isLife);
    // AdsOperation's results are compared with these names as text, so renaming an operation here
    // means changing SceneContract as well.
    t.Operation("AddEnergy", &AdsManager::AddEnergy)
        .Operation("AddCoins", &AdsManager::AddCoins)
        .Operation("GetExtrasSpin", &AdsManager::GetExtrasSpin)
        .Operation("GetLife", &AdsManager::GetLife)
        .Operation("LoadRewardedAd", &AdsManager::LoadRewardedAd)
        .Operation("ShowRewardedAd", &AdsManager::ShowRewardedAd)
        .Operation("Reward", &AdsManager::Reward)
        .Operation("InitializateSDK", &AdsManager::InitializateSDK);
    t.Check(SceneContract);
}

} // namespace game
