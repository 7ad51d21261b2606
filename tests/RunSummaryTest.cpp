// The battle's summary and the history of battles: a scripted battle on the
// real content against the numbers kept, the game-over and extra-life path,
// a battle left from the pause, the Records screen, and the cap of the history.
#include "support/GameTestContext.h"

#include "Scripts/BossMove.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/GameSettings.h"
#include "Scripts/HealthController.h"
#include "Scripts/LevelTimer.h"
#include "Scripts/RecordsScreen.h"
#include "Scripts/RunHistory.h"
#include "Scripts/RunSummary.h"

#include "platform/automation/Script.h"
#include "platform/content/Content.h"
#if BV_APP_HAS_WINDOW
#include "platform/render/InputRouter.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// The shipped game in a test context, driven by automation lines.
struct RealGame {
    // Declared before the loader, which is built from this context's scene: members are
    // constructed in this order and destroyed in reverse, so the scene outlives the loader that
    // refers to it.
    GameTestContext ctx;
    engine::ContentLoader loader{ctx.Scene(), BV_SOURCE_DIR "/assets"};

    RealGame()
    {
        engine::LoadResult loaded = loader.LoadScene("main");
        // A constructor cannot use the ASSERT macros, which return from the function. The message
        // is built only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(loaded.errors.empty()) << loaded.errors.front().ToString();
    }

    // Parses the lines and plays them through a new runner, whose frames are frames of the
    // context. The scene lives in the context, so a later call goes on from where the last one
    // stopped.
    void Run(const std::string& text)
    {
        std::vector<engine::ScriptProblem> problems;
        std::optional<engine::Script> script = engine::Script::Parse(text, problems);
        // A failed ASSERT leaves only this method, not the test that called it, so the test goes
        // on with the script unplayed.
        ASSERT_TRUE(script.has_value()) << problems.front().ToString();
        engine::ScriptRunner runner(ctx.Scene(), &loader, [this] { ctx.Frame(); });
        std::ostringstream out;
        // What the script wrote goes into a stream, so that a failing line, such as an unmet
        // expect-active, is explained in the failure message.
        EXPECT_TRUE(runner.Run(*script, out)) << out.str();
    }

    // Dereferenced unchecked, so the loaded scene must already have set the singleton.
    game::RunSummary& Summary() { return *game::RunSummary::singletone; }
    // Decodes the journal afresh at each call, oldest battle first, so the first battle of a test
    // is runs[0] and the next runs[1].
    std::vector<game::RunRecord> Runs()
    {
        std::vector<game::RunRecord> runs;
        for (const engine::JournalRow& row : ctx.store.Rows(game::kRunsJournal)) {
            runs.push_back(game::FromRow(row));
        }
        return runs;
    }

    // An enemy of the template `name`, far from the player so that it neither
    // hurts it nor drops its gem within reach, killed outright.
    void Kill(const std::string& name)
    {
        engine::SceneObject* source = loader.Template(name);
        ASSERT_NE(source, nullptr) << name;
        // The clone goes under the level object of the settings, so a battle must have been
        // started before an enemy is killed.
        engine::SceneObject* level = game::GameSettings::singletone->tempLevel.Get();
        engine::SceneObject& enemy =
            ctx.Scene().Clone(*source, glm::vec3(40.0f, 1.0f, 40.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), level);
        // A clone keeps the active flag of its template, so an enemy cloned from an inactive
        // template has to be switched on before it is hit.
        enemy.SetActive(true);
        if (auto* move = enemy.GetComponent<game::EnemyMove>()) {
            move->DamageEnemy(1000.0f);
            move->DamageEnemy(1000.0f); // a corpse hit again is not a second kill
        } else if (auto* boss = enemy.GetComponent<game::BossMove>()) {
            // One blow is meant to outweigh the health of a boss, which is far tougher than the
            // 1000 used for an ordinary enemy.
            boss->DamageEnemy(100000.0f);
        } else {
            ADD_FAILURE() << name << " is no enemy";
        }
    }

    // The counts by kind so far, to tell the scripted kills from whatever
    // the player's gun shot on its own.
    std::map<std::string, int> Kills()
    {
        // The summary keeps kinds and counts in two parallel lists: the count of killKinds[i] is
        // killCounts[i], so both must have the same length and order.
        std::map<std::string, int> kills;
        const game::RunSummary& summary = Summary();
        for (size_t i = 0; i < summary.killKinds.size(); ++i) {
            kills[summary.killKinds[i]] = summary.killCounts[i];
        }
        return kills;
    }

    // One hit of `amount` that the grace time after an earlier hit cannot
    // swallow; gives what the health bar held before it.
    float Hit(float amount)
    {
        game::HealthController& health = *game::HealthController::singletone;
        // Read before the blow, because damage counts only up to what the bar still held: a hit of
        // 2.0 on a bar at 0.8 should add 0.8, and the caller needs that 0.8 to check it.
        const float before = health.health.Get()->FillAmount();
        health.coolDown = -1.0f;
        health.GetDamage(amount);
        return before;
    }
};

// A kind that was not killed gives 0 instead of a failure, so an expectation can be written as the
// count before plus the scripted kills.
int KillsOf(const game::RunRecord& run, const std::string& kind)
{
    for (const auto& [name, count] : run.kills) {
        if (name == kind) {
            return count;
        }
    }
    return 0;
}

TEST(RunSummary, AScriptedWinIsCountedShownAndKept)
{
    RealGame game;
    game.Run("frames 1\n"
             "click /Battle/Overlays/OpeningTutor/StartButton\n"
             "seconds 2\n");
    ASSERT_TRUE(game.Summary().running);
    // The player's gun may have killed something in the first two seconds, so the expected numbers
    // start from this snapshot. It is not const because operator[] adds a missing kind with the
    // count 0.
    std::map<std::string, int> before = game.Kills();
    game.Kill("enemy_brute");
    game.Kill("enemy_brute");
    game.Kill("enemy_runner");
    game.Kill("boss_1");
    // Starts the grace time that the direct hit below runs into. Were that hit counted too, the
    // damage would read 0.45 and not 0.15.
    game.Hit(0.15f);
    // Inside the grace time: no harm, nothing counted.
    game::HealthController::singletone->GetDamage(0.3f);
    // Bullets are upgraded on both sides of the magnet, so the record must add up by name,
    // {"Bullets", 2}, {"Magnet", 1}, and not list three upgrades. Setting the clock to 0.51 brings
    // the win within the next frame, without playing the battle out.
    game.Run("call /Battle/Overlays/UpgradePanel/ItemBullets UpgradeItem.Upgrade\n"
             "call /Battle/Overlays/UpgradePanel/ItemMagnet UpgradeItem.Upgrade\n"
             "call /Battle/Overlays/UpgradePanel/ItemBullets UpgradeItem.Upgrade\n"
             "call * SoftValueManager.AddCoins 20\n"
             "set /Battle/Player/Collector GemCollect.levelNumber 4\n"
             "set /Battle/HUD/Clock LevelTimer.timer 0.51\n"
             "frames 1\n"
             "expect-active /Battle/Overlays/WinPopup true\n");

    const std::vector<game::RunRecord> runs = game.Runs();
    // Fatal, because the lines below index the list.
    ASSERT_EQ(runs.size(), 1u);
    const game::RunRecord& run = runs[0];
    EXPECT_EQ(run.difficulty, "easy");
    EXPECT_EQ(run.level, 1);
    EXPECT_EQ(run.outcome, "won");
    EXPECT_NEAR(run.seconds, 2.0, 0.05) << "two seconds and the frame that won";
    EXPECT_EQ(KillsOf(run, "Brute"), before["Brute"] + 2);
    EXPECT_EQ(KillsOf(run, "Runner"), before["Runner"] + 1);
    EXPECT_EQ(KillsOf(run, "Boss1"), before["Boss1"] + 1);
    // The names lack the "Item" of the objects that were upgraded, and stand in the order in which
    // they were first bought.
    EXPECT_EQ(run.upgrades, (std::vector<std::pair<std::string, int>>{{"Bullets", 2}, {"Magnet", 1}}));
    EXPECT_NEAR(run.damage, 0.15, 1e-3);
    EXPECT_EQ(run.levelReached, 4);
    EXPECT_EQ(run.coins, 120) << "20 in the battle and 100 for the win";
    EXPECT_EQ(run.energy, 30);
    EXPECT_EQ(run.at, "2026-12-23 10:00:00");
    EXPECT_FALSE(game.Summary().running);

    const std::string shown =
        game.ctx.Scene().FindPath("/Battle/Overlays/WinPopup/Window/Summary")->GetComponent<engine::Text>()->text;
    EXPECT_THAT(shown, HasSubstr("Time survived: 0:02\n"));
    EXPECT_THAT(shown, HasSubstr("Best time on easy, level 1: 0:02, a new best!\n"));
    // The total comes from the record and not from a fixed number, since the gun may add kills of
    // its own to the four scripted ones.
    EXPECT_THAT(shown, HasSubstr(fmt::format("Kills: {0} (", run.TotalKills())));
    EXPECT_THAT(shown, HasSubstr(fmt::format("Brute {0}", before["Brute"] + 2)));
    EXPECT_THAT(shown, HasSubstr("Level reached: 4\n"));
    EXPECT_THAT(shown, HasSubstr("Upgrades: Bullets 2, Magnet 1\n"));
    EXPECT_THAT(shown, HasSubstr("Damage taken: 0.15 health bars\n"));
    EXPECT_THAT(shown, HasSubstr("Earned: 120 coins, 30 energy"));

    // Back at the menu the kept battle is not kept again.
    game.Run("click /Battle/Overlays/WinPopup/Window/MenuButton\n");
    EXPECT_EQ(game.Runs().size(), 1u);
}

TEST(RunSummary, AGameOverWithAnExtraLifeIsOneBattleKeptAsLostOnTheWayBack)
{
    RealGame game;
    // A first battle, won after two seconds, is needed only as a setting: it leaves a best time of
    // 0:02 on easy, level 1, and one kept row. The battle under test is the second, started from
    // the menu and played for half a second.
    game.Run("frames 1\n"
             "click /Battle/Overlays/OpeningTutor/StartButton\n"
             "seconds 2\n"
             "set /Battle/HUD/Clock LevelTimer.timer 0.51\n"
             "frames 1\n"
             "click /Battle/Overlays/WinPopup/Window/MenuButton\n"
             "click /Menu/DifficultyPanel/EasyButton\n"
             "click /Menu/LevelPanel/Level1Button\n"
             "seconds 0.5\n");
    // More than the bar can hold, so it ends the life whatever health is left. The returned fill
    // is the damage that this life should add.
    const float firstLife = game.Hit(2.0f);
    game.Run("expect-active /Battle/Overlays/GameOverPopup true\n"
             "frames 30\n");
    // A game over does not close the battle: after 30 frames on the popup it is still running and
    // the journal holds only the first battle. The popup already shows its numbers so far.
    EXPECT_TRUE(game.Summary().running) << "an extra life may follow";
    EXPECT_EQ(game.Runs().size(), 1u);
    const std::string shown =
        game.ctx.Scene().FindPath("/Battle/Overlays/GameOverPopup/Window/Summary")->GetComponent<engine::Text>()->text;
    // Half a second has been played, and times are cut down to whole seconds.
    EXPECT_THAT(shown, HasSubstr("Time survived: 0:00\n"));
    EXPECT_THAT(shown, HasSubstr("Best time on easy, level 1: 0:02\n")) << "the first battle's, not beaten";
    EXPECT_THAT(shown, HasSubstr(fmt::format("Damage taken: {0:.2f} health bars\n", firstLife)))
        << "what was left of the bar, not the whole hit";

    // The extra life resumes the same battle. Its half second joins the first one, which gives the
    // 1.0 seconds expected below, while the frames spent on the popup add nothing.
    game.Run("call /Managers/BattleEnd GameEndManager.ReturnToTheBattle\n"
             "seconds 0.5\n");
    const float secondLife = game.Hit(2.0f);
    // Leaving through the menu settles the outcome: only now is the battle written, as one row
    // marked lost for both lives.
    game.Run("click /Battle/Overlays/GameOverPopup/Window/MenuButton\n");
    const std::vector<game::RunRecord> runs = game.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].outcome, "lost");
    EXPECT_NEAR(runs[1].seconds, 1.0, 0.05) << "both lives; not the time on the game-over screen";
    EXPECT_NEAR(runs[1].damage, firstLife + secondLife, 1e-3) << "the bar of both lives";
    EXPECT_EQ(runs[1].coins, 0);
    EXPECT_FALSE(game.Summary().running);
}

TEST(RunSummary, ABattleLeftFromThePauseIsKeptAsQuitAndTheRecordsShowIt)
{
    RealGame game;
    // Wins the first battle quickly to reach the menu, then starts level 2, sits through the timer
    // tutorial, plays on and pauses. The 20 frames after the pause would show up in the time if
    // the summary counted them.
    game.Run("frames 1\n"
             "click /Battle/Overlays/OpeningTutor/StartButton\n"
             "seconds 2\n"
             "set /Battle/HUD/Clock LevelTimer.timer 0.51\n"
             "frames 1\n"
             "click /Battle/Overlays/WinPopup/Window/MenuButton\n"
             // Coins claimed at the menu belong to no battle.
             "call * SoftValueManager.GetFreeCoins\n"
             "click /Menu/DifficultyPanel/EasyButton\n"
             "click /Menu/LevelPanel/Level2Button\n"
             // The timer tutorial of the first full battle holds it; a touch closes it.
             "seconds 3.05\n"
             "expect-active /Battle/Overlays/TimerTutor true\n"
             "touch down\n"
             "frames 1\n"
             "touch up\n"
             "frames 1\n"
             "seconds 1.5\n"
             "call * PauseMenu.Pause\n"
             "frames 20\n");
    // The battle's own clock counts the same scaled time down from 600.
    const double elapsed = 600.0 - game::LevelTimer::singletone->timer;
    // The script waits 4.55 seconds in the second battle, but the tutorial holds the battle for
    // part of them. These bounds make sure that the time compared below is well short of the full
    // wait and still reads as 0:02.
    ASSERT_GT(elapsed, 2.1);
    ASSERT_LT(elapsed, 2.9);
    game.Run("call * PauseMenu.BackToMenu\n"
             "click /Menu/RecordsButton\n"
             "frames 1\n");
    const std::vector<game::RunRecord> runs = game.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].outcome, "quit");
    EXPECT_EQ(runs[1].level, 2);
    EXPECT_NEAR(runs[1].seconds, elapsed, 0.05) << "not the time in the pause";
    // The 100 is the reward for the win. The coins claimed at the menu fall between the two
    // battles and must show in neither row.
    EXPECT_EQ(runs[0].coins, 100);
    EXPECT_EQ(runs[1].coins, 0);

    auto column = [&game](const char* name) {
        return game.ctx.Scene().FindPath(std::string("/Menu/RecordsScreen/") + name)->GetComponent<engine::Text>()->text;
    };
    EXPECT_EQ(column("Battles"), "Battle\neasy 1\neasy 2\neasy 3\nmiddle 1\nmiddle 2\nmiddle 3\nhard 1\nhard 2\nhard 3");
    // The battle that was quit counts here too: its two and some seconds give easy 2 its 0:02. A
    // level without a battle shows a dash, while the count of battles shows 0.
    EXPECT_EQ(column("BestTimes"), "Best time\n0:02\n0:02\n-\n-\n-\n-\n-\n-\n-");
    EXPECT_EQ(column("Runs"), "Battles\n1\n1\n0\n0\n0\n0\n0\n0\n0");
    EXPECT_EQ(column("TopLevels"), "Top level\n1\n1\n-\n-\n-\n-\n-\n-\n-");
    // Back closes the screen like the menu's other screens, and so does Escape.
    game.Run("click /Menu/RecordsScreen/BackButton\n"
             "expect-active /Menu/RecordsScreen false\n");
#if BV_APP_HAS_WINDOW
    // The back button has just closed the screen, so it is opened again. CloseTopmost must then
    // find that same button and press it, which the inactive screen proves afterwards.
    game.Run("click /Menu/RecordsButton\n"
             "expect-active /Menu/RecordsScreen true\n");
    const engine::render::CloseTarget closed = engine::render::CloseTopmost(game.ctx.Scene());
    EXPECT_EQ(closed.kind, engine::render::CloseTarget::Kind::Button);
    EXPECT_EQ(closed.button.Get(), game.ctx.Scene().FindPath("/Menu/RecordsScreen/BackButton"));
    game.Run("expect-active /Menu/RecordsScreen false\n");
#endif
}

// ---- the Records screen on its own -----------------------------------------------

struct RecordsFixture {
    GameTestContext ctx;
    game::RecordsScreen* screen = nullptr;
    // In the order of the fields list in the constructor: battles, best times, most kills, highest
    // levels, runs. The tests pick a column by its index, so both must change together.
    std::vector<engine::Text*> columns;

    RecordsFixture()
    {
        engine::SceneObject& object = ctx.Object("Records");
        // Switched off before the component is added, so that the screen does not open until its
        // columns are wired and a test has kept its rows.
        object.SetActive(false);
        screen = &object.AddComponent<game::RecordsScreen>();
        engine::Ref<engine::Text>* fields[] = {&screen->battles, &screen->bestTimes, &screen->mostKills,
                                               &screen->highestLevels, &screen->runs};
        for (engine::Ref<engine::Text>* field : fields) {
            engine::Text& text = ctx.Object("Column", &object).AddComponent<engine::Text>();
            *field = &text;
            columns.push_back(&text);
        }
    }
    void Keep(const char* difficulty, int level, double seconds, int kills, int reached)
    {
        game::RunRecord run;
        run.difficulty = difficulty;
        run.level = level;
        run.seconds = seconds;
        run.levelReached = reached;
        // The kills are split over two kinds, so the screen has to add them up: 10 become 9
        // runners and 1 boss. With 0 the list stays empty.
        if (kills > 0) {
            run.kills = {{"Runner", kills - 1}, {"Boss1", 1}};
        }
        ctx.store.AppendRow(game::kRunsJournal, game::ToRow(run), game::kRunsKept);
    }
};

TEST(RecordsScreen, ShowsTheBestsOfEachDifficultyAndLevelWhenItOpens)
{
    RecordsFixture f;
    // Each of the three battles on easy 1 leads in another column: the second has the longest
    // time, 600 seconds, and the top level, 7, and the third the most kills, 25. The bests must
    // therefore be picked column by column, not from one best battle.
    f.Keep("easy", 1, 65.4, 10, 3);
    f.Keep("easy", 1, 600.0, 4, 7);
    f.Keep("easy", 1, 30.0, 25, 2);
    f.Keep("hard", 3, 599.4, 0, 1);
    f.Keep("nightmare", 1, 900.0, 99, 99); // no such difficulty: left out
    f.Keep("easy", 4, 900.0, 99, 99);      // no such level: left out
    f.screen->Object().SetActive(true);
    EXPECT_EQ(f.columns[0]->text, "Battle\neasy 1\neasy 2\neasy 3\nmiddle 1\nmiddle 2\nmiddle 3\nhard 1\nhard 2\nhard 3");
    EXPECT_EQ(f.columns[1]->text, "Best time\n10:00\n-\n-\n-\n-\n-\n-\n-\n9:59");
    // The battle on hard 3 had no kills and shows 0, which differs from the dash of a level that
    // was not fought.
    EXPECT_EQ(f.columns[2]->text, "Most kills\n25\n-\n-\n-\n-\n-\n-\n-\n0");
    EXPECT_EQ(f.columns[3]->text, "Top level\n7\n-\n-\n-\n-\n-\n-\n-\n1");
    EXPECT_EQ(f.columns[4]->text, "Battles\n3\n0\n0\n0\n0\n0\n0\n0\n1");

    // Opened again, it shows what was kept since.
    f.screen->Object().SetActive(false);
    f.Keep("middle", 2, 125.0, 3, 2);
    f.screen->Object().SetActive(true);
    // Middle 2 is the fifth row, and its 125 seconds read 2:05. The other rows stay as they were.
    EXPECT_EQ(f.columns[1]->text, "Best time\n10:00\n-\n-\n-\n2:05\n-\n-\n-\n9:59");
}

// ---- the history itself -----------------------------------------------------------

TEST(RunHistory, ARecordReadsBackFromItsRow)
{
    game::RunRecord run;
    run.at = "2026-12-23 10:00:00";
    run.difficulty = "middle";
    run.level = 3;
    run.outcome = "lost";
    // Exactly halfway between two tenths, so it also fixes the rounding: the half goes up, to
    // 271.3. The damage of 2.125 comes back whole and so needs three decimals in the row.
    run.seconds = 271.25;
    run.levelReached = 9;
    run.damage = 2.125;
    run.coins = 35;
    run.energy = 0;
    run.kills = {{"Runner", 40}, {"Boss1", 1}};
    run.upgrades = {{"Bullets", 5}, {"AirStrike", 2}};
    const engine::JournalRow row = game::ToRow(run);
    const game::RunRecord back = game::FromRow(row);
    EXPECT_EQ(back.at, run.at);
    EXPECT_EQ(back.difficulty, run.difficulty);
    EXPECT_EQ(back.level, run.level);
    EXPECT_EQ(back.outcome, run.outcome);
    EXPECT_DOUBLE_EQ(back.seconds, 271.3) << "kept to tenths";
    EXPECT_EQ(back.levelReached, run.levelReached);
    EXPECT_DOUBLE_EQ(back.damage, run.damage);
    EXPECT_EQ(back.coins, run.coins);
    EXPECT_EQ(back.kills, run.kills);
    EXPECT_EQ(back.upgrades, run.upgrades);
    EXPECT_EQ(back.TotalKills(), 41);

    // A row missing fields or holding the wrong kinds gives the defaults.
    const game::RunRecord odd = game::FromRow({{"level", std::string("two")}, {"seconds", std::int64_t{12}}});
    EXPECT_EQ(odd.level, 0);
    EXPECT_DOUBLE_EQ(odd.seconds, 12.0);
    EXPECT_EQ(odd.levelReached, 1);
    EXPECT_TRUE(odd.kills.empty());
}

TEST(RunHistory, TimesReadAsMinutesAndSeconds)
{
    // Fractions are cut, not rounded: 599.99 stays 9:59. Minutes do not roll over into hours: 3725
    // seconds are 62 minutes and 5 seconds. Negative times and NaN read as zero.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00"}, {0.99, "0:00"}, {5.0, "0:05"}, {65.4, "1:05"}, {599.99, "9:59"}, {600.0, "10:00"},
        {3725.0, "62:05"}, {-3.0, "0:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(game::TimeText(seconds), text) << seconds;
    }
}

// The history keeps the last 1000 battles: the next battles push the oldest out.
TEST(RunHistory, KeepsTheLastThousandBattles)
{
    GameTestContext ctx;
    // Fills the journal just up to its cap. The coins number the rows from 0 to 999, so it can be
    // told later which ones were dropped.
    for (int i = 0; i < 1000; ++i) {
        game::RunRecord old;
        old.difficulty = "hard";
        old.level = 1;
        old.coins = i;
        ctx.store.AppendRow(game::kRunsJournal, game::ToRow(old), game::kRunsKept);
    }
    game::RunSummary& summary = ctx.Object("Summary").AddComponent<game::RunSummary>();
    // These two go through the summary itself, which must apply the same cap when it keeps a
    // battle. Won adds no coins of its own here, so the rows hold exactly 7000 and 7001.
    for (int battle = 0; battle < 2; ++battle) {
        summary.StartRun();
        summary.AddCoins(7000 + battle);
        summary.Won();
    }
    const std::vector<engine::JournalRow> rows = ctx.store.Rows(game::kRunsJournal);
    ASSERT_EQ(rows.size(), game::kRunsKept);
    EXPECT_EQ(game::FromRow(rows.front()).coins, 2) << "the two oldest went";
    // With rows 0 and 1 gone, each old row has moved down by two: index 997 holds number 999, and
    // the two new battles follow it.
    EXPECT_EQ(game::FromRow(rows[997]).coins, 999);
    EXPECT_EQ(game::FromRow(rows[998]).coins, 7000);
    EXPECT_EQ(game::FromRow(rows.back()).coins, 7001);
}

// Outside a battle nothing is counted and nothing is kept.
TEST(RunSummary, ReportsOutsideABattleAreIgnored)
{
    GameTestContext ctx;
    game::RunSummary& summary = ctx.Object("Summary").AddComponent<game::RunSummary>();
    summary.CountKill("Runner");
    summary.CountUpgrade("ItemBullets");
    summary.AddDamage(0.5f);
    summary.AddCoins(10);
    summary.AddEnergy(10);
    summary.Won();
    summary.Lost();
    summary.LeftBattle();
    // Gives a row that might be written in a later frame the time to appear before the journal is
    // checked.
    ctx.Frames(30);
    EXPECT_TRUE(ctx.store.Rows(game::kRunsJournal).empty());
    // A battle started now must begin from zero: the kill, upgrade, damage and earnings reported
    // above must not turn up in its row.
    summary.StartRun();
    summary.AddCoins(-5); // a debit is not earned
    summary.LeftBattle();
    const std::vector<engine::JournalRow> rows = ctx.store.Rows(game::kRunsJournal);
    ASSERT_EQ(rows.size(), 1u);
    const game::RunRecord run = game::FromRow(rows[0]);
    EXPECT_EQ(run.outcome, "quit");
    EXPECT_TRUE(run.kills.empty());
    EXPECT_TRUE(run.upgrades.empty());
    EXPECT_EQ(run.coins, 0);
    EXPECT_EQ(run.energy, 0);
    EXPECT_DOUBLE_EQ(run.damage, 0.0);
}

} // namespace
