/*
 * Plays out the ends of a battle and checks what each leaves in the store, on the screens and in
 * the scene. EndScene builds the shared surroundings, a test then brings about a win, a game over
 * or a return to the menu, and the effects are read back through raw pointers into that scene.
 * Winning is checked for payouts, won-level keys and mission progress. Returning is checked twice
 * over: for the state it must reset and for the state it must leave alone. A frame is run before
 * looking for destroyed objects, so that their removal has taken effect.
 */
#include "support/BattleFixtures.h"

#include "Scripts/AirStrikeAttack.h"
#include "Scripts/BossMove.h"
#include "Scripts/DroneShooting.h"
#include "Scripts/GameSettings.h"
#include "Scripts/GemCollect.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/MagnetUse.h"
#include "Scripts/PlaceMine.h"
#include "Scripts/Shooting.h"
#include "Scripts/SoftValueManager.h"
#include "Scripts/UpgradeScreen/UpgradeMine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

/// A battle in progress: the menu managers (currencies, match settings, level
/// launcher), the end screens, the clock on the battle screen and the health
/// bar. The first launch is over and the wallet holds 500 coins and 80 energy.
struct EndScene {
    // Declared first, so it is built before and destroyed after the members below, which point at
    // objects living in its scene.
    GameTestContext ctx;
    battletest::EndScreens ends;
    battletest::BattleScreen battle;
    battletest::HealthHud health;
    game::SoftValueManager* wallet = nullptr;
    game::GameSettings* settings = nullptr;
    game::LevelEnable* launcher = nullptr;

    // The store is filled before any manager is added, so the managers never see an empty one.
    // Difficulty and level are set before the closing frame, which gives all the parts their first
    // update together. An empty optional stands for a match in which no difficulty was chosen.
    EndScene(std::optional<std::string> difficulty = "easy", std::string level = "1")
    {
        ctx.store.SetInt("FirstGame", 1);
        ctx.store.SetString("TempDay", "01/01/2001 00:00:00");
        ctx.store.SetInt("Coins", 500);
        ctx.store.SetInt("Energy", 80);
        engine::SceneObject& menu = ctx.Object("Menu");
        wallet = &menu.AddComponent<game::SoftValueManager>();
        settings = &menu.AddComponent<game::GameSettings>();
        settings->tempHardLevel = std::move(difficulty);
        launcher = &menu.AddComponent<game::LevelEnable>();
        launcher->levelNumber = std::move(level);
        ends = battletest::Ends(ctx);
        battle = battletest::Battle(ctx, 300.0f);
        health = battletest::Health(ctx, 0.6f);
        ctx.Frame();
    }
    // Reads the stored balance, not a figure held by the wallet component, so a payout that was
    // never saved would fail the tests.
    int Coins() const { return ctx.store.GetInt("Coins"); }
    int Energy() const { return ctx.store.GetInt("Energy"); }
};

// Here coins is the payout, not the resulting balance. The key is the difficulty followed by the
// level, as in "hard3"; without a difficulty it is the level alone, "1".
struct RewardCase {
    std::optional<std::string> difficulty;
    const char* level;
    int coins;
    const char* wonKey;
};

class GameEndManagerReward : public ::testing::TestWithParam<RewardCase> {};

// For "middle" and level 2 the balance goes from 500 to 650 and energy from 80 to 110, while the
// win screen shows just the gains, 150 and 30. The energy gain is the same for all difficulties.
TEST_P(GameEndManagerReward, WinPaysByDifficultyAndRecordsTheLevel)
{
    const RewardCase& c = GetParam();
    EndScene s(c.difficulty, c.level);
    s.ends.manager->Win();

    EXPECT_EQ(s.Coins(), 500 + c.coins);
    EXPECT_EQ(s.Energy(), 80 + 30);
    EXPECT_EQ(s.ends.gold->GetText(), std::to_string(c.coins));
    EXPECT_EQ(s.ends.energy->GetText(), "30");
    EXPECT_EQ(s.ctx.store.GetInt(c.wonKey), 1);
    EXPECT_TRUE(s.ends.winPopup->ActiveSelf());
    EXPECT_FLOAT_EQ(s.ctx.Scene().TimeScale(), 0.0f);
    // The battle was set up with 300, so a clock reading 600 shows that the win itself put it
    // back.
    EXPECT_FLOAT_EQ(s.battle.clock->timer, 600.0f);
}

// "nightmare" and a missing difficulty both fall back to the payout of 100, yet "nightmare" still
// gets its name into the key.
INSTANTIATE_TEST_SUITE_P(GameEndManager, GameEndManagerReward,
                         ::testing::Values(RewardCase{"easy", "1", 100, "easy1"}, RewardCase{"middle", "2", 150, "middle2"},
                                           RewardCase{"hard", "3", 200, "hard3"},
                                           RewardCase{"nightmare", "2", 100, "nightmare2"},
                                           RewardCase{std::nullopt, "1", 100, "1"}));

struct Unreal2Case {
    const char* name;
    /// Won-level keys already at 1 before this win.
    std::vector<const char*> won;
    const char* difficulty;
    const char* level;
    /// Unreal2 and Unreal2Complete before the win (missing when negative).
    int before;
    int beforeComplete;
    int after;
    int afterComplete;
};

class GameEndManagerUnreal2 : public ::testing::TestWithParam<Unreal2Case> {};

// Nine levels are three difficulties with three levels each. The winning level is not among the
// preset keys in the completing case, so the mission can be reached only if Win records its own
// key before it checks the set.
TEST_P(GameEndManagerUnreal2, IsReachedByTheWinThatCompletesAllNineLevels)
{
    const Unreal2Case& c = GetParam();
    EndScene s(c.difficulty, c.level);
    for (const char* key : c.won) {
        s.ctx.store.SetInt(key, 1);
    }
    s.ctx.store.SetInt("Unreal2", c.before);
    s.ctx.store.SetInt("Unreal2Complete", c.beforeComplete);
    s.ends.manager->Win();
    EXPECT_EQ(s.ctx.store.GetInt("Unreal2"), c.after);
    EXPECT_EQ(s.ctx.store.GetInt("Unreal2Complete"), c.afterComplete);
}

// Eight of the nine keys. A win on "middle2" completes the set, and a win on any other level
// leaves it one short.
const std::vector<const char*> kAllButMiddle2 = {"easy1", "easy2", "easy3", "middle1", "middle3", "hard1", "hard2", "hard3"};
// The same list without "hard3", so that a win on "middle2" brings it to eight and not nine.
const std::vector<const char*> kSeven = {"easy1", "easy2", "easy3", "middle1", "middle3", "hard1", "hard2"};

// In the repeated win, "easy1" is already among the eight keys, so the count does not grow and
// both values stay 0. In the claimed case the set does become complete, but Unreal2Complete is
// already 1, so Unreal2 keeps its 3 instead of falling back to 1.
INSTANTIATE_TEST_SUITE_P(
    GameEndManager, GameEndManagerUnreal2,
    ::testing::Values(Unreal2Case{"NinthWinReachesIt", kAllButMiddle2, "middle", "2", 0, 0, 1, 1},
                      Unreal2Case{"OneStillMissing", kSeven, "middle", "2", 0, 0, 0, 0},
                      Unreal2Case{"RepeatedWinOfAnOldLevel", kAllButMiddle2, "easy", "1", 0, 0, 0, 0},
                      // Once reached, a claimed mission is never re-opened.
                      Unreal2Case{"AlreadyClaimed", kAllButMiddle2, "middle", "2", 3, 1, 3, 1}),
    [](const ::testing::TestParamInfo<Unreal2Case>& param) { return std::string(param.param.name); });

// Only the value 1 counts as armed; 0 and 3 must leave the completion key absent altogether, which
// is why HasKey is asked and not GetInt. Each value gets a new scene, so a key written for 1
// cannot show up in the round for 3. The win does not change Unreal1 itself.
TEST(GameEndManager, UnrealOneIsCompletedOnlyWhenArmed)
{
    for (int armed : {0, 1, 3}) {
        EndScene s;
        s.ctx.store.SetInt("Unreal1", armed);
        s.ends.manager->Win();
        EXPECT_EQ(s.ctx.store.HasKey("Unreal1Complete"), armed == 1) << "Unreal1 = " << armed;
        EXPECT_EQ(s.ctx.store.GetInt("Unreal1"), armed);
    }
}

TEST(GameEndManager, WinFromTheClockStopsTheBossMusicButLeavesTheBoss)
{
    EndScene s;
    engine::SceneObject& boss = s.ctx.Object("Boss", nullptr, glm::vec3(20.0f, 1.0f, 20.0f));
    boss.AddComponent<game::BossMove>();
    // The boss music is the source on the boss's own object.
    engine::AudioSource& music = boss.AddComponent<engine::AudioSource>();
    music.clip = "bossMusic";
    music.loop = true;
    music.Play();
    // Win is not called here: the clock is left so near its end that the next frame must trigger
    // it.
    s.battle.clock->timer = 0.51f;
    s.ctx.Frame();

    EXPECT_TRUE(s.ends.winPopup->ActiveSelf());
    EXPECT_FALSE(music.IsPlaying());
    // One more frame, so that a boss destroyed with a delay would be gone by the time it is looked
    // for.
    s.ctx.Frame();
    EXPECT_NE(s.ctx.Scene().FindFirst<game::BossMove>(), nullptr);
}

TEST(GameEndManager, GameOverPausesAndAnExtraLifeResumesTheSameBattle)
{
    EndScene s;
    // The blow of 0.05 is larger than the 0.02 left on the bar, so it ends the game.
    s.health.bar->SetFillAmount(0.02f);
    s.health.controller->GetDamage(0.05f);
    EXPECT_TRUE(s.ends.gameOverPopup->ActiveSelf());
    EXPECT_FLOAT_EQ(s.ctx.Scene().TimeScale(), 0.0f);
    // At time scale 0 ten frames must not move the clock. The same reading is used again after the
    // resume, where a single frame has to bring it lower, which proves that the old battle goes on
    // and no new one has begun.
    const float clock = s.battle.clock->timer;
    s.ctx.Frames(10);
    EXPECT_FLOAT_EQ(s.battle.clock->timer, clock);

    // The extra life refills the bar to 0.5 and the return call closes the popup and restarts
    // time.
    s.health.controller->GetExtraLife();
    battletest::Call(s.ctx, *s.ends.manager, "ReturnToTheBattle");
    EXPECT_FALSE(s.ends.gameOverPopup->ActiveSelf());
    EXPECT_FLOAT_EQ(s.ctx.Scene().TimeScale(), 1.0f);
    s.ctx.Frame();
    EXPECT_LT(s.battle.clock->timer, clock);
    EXPECT_FLOAT_EQ(s.health.bar->FillAmount(), 0.5f);
}

/// The in-battle parts the return to the menu puts back: the gem level, the
/// magnet, the drone, the air strike, the mine layer with its upgrade (which
/// lives outside the battle), the gun (which it must not touch), the level
/// root with a clone under it and the upgrade panel.
struct BattleParts {
    game::GemCollect* gems = nullptr;
    engine::Image* levelBar = nullptr;
    engine::Text* levelLabel = nullptr;
    game::MagnetUse* magnet = nullptr;
    engine::SphereCollider* magnetSphere = nullptr;
    game::DroneShooting* drone = nullptr;
    game::AirStrikeAttack* airStrike = nullptr;
    game::PlaceMine* mineLayer = nullptr;
    game::UpgradeMine* mines = nullptr;
    engine::SceneObject* mineMarker = nullptr;
    game::Shooting* gun = nullptr;
    // These three are destroyed by the return to the menu. They are held as references because
    // IsLive can still be asked afterwards, which a raw pointer to a destroyed object would not
    // allow.
    engine::ObjectRef levelRoot;
    engine::ObjectRef enemy;
    engine::ObjectRef panel;
    engine::SceneObject* menuScreen = nullptr;
};

// Builds the parts around an existing EndScene and registers them with its settings and end
// manager. With weaponsUnlocked false, the drone, the air strike and the mine layer are hidden
// before the first frame, as weapons the player has not yet earned. The components are added and
// wired either way, so tests can set and read their values in both cases.
BattleParts AddBattleParts(EndScene& s, bool weaponsUnlocked)
{
    BattleParts p;
    GameTestContext& ctx = s.ctx;
    engine::SceneObject& player = ctx.Object("Player", nullptr, glm::vec3(0.0f, 1.0f, 0.0f));
    player.SetTag("Player");
    p.gun = &ctx.Object("Gun", &player).AddComponent<game::Shooting>();

    engine::SceneObject& collector = ctx.Object("GemCollect", &player);
    p.levelBar = &ctx.Object("LevelBar", s.battle.screen).AddComponent<engine::Image>();
    p.levelLabel = &ctx.Object("LevelNumber", s.battle.screen).AddComponent<engine::Text>();
    p.gems = &collector.AddComponent<game::GemCollect>();
    p.gems->levelPanel = p.levelBar;
    p.gems->levelNumberText = p.levelLabel;

    engine::SceneObject& magnetObject = ctx.Object("Magnet", &player);
    p.magnetSphere = &magnetObject.AddComponent<engine::SphereCollider>();
    p.magnetSphere->isTrigger = true;
    p.magnetSphere->SetRadius(2.0f);
    p.magnet = &magnetObject.AddComponent<game::MagnetUse>();

    engine::SceneObject& droneObject = ctx.Object("Drone", &player);
    p.drone = &droneObject.AddComponent<game::DroneShooting>();
    // The starting damage, and the value the return has to restore after the test raises it to
    // 0.8.
    p.drone->damage = 0.2f;
    if (!weaponsUnlocked) {
        droneObject.SetActive(false);
    }

    engine::SceneObject& airObject = ctx.Object("AirStrike");
    p.airStrike = &airObject.AddComponent<game::AirStrikeAttack>();
    engine::SceneObject& minesObject = ctx.Object("Mines");
    p.mines = &minesObject.AddComponent<game::UpgradeMine>();
    engine::SceneObject& layerObject = ctx.Object("MineLayer", &player);
    p.mineMarker = &ctx.Object("RadiusMarker", &layerObject);
    p.mineLayer = &layerObject.AddComponent<game::PlaceMine>();
    // The layer and its upgrade point at each other. Only the layer's object is hidden when
    // weapons are locked; the upgrade's object stays active, so whether the mines are reset
    // depends on the layer and not on the upgrade.
    p.mineLayer->_upgradeMine = p.mines;
    p.mines->mine = &layerObject;
    p.mines->mineRadius = p.mineMarker;
    if (!weaponsUnlocked) {
        airObject.SetActive(false);
        layerObject.SetActive(false);
    }

    engine::SceneObject& root = ctx.Object("Level1");
    p.levelRoot = &root;
    p.enemy = &ctx.Object("Enemy", &root);
    engine::SceneObject& panel = ctx.Object("UpgradePanel");
    panel.SetActive(false);
    p.panel = &panel;
    // The return finds the level and the panel to destroy through these two settings fields. The
    // enemy is registered nowhere and goes only as a child of the level root.
    s.settings->tempLevel = &root;
    s.settings->newUpgradePanel = &panel;

    p.menuScreen = &ctx.Object("MenuScreen");
    p.menuScreen->SetActive(false);
    // The return switches on the first list and switches off the second, so the menu screen starts
    // hidden.
    s.ends.manager->enableObjects = {p.menuScreen};
    s.ends.manager->disableObjects = {s.battle.screen};
    ctx.Frame();
    return p;
}

class GameEndManagerMenu : public ::testing::TestWithParam<bool> {};

// Every value is first moved away from its starting point, so a reset that was skipped cannot go
// unnoticed. The hidden-weapon case then proves the opposite for the weapons: their changed values
// must survive.
TEST_P(GameEndManagerMenu, ReturnResetsTheBattleAndOnlyThat)
{
    const bool weaponsUnlocked = GetParam();
    EndScene s("hard", "2");
    game::AudioController& audio = battletest::Audio(s.ctx);
    BattleParts p = AddBattleParts(s, weaponsUnlocked);

    // A battle that went on for a while: levels gained, upgrades taken, bosses met.
    p.gems->levelNumber = 4;
    p.levelBar->SetFillAmount(0.7f);
    p.magnet->UpgradeMagnet();
    p.magnet->UpgradeMagnet();
    p.drone->damage = 0.8f;
    // The air strike is upgraded even when hidden, so its level of 3 can show that the return
    // passed it by. The mines are upgraded only when unlocked; the hidden case sets their radius
    // by hand instead.
    for (int i = 0; i < 3; ++i) {
        p.airStrike->UpgradeAirStrike();
        if (weaponsUnlocked) {
            p.mines->Upgrade();
        }
    }
    if (!weaponsUnlocked) {
        // Values the hidden layer's reset would change, were it reached.
        p.mines->radius = 1.4f;
    }
    p.airStrike->timer = 0.4f;
    p.gun->damage = 3.0f;
    s.health.controller->UpgradeHealth();
    s.health.controller->UpgradeDamageKoaf();
    s.battle.clock->isFirstBossSpawn = true;
    s.battle.clock->isFirstBossDead = true;
    audio.BattlePlay();
    s.health.bar->SetFillAmount(0.02f);
    s.health.controller->coolDown = -1.0f;
    s.health.controller->GetDamage(0.05f);
    ASSERT_TRUE(s.ends.gameOverPopup->ActiveSelf());
    // Raised only after the fatal blow, so it has no part in that blow and is up when the return
    // runs.
    battletest::RaiseShield(s.health, 3);
    // Taken right before the return, so the later comparison covers the return alone and not the
    // battle before it.
    const int coins = s.Coins();
    const int energy = s.Energy();

    battletest::Call(s.ctx, *s.ends.manager, "ReturnToMainMenu");
    s.ctx.Frame();

    EXPECT_EQ(p.gems->levelNumber, 1);
    EXPECT_EQ(p.levelLabel->GetText(), "1");
    EXPECT_FLOAT_EQ(p.levelBar->FillAmount(), 0.0f);
    EXPECT_EQ(p.magnet->tempMagnetLevel, 1);
    EXPECT_FLOAT_EQ(p.magnetSphere->Radius(), 2.0f);
    // A visible drone is both reset and hidden again. A hidden one keeps the 0.8 set above.
    if (weaponsUnlocked) {
        EXPECT_FLOAT_EQ(p.drone->damage, 0.2f);
        EXPECT_FALSE(p.drone->Object().ActiveSelf());
    } else {
        // A drone never unlocked is not reached.
        EXPECT_FLOAT_EQ(p.drone->damage, 0.8f);
    }
    if (weaponsUnlocked) {
        EXPECT_EQ(p.airStrike->upgradeLevel, 0);
        EXPECT_FLOAT_EQ(p.airStrike->timerKoaf, 3.0f);
        EXPECT_FALSE(p.airStrike->Object().ActiveSelf());
        EXPECT_EQ(p.mines->upgradeLevel, 0);
        EXPECT_FLOAT_EQ(p.mines->radius, 1.0f);
        EXPECT_FLOAT_EQ(p.mineMarker->GetTransform().LocalScale().x, 1.0f);
        EXPECT_FALSE(p.mineLayer->Object().ActiveSelf());
    } else {
        // Neither is reached when hidden.
        EXPECT_EQ(p.airStrike->upgradeLevel, 3);
        EXPECT_FLOAT_EQ(p.mines->radius, 1.4f);
    }
    // The air strike's countdown is left as it was.
    EXPECT_FLOAT_EQ(p.airStrike->timer, 0.4f);
    // The bar goes to half, not to full, and both health upgrades taken in the battle are undone.
    EXPECT_FLOAT_EQ(s.health.bar->FillAmount(), 0.5f);
    EXPECT_FLOAT_EQ(s.health.controller->tempHealth, 0.1f);
    EXPECT_FLOAT_EQ(s.health.controller->damageKoaf, 1.0f);
    EXPECT_FALSE(p.panel.IsLive());
    EXPECT_FALSE(p.levelRoot.IsLive());
    EXPECT_FALSE(p.enemy.IsLive());
    EXPECT_TRUE(p.menuScreen->ActiveSelf());
    EXPECT_FALSE(s.battle.screen->ActiveSelf());
    EXPECT_FALSE(audio.battleSound1->IsPlaying());
    EXPECT_FLOAT_EQ(s.battle.clock->timer, 600.0f);
    EXPECT_FALSE(s.battle.clock->isFirstBossSpawn);
    EXPECT_FALSE(s.battle.clock->isFirstBossDead);
    EXPECT_FLOAT_EQ(s.ctx.Scene().TimeScale(), 1.0f);

    // Left as they were: the gun's damage, the shield, the currencies and the
    // game-over screen (which its own buttons close).
    EXPECT_FLOAT_EQ(p.gun->damage, 3.0f);
    EXPECT_TRUE(s.health.controller->isShield);
    EXPECT_EQ(s.health.controller->shieldLevel, 3);
    EXPECT_TRUE(s.health.shield->ActiveSelf());
    EXPECT_EQ(s.Coins(), coins);
    EXPECT_EQ(s.Energy(), energy);
    EXPECT_EQ(s.settings->DifficultyText(), "hard");
    EXPECT_EQ(s.launcher->levelNumber, "2");
    EXPECT_TRUE(s.ends.gameOverPopup->ActiveSelf());
}

INSTANTIATE_TEST_SUITE_P(GameEndManager, GameEndManagerMenu, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "WeaponsUnlocked" : "NothingUnlocked");
                         });

// Counts the scene's objects in the menu, then plays three battles and demands the same count
// after each return. Repeating it shows that a return also works after an earlier return, and that
// objects do not pile up from battle to battle.
TEST(GameEndManager, ReturnTakesAwayWhatTheBattleLeftAtTheRoot)
{
    EndScene s("easy", "1");
    // The level the launcher clones, kept inactive in the menu scene.
    engine::SceneObject& level = s.ctx.Object("Level1");
    s.ctx.Object("Ground", &level);
    level.SetActive(false);
    s.launcher->levels = {&level};
    engine::SceneObject& shotTemplate = s.ctx.Object("EnemyBullet");
    shotTemplate.SetActive(false);
    engine::SceneObject& corpse = s.ctx.Object("Body");
    corpse.SetActive(false);
    s.settings->body = &corpse;
    engine::SceneObject& menuScreen = s.ctx.Object("MenuScreen");
    s.ctx.Frame();
    // Taken once the templates, the corpse and the menu screen exist, so all of these belong to
    // what must remain.
    const size_t atMenu = s.ctx.Scene().ObjectCount();

    for (int battle = 0; battle < 3; ++battle) {
        SCOPED_TRACE(testing::Message() << "battle " << battle + 1);
        // Must come before the leftovers are made: it starts the battle and sets tempLevel, and
        // whatever appears after it belongs to that battle.
        s.launcher->EnableFirstLevel();
        ASSERT_NE(s.settings->tempLevel.Get(), nullptr);
        // What outlives a battle when nothing takes it away: shots, an
        // explosion with its pieces, a corpse, cloned at the root.
        std::vector<engine::ObjectRef> leftovers;
        // The clones sit at the root and not under the level, so destroying the level would not
        // take them along.
        for (int i = 0; i < 3; ++i) {
            leftovers.emplace_back(&s.ctx.Scene().Clone(shotTemplate, glm::vec3(float(i), 1.0f, 0.0f),
                                                        glm::quat(1.0f, 0.0f, 0.0f, 0.0f)));
        }
        engine::SceneObject& explosion = s.ctx.Object("Explosion");
        s.ctx.Object("Piece", &explosion);
        leftovers.emplace_back(&explosion);
        // The body made here is not added to the leftovers list, so only the object count can
        // reveal it if it stays behind.
        s.settings->CreateBody(explosion.GetTransform());
        s.ctx.Frame();
        ASSERT_GT(s.ctx.Scene().ObjectCount(), atMenu);

        s.ends.manager->ReturnToMainMenu();
        s.ctx.Frame();
        for (const engine::ObjectRef& leftover : leftovers) {
            EXPECT_FALSE(leftover.IsLive());
        }
        EXPECT_EQ(s.ctx.Scene().ObjectCount(), atMenu);
        EXPECT_TRUE(menuScreen.ActiveInScene()) << "what was there before the battle stays";
        // The shot template and the level source are inactive at the root just like things a
        // careless cleanup might sweep up, and the next round needs both of them.
        EXPECT_NE(s.ctx.Scene().FindPath("/EnemyBullet"), nullptr);
        EXPECT_NE(s.ctx.Scene().FindPath("/Level1"), nullptr) << "the level's source stays";
    }
}

// Nothing but the end screens and two plain objects exists here, so each lookup of a battle part
// comes up empty and the return must still finish its work.
TEST(GameEndManager, ReturnWithoutAnyBattlePartsStillSwapsTheScreens)
{
    GameTestContext ctx;
    battletest::EndScreens ends = battletest::Ends(ctx);
    engine::SceneObject& menu = ctx.Object("Menu");
    menu.SetActive(false);
    engine::SceneObject& battle = ctx.Object("Battle");
    // The empty reference stands for a list slot with no object; it has to be skipped without
    // stopping the swap.
    ends.manager->enableObjects = {&menu, engine::ObjectRef()};
    ends.manager->disableObjects = {&battle};
    // Set to the paused state of an end screen, so that the later reading of 1 is the return's
    // doing.
    ctx.Scene().SetTimeScale(0.0f);
    ends.manager->ReturnToMainMenu();
    EXPECT_TRUE(menu.ActiveSelf());
    EXPECT_FALSE(battle.ActiveSelf());
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 1.0f);

    // A win with no clock, no match settings and no wallet shows the screen all the same.
    ends.manager->Win();
    // Without match settings there is no difficulty, so the screen shows the same 100 as in the
    // reward case that has none.
    EXPECT_TRUE(ends.winPopup->ActiveSelf());
    EXPECT_EQ(ends.gold->GetText(), "100");
}

} // namespace
