/*
 * Holds the chosen difficulty and the objects of the running battle, and clones hidden templates
 * for it. A setter fills tempHardLevel, MinusEnergy turns it into a price, and
 * CreateNewUpgradePanel makes the battle's panel. RememberMenuRoots and DestroyBattleLeftovers
 * work as a pair around a battle: the first notes the root objects, the second removes those added
 * since. When the store has no FIRST_GAME key, Created starts the tutorial battle, or FirstRun
 * does if the launcher was not there yet.
 */
#include "Scripts/GameSettings.h"

#include <algorithm>

#include "Scripts/ContentChecks.h"
#include "Scripts/JoystickSwitcher.h"
#include "Scripts/Keys.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/Services.h"
#include "Scripts/SoftValueManager.h"
#include "Scripts/UpgradeScreen/UpgradeItem.h"

#include "platform/ui/Ui.h"

namespace game {

GameSettings* GameSettings::singletone = nullptr;

std::string CurrentDifficulty()
{
    return GameSettings::singletone != nullptr ? GameSettings::singletone->DifficultyText() : std::string();
}

GameSettings::~GameSettings() { ForgetSingletone(singletone, this); }

void GameSettings::Created()
{
    singletone = this;
    // The presence of the key decides, whatever its value.
    if (Store(*this).HasKey(keys::FIRST_GAME)) {
        return;
    }
    // The launcher registers itself when it is created; a scene that makes it
    // after this object gets the tutorial battle at the first frame instead.
    firstLaunchPending_ = !RunFirstLaunch();
}

void GameSettings::FirstRun()
{
    GetScene().SetTargetFrameRate(60);
    if (firstLaunchPending_) {
        firstLaunchPending_ = false;
        // Tested again because the key may have been written between Created and this first frame.
        if (!Store(*this).HasKey(keys::FIRST_GAME)) {
            RunFirstLaunch();
        }
    }
}

bool GameSettings::RunFirstLaunch()
{
    LevelEnable* launcher = LevelEnable::singletone;
    if (launcher == nullptr) {
        // Without a launcher there is no tutorial battle; "FirstGame" stays
        // unwritten so that the next start offers it again.
        return false;
    }
    engine::KeyValueStore& store = Store(*this);
    // An existing count is kept; only a missing one starts at 1.
    if (!store.HasKey(keys::BATTLE_COUNT)) {
        store.SetInt(keys::BATTLE_COUNT, 1);
    }
    // Runs before FIRST_GAME is written, so the key is set only by a launch that found a launcher.
    // A missing tutorScreen does not change the result.
    launcher->EnableTutor();
    store.SetInt(keys::FIRST_GAME, 1);
    if (engine::SceneObject* screen = tutorScreen.Get()) {
        screen->SetActive(true);
    }
    return true;
}

void GameSettings::SetEasyLevel() { tempHardLevel = "easy"; }

void GameSettings::SetMiddleLevel() { tempHardLevel = "middle"; }

void GameSettings::SetHardLevel() { tempHardLevel = "hard"; }

bool GameSettings::MinusEnergy()
{
    const std::string difficulty = DifficultyText();
    int price = 0;
    if (difficulty == "easy") {
        price = 30;
    } else if (difficulty == "middle") {
        price = 50;
    } else if (difficulty == "hard") {
        price = 70;
    } else {
        return false;
    }
    SoftValueManager* manager = SoftValueManager::singletone;
    // Without a manager nothing is charged and the answer is false, the same as for a price that
    // was not paid.
    return manager != nullptr && manager->MinusEnergy(price);
}

// Overwrites the newUpgradePanel reference without destroying the panel it named before;
// GameEndManager::ReturnToMainMenu destroys the old one at the end of a battle.
void GameSettings::CreateNewUpgradePanel()
{
    engine::SceneObject* source = upgradePanel.Get();
    if (source == nullptr) {
        return;
    }
    const glm::vec3 position = source->GetTransform().Position();
    engine::SceneObject& panel =
        GetScene().Clone(*source, position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), source->Parent());
    panel.GetTransform().SetPosition(position);
    panel.GetTransform().SetLocalScale(glm::vec3(1.0f));
    const auto* from = source->GetComponent<engine::RectLayout>();
    auto* to = panel.GetComponent<engine::RectLayout>();
    // The layout is copied only when both objects have a RectLayout; SceneContract asks for one on
    // the template.
    if (from != nullptr && to != nullptr) {
        to->anchoredPosition = from->anchoredPosition;
        to->size = from->size;
    }
    newUpgradePanel = panel;
}

void GameSettings::CreateBody(const engine::Transform& pos)
{
    engine::SceneObject* source = body.Get();
    if (source == nullptr) {
        return;
    }
    // Switched on explicitly, so the template itself may be hidden. As a root object the corpse
    // does not go with the level root but with DestroyBattleLeftovers.
    GetScene().Clone(*source, pos.Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)).SetActive(true);
}

// Each call replaces the earlier list. Calling it in mid-battle would count that battle's root
// objects as part of the menu, and they would survive the clearing.
void GameSettings::RememberMenuRoots()
{
    menuRoots_ = GetScene().Roots();
}

void GameSettings::DestroyBattleLeftovers()
{
    // With an empty list every root would look like a leftover, and the menu itself would be
    // destroyed.
    if (menuRoots_.empty()) {
        return;
    }
    engine::Scene& scene = GetScene();
    const std::vector<engine::ObjectId> roots = scene.Roots();
    for (const engine::ObjectId id : roots) {
        // With roots A and B noted and A, B and C present now, only C is destroyed. This goes by
        // presence alone, so a menu object created at the root during the battle goes too.
        if (std::find(menuRoots_.begin(), menuRoots_.end(), id) == menuRoots_.end()) {
            if (engine::SceneObject* leftover = scene.Get(id)) {
                scene.Destroy(*leftover);
            }
        }
    }
    // Emptied so that a second call without a new RememberMenuRoots stops at the check above.
    menuRoots_.clear();
}

namespace {

void SceneContract(const GameSettings& match, engine::ContentCheck& check)
{
    const engine::SceneObject* panel = match.upgradePanel.Get();
    if (panel == nullptr) {
        check.Error(match, "GameSettings.upgradePanel: set it to the hidden upgrade panel that every battle's panel is cloned from");
        return;
    }
    if (panel->ActiveSelf()) {
        check.Error(match, "GameSettings.upgradePanel: the panel template must be hidden (\"active\": false)");
    }
    if (panel->GetComponent<JoystickSwitcher>() == nullptr) {
        check.Error(match, "GameSettings.upgradePanel: the panel needs a JoystickSwitcher; closing it is what resumes the battle");
    }
    if (panel->GetComponent<engine::RectLayout>() == nullptr) {
        check.Error(match, "GameSettings.upgradePanel: the panel needs a RectLayout; its placement is copied onto every clone");
    }
    checks::WalkObjects(*panel, [&](const engine::SceneObject& object) {
        const auto* item = object.GetComponent<UpgradeItem>();
        if (item == nullptr) {
            return;
        }
        const std::string where = "GameSettings.upgradePanel: item " + checks::Quoted(object.Name());
        const engine::Transform* row = item->levels.Get();
        // The child count is tested first, so Child(i) is asked only for 0 to 4 on a row of at
        // least five. pipsOk is also the loop condition: the first bad pip ends the search.
        bool pipsOk = row != nullptr && row->Object().ChildCount() >= 5;
        for (size_t i = 0; pipsOk && i < 5; ++i) {
            const engine::SceneObject* pip = row->Object().Child(i);
            const engine::SceneObject* mark = pip != nullptr ? pip->Child(0) : nullptr;
            pipsOk = mark != nullptr && !mark->ActiveSelf();
        }
        if (!pipsOk) {
            check.Error(match, where + ": UpgradeItem.levels needs five pips, each with a hidden mark as its first child");
        }
        const auto* button = object.GetComponent<engine::Button>();
        if (button == nullptr) {
            check.Error(match, where + ": the item needs a Button");
            return;
        }
        // The two flags may be met by different operations of the button, in either order.
        bool upgrades = false;
        bool hides = false;
        for (size_t i = 0; i < button->operations.size(); ++i) {
            const std::string& op = button->operations[i];
            upgrades = upgrades || op == "UpgradeItem.Upgrade";
            // operations, targets and arguments belong together by index. Where one of the last
            // two lists is shorter, the operation counts as having no target or an empty argument.
            const engine::SceneObject* target = i < button->targets.size() ? button->targets[i].Get() : nullptr;
            const std::string argument = i < button->arguments.size() ? button->arguments[i] : std::string();
            // All three conditions must hold at the same index, and the target must be the
            // template panel itself: hiding another object, or passing "true", does not count.
            hides = hides || (op == "SetActive" && target == panel && argument == "false");
        }
        if (!upgrades || !hides) {
            check.Error(match, where + ": the item's Button must call UpgradeItem.Upgrade and hide the panel (SetActive false on it)");
        }
    });
}

} // namespace

void GameSettings::Describe(engine::TypeBuilder<GameSettings>& t)
{
    t.Field("tempLevel", &GameSettings::tempLevel)
        .Field("upgradePanel", &GameSettings::upgradePanel)
        .Field("newUpgradePanel", &GameSettings::newUpgradePanel)
        .Field("tempHardLevel", &GameSettings::tempHardLevel)
        .Field("tutorScreen", &GameSettings::tutorScreen)
        .Field("body", &GameSettings::body);
    t.Operation("SetEasyLevel", &GameSettings::SetEasyLevel)
        .Operation("SetMiddleLevel", &GameSettings::SetMiddleLevel)
        .Operation("SetHardLevel", &GameSettings::SetHardLevel)
        .Operation("MinusEnergy", &GameSettings::MinusEnergy)
        .Operation("CreateNewUpgradePanel", &GameSettings::CreateNewUpgradePanel);
    t.Check(SceneContract);
}

} // namespace game
