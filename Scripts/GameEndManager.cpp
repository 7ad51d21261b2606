/*
 * Closes a battle by stopping scene time behind a popup, and later puts the shared state back. Win
 * and GameOver set the time scale to 0; ReturnToTheBattle and ReturnToMainMenu set it to 1 again.
 * Win also writes progress to the key-value store and pays the wallet, while ReturnToMainMenu
 * resets weapons, health and clock, destroys the level and swaps the object lists. The other
 * components are reached through singletons or a scene search, and a step is skipped when its
 * component is absent.
 */
#include "Scripts/GameEndManager.h"

#include "Scripts/AirStrikeAttack.h"
#include "Scripts/BossMove.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/DroneShooting.h"
#include "Scripts/GameSettings.h"
#include "Scripts/GemCollect.h"
#include "Scripts/HealthController.h"
#include "Scripts/Keys.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/LevelTimer.h"
#include "Scripts/MagnetUse.h"
#include "Scripts/PlaceMine.h"
#include "Scripts/RunSummary.h"
#include "Scripts/Services.h"
#include "Scripts/SoftValueManager.h"

#include "platform/audio/Audio.h"
#include "platform/ui/Ui.h"

namespace game {

namespace {

// The value the clock's timer goes back to, both on a win and on the way to the menu.
constexpr float kBattleLength = 600.0f;

// An unset or dead reference is skipped, so one empty list entry does not stop the rest of a
// screen swap.
void SetObjectActive(const engine::ObjectRef& ref, bool active)
{
    if (engine::SceneObject* object = ref.Get()) {
        object->SetActive(active);
    }
}

void SetLabel(const engine::Ref<engine::Text>& label, std::string text)
{
    if (engine::Text* t = label.Get()) {
        t->SetText(std::move(text));
    }
}

void ResetClock()
{
    if (LevelTimer* clock = LevelTimer::singletone) {
        clock->timer = kBattleLength;
    }
}

// The upgrade weapons' resets on the way back to the menu; each finds its
// weapon only when it was unlocked (its object is active).
void ResetAirStrike(engine::Scene& scene)
{
    if (AirStrikeAttack* strike = scene.FindFirst<AirStrikeAttack>()) {
        strike->SetLevelToZero();
    }
}

void ResetMines(engine::Scene& scene)
{
    if (PlaceMine* layer = scene.FindFirst<PlaceMine>()) {
        layer->MineDeactive();
    }
}

} // namespace

GameEndManager* GameEndManager::singletone = nullptr;

GameEndManager::~GameEndManager()
{
    ForgetSingletone(singletone, this);
}

namespace {

void SceneContract(const GameEndManager& end, engine::ContentCheck& check)
{
    const std::pair<const engine::SceneObject*, const char*> popups[] = {{end.winPopup.Get(), "winPopup"},
                                                                {end.gameOverPopup.Get(), "gameOverPopup"}};
    for (const auto& [popup, field] : popups) {
        if (popup == nullptr) {
            check.Error(end, std::string("GameEndManager.") + field + ": set it to the screen");
        } else if (!checks::HasButtonCalling(*popup, "ReturnToMainMenu")) {
            check.Error(end, std::string("GameEndManager.") + field +
                                 ": the screen pauses the battle; it needs a button bound to GameEndManager.ReturnToMainMenu");
        }
    }
    const std::pair<const engine::Text*, const char*> labels[] = {{end.gold.Get(), "gold"}, {end.energy.Get(), "energy"}};
    for (const auto& [label, field] : labels) {
        // A missing win screen is already reported above, so the parent test below runs only when
        // there is one.
        const engine::SceneObject* win = end.winPopup.Get();
        if (label == nullptr) {
            check.Error(end, std::string("GameEndManager.") + field + ": set it to the reward label of the win screen");
        } else if (win != nullptr && !label->Object().IsDescendantOf(*win)) {
            check.Error(end, std::string("GameEndManager.") + field + ": the label must be part of the win screen");
        }
    }
    if (end.enableObjects.empty() || end.disableObjects.empty()) {
        check.Error(end, "GameEndManager: enableObjects (the menu) and disableObjects (the battle) swap the screens on the way back; fill both");
    }
}

} // namespace

void GameEndManager::Describe(engine::TypeBuilder<GameEndManager>& t)
{
    t.Field("winPopup", &GameEndManager::winPopup)
        .Field("gameOverPopup", &GameEndManager::gameOverPopup)
        .Field("gold", &GameEndManager::gold)
        .Field("energy", &GameEndManager::energy)
        .Field("enableObjects", &GameEndManager::enableObjects)
        .Field("disableObjects", &GameEndManager::disableObjects)
        .Operation("Win", &GameEndManager::Win)
        .Operation("AddReward", &GameEndManager::AddReward)
        .Operation("GameOver", &GameEndManager::GameOver)
        .Operation("ReturnToTheBattle", &GameEndManager::ReturnToTheBattle)
        .Operation("ReturnToMainMenu", &GameEndManager::ReturnToMainMenu);
    t.Check(SceneContract);
}

void GameEndManager::Created()
{
    singletone = this;
}

// Any other text pays the 100 of "easy", including the empty text of no chosen difficulty.
int GameEndManager::WinCoins(const std::string& difficulty)
{
    if (difficulty == "middle") {
        return 150;
    }
    if (difficulty == "hard") {
        return 200;
    }
    return 100;
}

void GameEndManager::Win()
{
    engine::KeyValueStore& store = Store(*this);
    ResetClock();
    // The complete flag is written only if UNREAL1 already stands at 1 when the win comes.
    if (store.GetInt(keys::UNREAL1) == 1) {
        store.SetInt(keys::UNREAL1_COMPLETE, 1);
    }
    // Comes before CheckUnreal2, which reads the won-level records, so that the win completing the
    // set counts at once.
    RecordWonLevel();
    SetObjectActive(winPopup, true);
    // The boss keeps standing until the level goes; only its music stops.
    if (BossMove* boss = GetScene().FindFirst<BossMove>()) {
        if (engine::AudioSource* music = boss->Object().GetComponent<engine::AudioSource>()) {
            music->Stop();
        }
    }
    AddReward();
    GetScene().SetTimeScale(0.0f);
    ResetClock();
    CheckUnreal2();
    if (RunSummary* summary = RunSummary::singletone) {
        summary->Won();
    }
}

// The key is the difficulty text with levelNumber appended directly, and the value 1 marks it as
// won: "hard" with a levelNumber of "2" gives "hard2". Without settings or a launcher no key can
// be built, so nothing is written.
void GameEndManager::RecordWonLevel()
{
    const GameSettings* settings = GameSettings::singletone;
    const LevelEnable* launcher = LevelEnable::singletone;
    if (settings == nullptr || launcher == nullptr) {
        return;
    }
    Store(*this).SetInt(settings->DifficultyText() + launcher->levelNumber, 1);
}

// Sets both flags once levels 1 to 3 are won on every listed difficulty. The first missing record
// leaves the method, so the writes after the loops are reached only with a full set.
// UNREAL2_COMPLETE makes this happen once: while it is 1, UNREAL2 is not raised again, even if it
// has been changed elsewhere since.
void GameEndManager::CheckUnreal2()
{
    engine::KeyValueStore& store = Store(*this);
    if (store.GetInt(keys::UNREAL2_COMPLETE) == 1) {
        return;
    }
    for (int level = 1; level <= 3; ++level) {
        for (std::string_view difficulty : keys::DIFFICULTIES) {
            if (store.GetInt(keys::WonLevelKey(difficulty, level)) != 1) {
                return;
            }
        }
    }
    store.SetInt(keys::UNREAL2, 1);
    store.SetInt(keys::UNREAL2_COMPLETE, 1);
}

void GameEndManager::AddReward()
{
    const GameSettings* settings = GameSettings::singletone;
    // Without settings the empty text makes WinCoins fall back to 100.
    const int coins = WinCoins(settings != nullptr ? settings->DifficultyText() : std::string());
    // The labels show what this win pays, not the wallet's balance, and are filled even when there
    // is no wallet.
    SetLabel(energy, std::to_string(kWinEnergy));
    SetLabel(gold, std::to_string(coins));
    if (SoftValueManager* wallet = SoftValueManager::singletone) {
        wallet->AddEnergy(kWinEnergy);
        wallet->AddCoins(coins);
    }
}

// Unlike Win, this pays nothing and leaves the clock at its present value, so ReturnToTheBattle
// can continue from there.
void GameEndManager::GameOver()
{
    SetObjectActive(gameOverPopup, true);
    GetScene().SetTimeScale(0.0f);
    if (RunSummary* summary = RunSummary::singletone) {
        summary->Lost();
    }
}

// Undoes the popup and the time stop of GameOver. Health is not touched here.
void GameEndManager::ReturnToTheBattle()
{
    SetObjectActive(gameOverPopup, false);
    GetScene().SetTimeScale(1.0f);
    if (RunSummary* summary = RunSummary::singletone) {
        summary->Continued();
    }
}

// The order matters. The weapons are looked up while their objects are still active, so the resets
// must run before the level is destroyed and disableObjects are switched off; after that the
// searches could miss them and their levels would carry over into the next battle.
void GameEndManager::ReturnToMainMenu()
{
    engine::Scene& scene = GetScene();
    // Kept before the resets below put the battle's level back.
    if (RunSummary* summary = RunSummary::singletone) {
        summary->LeftBattle();
    }
    // Each reset is skipped when its part is not in play: a weapon never
    // unlocked in this battle sits on an inactive object.
    if (GemCollect* gems = scene.FindFirst<GemCollect>()) {
        gems->SetLevelToOne();
    }
    ResetAirStrike(scene);
    if (MagnetUse* magnet = scene.FindFirst<MagnetUse>()) {
        magnet->SetMagnetLevelToZero();
    }
    if (DroneShooting* drone = scene.FindFirst<DroneShooting>()) {
        drone->SetDroneZero();
    }
    // A second air strike, if the scene has one, is put back here.
    ResetAirStrike(scene);
    ResetMines(scene);
    if (HealthController* health = HealthController::singletone) {
        health->ResetHealth();
    }
    if (GameSettings* settings = GameSettings::singletone) {
        // The panel clone shares the parent of its template, so destroying the level would not
        // necessarily take it along; it gets its own Destroy.
        scene.Destroy(settings->newUpgradePanel);
        scene.Destroy(settings->tempLevel);
        // Takes the battle's remaining root objects, found by comparison with the roots noted at
        // its start.
        settings->DestroyBattleLeftovers();
    }
    for (const engine::ObjectRef& object : enableObjects) {
        SetObjectActive(object, true);
    }
    for (const engine::ObjectRef& object : disableObjects) {
        SetObjectActive(object, false);
    }
    // Unlike ResetClock, this clears the two boss flags as well, so the next battle does not
    // inherit them.
    if (LevelTimer* clock = LevelTimer::singletone) {
        clock->timer = kBattleLength;
        clock->isFirstBossSpawn = false;
        clock->isFirstBossDead = false;
    }
    // Both end screens leave the time scale at 0; without this line scaled time would stay stopped
    // in the menu.
    scene.SetTimeScale(1.0f);
}

} // namespace game
