#include "Scripts/Ads/AdsManager.h"

#include "Scripts/Keys.h"
#include "Scripts/Services.h"
#include "Scripts/SoftValueManager.h"

#include "platform/log/Log.h"

namespace game {

AdsManager* AdsManager::singletone = nullptr;

namespace {

engine::AdService* Service(const engine::Component& self) { return self.GetScene().Service<engine::AdService>(); }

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
                          if (AdsManager* manager = self.Get()) {
                              manager->Loaded(std::move(advert), error);
                          } else if (advert != nullptr) {
                              advert->Destroy();
                          }
                      });
}

void AdsManager::Loaded(std::shared_ptr<engine::RewardedAd> advert, const std::optional<engine::AdError>& error)
{
    if (advert == nullptr || error.has_value()) {
        engine::log::Error("Rewarded ad failed to load an ad with error : {0}", error.has_value() ? error->Message() : std::string());
        if (advert != nullptr) {
            advert->Destroy();
        }
        return;
    }
    engine::log::Info("Rewarded ad loaded with response : {0}", advert->ResponseInfo());
    _rewardedAd = std::move(advert);
    ShowRewardedAd();
}

void AdsManager::ShowRewardedAd()
{
    if (_rewardedAd == nullptr || !_rewardedAd->CanShow()) {
        return;
    }
    engine::Ref<AdsManager> self(this);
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
    if (store.HasKey(keys::WATCH_REW)) {
        store.SetInt(keys::WATCH_REW, SaturatingAdd(store.GetInt(keys::WATCH_REW), 1));
    }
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
    t.Operation("AddEnergy", &AdsManager::AddEnergy)
        .Operation("AddCoins", &AdsManager::AddCoins)
        .Operation("GetExtrasSpin", &AdsManager::GetExtrasSpin)
        .Operation("GetLife", &AdsManager::GetLife)
        .Operation("LoadRewardedAd", &AdsManager::LoadRewardedAd)
        .Operation("ShowRewardedAd", &AdsManager::ShowRewardedAd)
        .Operation("Reward", &AdsManager::Reward)
        .Operation("InitializateSDK", &AdsManager::InitializateSDK);
}

} // namespace game
