/*
 * Checks what happens between choosing a difficulty in the menu and standing in a battle. A chosen
 * text on the settings sets the energy price, a level button on the launcher then places a copy of
 * a level template at the scene root, and the menu gives way to the battle screen. The tests read
 * the outcome from the scene objects and from the key store, which outlives a single menu world
 * and so can play a second start of the game. The last three tests cover a store without the
 * first-game key, where the tutorial battle starts by itself.
 */
#include "support/ProgressFixtures.h"

#include "Scripts/EraseTempHarLevel.h"
#include "Scripts/GameSettings.h"
#include "Scripts/Keys.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/LevelStart.h"
#include "Scripts/SoftValueManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace progresstest;
namespace keys = game::keys;

namespace {

/// The menu side of the game: currency manager, launcher, match settings,
/// three level templates (each with a LevelStart), a hidden upgrade panel, the
/// battle screen and the menu screen. Built detached and attached at once, the
/// way the loader brings a scene file in, so components are created in
/// document order.
struct MenuWorld {
    engine::SceneObject* game = nullptr;
    // Templates that battles are copied from. A started level must be a different object, so the
    // launch test compares against these pointers.
    engine::SceneObject* levels[3] = {};
    engine::SceneObject* battle = nullptr;
    engine::SceneObject* menu = nullptr;
    engine::SceneObject* panel = nullptr;
    engine::SceneObject* tutor = nullptr;
    game::SoftValueManager* currency = nullptr;
    game::LevelEnable* launcher = nullptr;
    game::GameSettings* settings = nullptr;

    // Creation order of the two components that the first launch needs. With the launcher first,
    // that launch runs during the attach; with the settings first, it waits for the first frame;
    // without a launcher it does not happen.
    enum class Order { LauncherFirst, SettingsFirst, NoLauncher };

    MenuWorld(GameTestContext& ctx, Order order = Order::LauncherFirst)
    {
        engine::Scene& scene = ctx.Scene();
        game = &scene.CreateDetached("Game");
        engine::SceneObject& templates = scene.CreateDetached("Templates", game);
        // The parent is switched off, which keeps the three levels below it out of play. A
        // launched copy has no parent, so it can be active.
        templates.SetActive(false);
        for (int i = 0; i < 3; ++i) {
            levels[i] = &scene.CreateDetached("Level" + std::to_string(i + 1), &templates);
            // The templates stand at x = 100, 200 and 300, so a copy placed from the wrong
            // template would show up in the position check.
            levels[i]->GetTransform().SetPosition(glm::vec3(100.0f * float(i + 1), 0.0f, 0.0f));
            levels[i]->AddComponent<game::LevelStart>();
        }
        battle = &scene.CreateDetached("Battle", game);
        battle->SetActive(false);
        panel = &scene.CreateDetached("UpgradePanel", battle);
        // Hidden in its own right and not just through the inactive battle, so it stays hidden
        // once the battle is shown.
        panel->SetActive(false);
        menu = &scene.CreateDetached("Menu", game);
        tutor = &scene.CreateDetached("Tutor", game);
        tutor->SetActive(false);

        currency = &scene.CreateDetached("Currency", game).AddComponent<game::SoftValueManager>();
        auto addLauncher = [&] {
            launcher = &scene.CreateDetached("Launcher", game).AddComponent<game::LevelEnable>();
            for (engine::SceneObject* level : levels) {
                launcher->levels.emplace_back(level);
            }
            launcher->enableObject = {battle};
            launcher->disableObject = {menu};
        };
        auto addSettings = [&] {
            settings = &scene.CreateDetached("Settings", game).AddComponent<game::GameSettings>();
            settings->upgradePanel = panel;
            settings->tutorScreen = tutor;
        };
        switch (order) {
        case Order::LauncherFirst:
            addLauncher();
            addSettings();
            break;
        case Order::SettingsFirst:
            addSettings();
            addLauncher();
            break;
        case Order::NoLauncher: addSettings(); break;
        }
        // This has to come last: on a fresh store the first launch can already run inside this
        // call, and it needs the level list, the screens and the panel filled in.
        scene.Attach(*game);
    }
};

class GameSettingsTest : public ::testing::Test {
protected:
    GameTestContext ctx;

    /// A returning player: the first launch is behind them.
    MenuWorld& Returning(int energy)
    {
        // Must be stored before the world is built, because attaching a world without this key
        // starts the tutorial battle.
        ctx.store.SetInt(keys::FIRST_GAME, 1);
        world_.emplace(ctx);
        ctx.Frame();
        // Written after the frame, so that a starting balance put into the store by then cannot
        // replace the test's own number.
        ctx.store.SetInt(keys::ENERGY, energy);
        return *world_;
    }

    // Optional because the store has to be prepared before the world is built. It holds plain
    // pointers into the scene of ctx.
    std::optional<MenuWorld> world_;
};

struct LaunchCase {
    int energy;
    // Text put into the settings before the launch. An empty string is a value here and differs
    // from no choice at all.
    std::optional<std::string> chosen;
    int level;
    const char* played;
    // Balance after the launch; it equals the starting energy when even the easy price cannot be
    // met.
    int energyAfter;
};

// Lets a failing table row print readable values. A chosen text is quoted, so an empty one shows
// as a pair of quotes and cannot be mistaken for none.
std::ostream& operator<<(std::ostream& out, const LaunchCase& c)
{
    return out << c.energy << " energy, " << (c.chosen ? "\"" + *c.chosen + "\"" : std::string("none")) << ", level "
               << c.level;
}

class LaunchTable : public GameSettingsTest, public ::testing::WithParamInterface<LaunchCase> {};

// Sets the choice directly, presses one level button and then checks three results together: the
// difficulty actually played, the energy left and the objects placed in the scene.
TEST_P(LaunchTable, PaysFallsBackAndLaunches)
{
    const LaunchCase& c = GetParam();
    MenuWorld& world = Returning(c.energy);
    world.settings->tempHardLevel = c.chosen;
    switch (c.level) {
    case 1: world.launcher->EnableFirstLevel(); break;
    case 2: world.launcher->EnableSecondLevel(); break;
    default: world.launcher->EnableThirdLevel(); break;
    }

    EXPECT_EQ(world.settings->DifficultyText(), c.played);
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), c.energyAfter);
    EXPECT_EQ(world.launcher->levelNumber, std::to_string(c.level));

    engine::SceneObject* root = world.settings->tempLevel.Get();
    ASSERT_NE(root, nullptr);
    // The template itself must stay untouched, so that the same level can be launched again.
    EXPECT_NE(root, world.levels[c.level - 1]);
    EXPECT_EQ(root->Name(), "Level" + std::to_string(c.level));
    EXPECT_EQ(root->Parent(), nullptr) << "the level root is not parented";
    EXPECT_EQ(root->GetTransform().Position(), world.levels[c.level - 1]->GetTransform().Position());
    EXPECT_TRUE(root->ActiveInScene());
    EXPECT_TRUE(world.battle->ActiveInScene());
    EXPECT_FALSE(world.menu->ActiveInScene());

    engine::SceneObject* panel = world.settings->newUpgradePanel.Get();
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel, world.panel);
    EXPECT_FALSE(panel->ActiveSelf()) << "the panel stays hidden until the first level-up";
}

// Prices are 30, 50 and 70. Having exactly 30 is enough for easy and leaves 0. With 40, hard is
// out of reach, so easy is played and 10 remain; with 49, middle falls back the same way and
// leaves 19. Below 30 the battle still starts as easy and nothing is taken. An empty text and
// "Hard" count as easy too, since the match is case-sensitive.
INSTANTIATE_TEST_SUITE_P(GameSettings, LaunchTable,
                         ::testing::Values(LaunchCase{100, "hard", 3, "hard", 30},
                                           LaunchCase{60, "middle", 2, "middle", 10},
                                           LaunchCase{30, "easy", 1, "easy", 0}, LaunchCase{40, "hard", 1, "easy", 10},
                                           LaunchCase{49, "middle", 3, "easy", 19},
                                           LaunchCase{20, "middle", 2, "easy", 20},
                                           LaunchCase{29, "easy", 1, "easy", 29}, LaunchCase{50, "", 1, "easy", 20},
                                           LaunchCase{10, "", 2, "easy", 10}, LaunchCase{100, "Hard", 1, "easy", 70}));

TEST_F(GameSettingsTest, WithoutAChosenDifficultyTheLevelButtonsDoNothing)
{
    MenuWorld& world = Returning(100);
    // A choice is made first so that there is something to clear; adding the component to the
    // visible menu then removes it at once.
    world.settings->SetHardLevel();
    world.game->FindChild("Menu")->AddComponent<game::EraseTempHarLevel>();
    EXPECT_FALSE(world.settings->tempHardLevel.has_value()) << "showing the menu screen clears the choice";

    world.launcher->EnableFirstLevel();
    world.launcher->EnableSecondLevel();
    world.launcher->EnableThirdLevel();
    EXPECT_EQ(world.settings->tempLevel.Get(), nullptr);
    EXPECT_EQ(world.settings->newUpgradePanel.Get(), nullptr);
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 100);
    EXPECT_TRUE(world.menu->ActiveInScene());
    EXPECT_FALSE(world.battle->ActiveInScene());
}

// Exercises the payment alone, without a launch. Unlike the launch, it has no fallback: a text
// other than the three known ones returns false and takes nothing.
TEST_F(GameSettingsTest, PricesByDifficultyAndNothingForAnyOtherText)
{
    MenuWorld& world = Returning(1000);
    struct Case {
        std::optional<std::string> difficulty;
        bool paid;
        int price;
    };
    const Case cases[] = {{"easy", true, 30}, {"middle", true, 50},     {"hard", true, 70},
                          {"", false, 0},     {std::nullopt, false, 0}, {"EASY", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty.value_or("(none)"));
        world.settings->tempHardLevel = c.difficulty;
        // The balance runs on from row to row (1000, 970, 920, 850), so the price is measured as a
        // difference.
        const int before = ctx.store.GetInt(keys::ENERGY);
        EXPECT_EQ(world.settings->MinusEnergy(), c.paid);
        EXPECT_EQ(before - ctx.store.GetInt(keys::ENERGY), c.price);
    }
}

TEST_F(GameSettingsTest, EveryBattleStartArmsUnrealMissionOneUntilItIsReached)
{
    MenuWorld& world = Returning(100);
    world.settings->SetEasyLevel();
    world.launcher->EnableFirstLevel();
    EXPECT_EQ(ctx.store.GetInt(keys::UNREAL1), 1);

    // The old level root is removed, and the frame completes the removal before the next launch.
    // Of the 100 energy 70 are left, enough for a second easy battle.
    ctx.Scene().Destroy(world.settings->tempLevel);
    ctx.Frame();
    ctx.store.SetInt(keys::UNREAL1, 0);
    ctx.store.SetInt(keys::UNREAL1_COMPLETE, 1);
    world.launcher->EnableSecondLevel();
    EXPECT_EQ(ctx.store.GetInt(keys::UNREAL1), 0) << "a reached mission is not re-armed";
}

// Two middle battles from one choice cost 50 each, so 200 energy ends at 100. A lost choice would
// leave the second button without effect.
TEST_F(GameSettingsTest, TheChoiceAndTheLevelNumberOutliveTheBattle)
{
    MenuWorld& world = Returning(200);
    world.settings->SetMiddleLevel();
    world.launcher->EnableSecondLevel();
    ctx.Scene().Destroy(world.settings->tempLevel);
    ctx.Frame();
    EXPECT_EQ(world.launcher->levelNumber, "2");
    world.launcher->EnableThirdLevel();
    EXPECT_EQ(world.settings->DifficultyText(), "middle");
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 100);
}

// Builds the world directly, because the helper for a returning player would store the first-game
// key.
TEST_F(GameSettingsTest, FirstLaunchOnAFreshStoreStartsTheTutorialBattleOnce)
{
    MenuWorld world(ctx);
    // Everything below happened while the scene came alive, before any frame.
    EXPECT_EQ(game::GameSettings::singletone, world.settings);
    EXPECT_EQ(ctx.store.GetInt(keys::FIRST_GAME), 1);
    EXPECT_EQ(ctx.store.GetInt(keys::BATTLE_COUNT), 1);
    EXPECT_EQ(world.settings->DifficultyText(), "easy");
    EXPECT_EQ(world.launcher->levelNumber, "1");
    ASSERT_NE(world.settings->tempLevel.Get(), nullptr);
    EXPECT_EQ(world.settings->tempLevel->Name(), "Level1");
    EXPECT_TRUE(world.settings->tempLevel->ActiveInScene());
    ASSERT_NE(world.settings->newUpgradePanel.Get(), nullptr);
    EXPECT_FALSE(world.settings->newUpgradePanel->ActiveSelf());
    EXPECT_TRUE(world.tutor->ActiveInScene());
    EXPECT_TRUE(world.battle->ActiveInScene());
    EXPECT_FALSE(world.menu->ActiveInScene());
    EXPECT_EQ(ctx.store.GetInt(keys::UNREAL1), 1);

    ctx.Frame();
    EXPECT_EQ(ctx.Scene().GetTime().targetFrameRate, 60);
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 50) << "the tutorial battle is free";
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 100);

    // The next start of the game, on the same store.
    ctx.Scene().Destroy(world.settings->tempLevel);
    // The level root is not a child of the game object, so both are destroyed. After the frame,
    // the pointers in the first world must not be used again.
    ctx.Scene().Destroy(*world.game);
    ctx.Frame();
    MenuWorld later(ctx);
    ctx.Frame();
    EXPECT_EQ(later.settings->tempLevel.Get(), nullptr);
    EXPECT_FALSE(later.tutor->ActiveInScene());
    EXPECT_TRUE(later.menu->ActiveInScene());
    EXPECT_FALSE(later.battle->ActiveInScene());
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 50);
}

// With no launcher present yet, the settings leave the key unset during the attach and try again
// in the first frame.
TEST_F(GameSettingsTest, FirstLaunchWaitsForALauncherMadeLater)
{
    MenuWorld world(ctx, MenuWorld::Order::SettingsFirst);
    EXPECT_FALSE(ctx.store.HasKey(keys::FIRST_GAME));
    ctx.Frame();
    EXPECT_EQ(ctx.store.GetInt(keys::FIRST_GAME), 1);
    ASSERT_NE(world.settings->tempLevel.Get(), nullptr);
    EXPECT_EQ(world.launcher->levelNumber, "1");
    EXPECT_TRUE(world.tutor->ActiveInScene());
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 50);
}

// The key is stored when the battle really starts, so a start without a launcher does not use up
// the tutorial.
TEST_F(GameSettingsTest, WithoutALauncherTheFirstLaunchIsKeptForTheNextStart)
{
    MenuWorld world(ctx, MenuWorld::Order::NoLauncher);
    ctx.Frames(2);
    EXPECT_FALSE(ctx.store.HasKey(keys::FIRST_GAME));
    EXPECT_FALSE(world.tutor->ActiveInScene());
}

} // namespace
