// The brackenvale executable as a user meets it: bad options, a missing
// assets folder, a second copy on one data directory, no display, and what
// many battles leave behind at the menu.
#include "platform/store/Store.h"
#include "tests/support/AppRun.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each test builds its own Scratch and hands its path to the app as the data directory, so no save
// or lock from one test can change the result of another.
class Scratch : public testsupport::ScratchDir {
public:
    Scratch() : ScratchDir("bv-cli") {}
};

using testsupport::AppRun;
using testsupport::ReadAll;

// Runs the executable with `arguments` (already quoted for the shell) under
// `environment` (assignments for env(1), e.g. "-u DISPLAY").
AppRun RunApp(const Scratch& scratch, const std::string& arguments, const std::string& environment = "")
{
    // The qualified call reaches the support function, which takes a path; an unqualified one
    // would look up this wrapper, whose first parameter is a Scratch.
    return testsupport::RunApp(scratch.Path(), arguments, environment);
}

std::string Assets()
{
    // The single quotes are part of the returned text, so a source path with spaces stays one
    // shell word when it is pasted after --assets.
    return std::string("'") + BV_SOURCE_DIR + "/assets'";
}

// One row per rejected command line. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct UsageCase {
    const char* name;
    // Pasted unchanged at the end of a shell command, so an empty argument has to be written as ''
    // to reach the app at all.
    const char* arguments;
    /// The option named in the message, and what it says is allowed.
    const char* option;
    // A fragment of the message, matched by substring; it need not be the whole sentence the app
    // prints.
    const char* allowed;
};

// Many rows sit just past a limit: levels 0 and 4 around 1 to 3, 65 threads against 64, and seed
// 18446744073709551616, which is one more than the largest unsigned 64-bit number. The seed 12abc
// starts with valid digits, so it is caught only if the whole text has to be a number.
const UsageCase kUsageCases[] = {
    {"UnknownDifficulty", "--headless --bot --difficulty foo", "--difficulty", "easy, middle or hard"},
    {"LevelZero", "--headless --bot --level 0", "--level", "1, 2 or 3"},
    {"LevelFour", "--headless --bot --level 4", "--level", "1, 2 or 3"},
    {"LevelSeven", "--headless --bot --level 7", "--level", "1, 2 or 3"},
    {"NegativeLevel", "--headless --bot --level -1", "--level", "1, 2 or 3"},
    {"NegativeSeed", "--headless --seed -1", "--seed", "from 0 to 18446744073709551615"},
    {"SeedTooLarge", "--headless --seed 18446744073709551616", "--seed", "from 0 to 18446744073709551615"},
    {"SeedNotANumber", "--headless --seed 12abc", "--seed", "a whole number"},
    {"ScriptIsAFolder", "--headless --script .", "--script", "is not a file"},
    {"ScriptMissing", "--headless --script no-such-script.txt", "--script", "does not exist"},
    {"NegativeFrameRateTest", "--fps-test -1", "--fps-test", "from 1 to 100000"},
    {"ZeroBattles", "--headless --bot --battles 0", "--battles", "from 1 to 100000"},
    {"BattleSecondsNotANumber", "--headless --bot --battle-seconds soon", "--battle-seconds", "from 0 to 86400"},
    {"NegativeBattleSeconds", "--headless --bot --battle-seconds -5", "--battle-seconds", "from 0 to 86400"},
    {"ZeroFrames", "--headless --frames 0", "--frames", "from 1 to 10000000"},
    {"TinyWindow", "--width 3", "--width", "from 200 to 16384"},
    {"TooManyThreads", "--headless --threads 65", "--threads", "from 0 to 64"},
    {"NegativeThreads", "--headless --threads -2", "--threads", "from 0 to 64"},
    {"UnknownOption", "--headless --colour blue", "--colour", "see --help"},
    {"ReplayMissing", "--replay no-such-record.rec", "--replay", "readable record file"},
    {"RecordWithoutAName", "--headless --record ''", "--record", "a file name for the record"},
    {"WatchWithoutAReplay", "--watch", "--watch", "give the record with --replay"},
    {"UnknownBotSkill", "--headless --bot --bot-skill expert", "--bot-skill", "weak, normal, strong or a number from 0 to 1"},
    {"BotSkillAboveOne", "--headless --bot --bot-skill 1.5", "--bot-skill", "weak, normal, strong or a number from 0 to 1"},
    {"NegativeBotSkill", "--headless --bot --bot-skill -0.2", "--bot-skill", "weak, normal, strong or a number from 0 to 1"},
    {"UnknownUpgradeWay", "--headless --bot --bot-upgrades best", "--bot-upgrades", "strategy or round"},
    {"EmptyBattleLog", "--headless --bot --battle-log ''", "--battle-log", "a file name"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// UsageCase. Without it a failure would print the raw bytes of the struct's pointers.
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class UsageError : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsTwoWithOneLineNamingTheOptionAndTheAllowedValues)
{
    Scratch scratch;
    // The shared options in front are valid, so the only thing left to complain about is what the
    // row adds at the end.
    const AppRun run = RunApp(scratch, "--assets " + Assets() + " --fresh --data-dir '" + scratch.Path().string() + "' " +
                                        GetParam().arguments);
    EXPECT_EQ(run.code, 2) << run.err;
    // This has to stop the test. On empty text the next check would compare npos with size() - 1,
    // which wraps round to npos as well, and would pass.
    ASSERT_FALSE(run.err.empty());
    // The first newline must also be the last character. For "bad\n" find gives 3 and size() - 1
    // is 3; a second line or a missing final newline makes the two differ.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_NE(run.err.find(GetParam().option), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(GetParam().allowed), std::string::npos) << run.err;
    // The summary of a bot run carries a "battles" key, so its absence from the output shows that
    // the options were refused before play.
    EXPECT_EQ(run.out.find("\"battles\""), std::string::npos) << "nothing was played: " << run.out;
}

// The generator turns each row into a test of its own, such as CommandLine/UsageError with the
// suffix LevelZero, so a single row can be run by filter.
INSTANTIATE_TEST_SUITE_P(CommandLine, UsageError, testing::ValuesIn(kUsageCases),
                         [](const testing::TestParamInfo<UsageCase>& param) { return param.param.name; });

TEST(CommandLine, ScriptNumbersAreCheckedWhenTheScriptLoads)
{
    Scratch scratch;
    const fs::path script = scratch.Path() / "long.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the app opens it. The number 1e9 is well formed, so the error has to come from
    // its size and not from its spelling.
    std::ofstream(script) << "seconds 1e9\n";
    const AppRun run = RunApp(scratch, "--assets " + Assets() + " --fresh --headless --data-dir '" +
                                        scratch.Path().string() + "' --script '" + script.string() + "'");
    EXPECT_NE(run.code, 0) << "a wait too long for the frame counter must not pass";
    EXPECT_NE(run.err.find("line 1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("seconds"), std::string::npos) << run.err;
}

TEST(CommandLine, CheckContentOfAFolderWithoutContentIsAProblem)
{
    Scratch scratch;
    // The folder exists but is empty, which keeps this case apart from a path that leads nowhere.
    fs::create_directory(scratch.Path() / "empty");
    const AppRun run = RunApp(scratch, "--check-content '" + (scratch.Path() / "empty").string() + "'");
    EXPECT_EQ(run.code, 2) << run.out << run.err;
    EXPECT_EQ(run.out.find("content is sound"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find((scratch.Path() / "empty").string()), std::string::npos) << run.err;
}

TEST(CommandLine, MissingAssetsFolderNamesTheFullPathAndTheOption)
{
    Scratch scratch;
    const AppRun run = RunApp(scratch, "--assets no-such-assets --fresh --headless --data-dir '" +
                                        scratch.Path().string() + "'");
    EXPECT_EQ(run.code, 2) << run.err;
    // The expected path joins the relative name to the test process's own working directory, so
    // the app has to be started in that same directory.
    EXPECT_NE(run.err.find((fs::current_path() / "no-such-assets").string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--assets"), std::string::npos) << run.err;
}

TEST(CommandLine, HelpDescribesTheScriptInEveryModeAndTheDefaults)
{
    Scratch scratch;
    const AppRun run = RunApp(scratch, "--help");
    EXPECT_EQ(run.code, 0);
    // Besides option names the list holds words of the descriptions, among them the defaults "600"
    // and "easy"; changing a default in the help text means changing it here.
    for (const char* text : {"--headless", "--bot", "--screenshot", "--fps-test", "tutorial battle", "600", "easy"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text << " in\n" << run.out;
    }
    const size_t script = run.out.find("--script");
    // If the option were absent, substr would be given npos as its start and throw, so the test
    // stops here instead.
    ASSERT_NE(script, std::string::npos);
    // Cuts out the entry for --script alone: from its first mention to the next line that begins
    // with two spaces and two dashes. If no entry follows, the length is still huge and substr
    // stops at the end of the text. Searching the whole help would let the other options' entries
    // satisfy the loop below.
    const std::string scriptHelp = run.out.substr(script, run.out.find("\n  --", script + 1) - script);
    for (const char* mode : {"headless", "--bot", "--screenshot", "--fps-test"}) {
        EXPECT_NE(scriptHelp.find(mode), std::string::npos) << mode << " in " << scriptHelp;
    }
}

TEST(CommandLine, SecondCopyOnTheSameDataDirectoryRefusesUnlessFresh)
{
    Scratch scratch;
    std::string error;
    // The test process plays the first copy by holding the lock itself, so no second app has to be
    // kept running in the background.
    std::unique_ptr<engine::DataDirLock> first = engine::DataDirLock::Acquire(scratch.Path(), error);
    ASSERT_TRUE(first) << error;
    // Two frames let the runs that do start end quickly by themselves.
    const std::string common = "--assets " + Assets() + " --headless --frames 2 --data-dir '" +
                               scratch.Path().string() + "'";
    const AppRun second = RunApp(scratch, common);
    EXPECT_EQ(second.code, 2) << second.err;
    EXPECT_NE(second.err.find("another copy of the game"), std::string::npos) << second.err;
    // This must be checked before the later runs, which do start and could write a save.
    EXPECT_FALSE(fs::exists(scratch.Path() / engine::kSaveFileName)) << "the second copy touched no save";
    // The lock is still held here, so success shows that --fresh gets past it.
    const AppRun fresh = RunApp(scratch, common + " --fresh");
    EXPECT_EQ(fresh.code, 0) << fresh.err;
    // Releasing the lock is what lets the last run start; its command line is the same one that
    // was refused above.
    first.reset();
    const AppRun alone = RunApp(scratch, common);
    EXPECT_EQ(alone.code, 0) << alone.err;
}

#if BV_APP_HAS_WINDOW
TEST(CommandLine, WindowWithoutADisplaySaysSoAndHowToRunHeadless)
{
    Scratch scratch;
    // SDL_VIDEODRIVER is removed along with the two display variables, because a driver named
    // there, such as SDL's dummy one, could open a window with no display.
    const AppRun run = RunApp(scratch, "--assets " + Assets() + " --fresh --data-dir '" + scratch.Path().string() + "'",
                           "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
}
#endif

TEST(BotBattles, ObjectsAtTheMenuAfterManyBattlesAreThoseAfterTheFirst)
{
    Scratch scratch;
    const AppRun run = RunApp(scratch, "--assets " + Assets() + " --fresh --headless --bot --seed 5 --battles 5 "
                                    "--battle-seconds 45 --data-dir '" + scratch.Path().string() + "'");
    ASSERT_EQ(run.code, 0) << run.err;
    // With exceptions turned off, bad output gives a discarded value, and the next check can then
    // show the text the app printed.
    const nlohmann::json summary = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << run.out;
    const nlohmann::json& battles = summary["battles"];
    ASSERT_EQ(battles.size(), 5u) << run.out;
    // The first battle sets the baseline instead of a fixed number, so adding objects to the menu
    // does not break the test, while growth from battle to battle does.
    const long long first = battles[0]["objectsAtMenu"].get<long long>();
    // Without this, a counter stuck at zero would satisfy the equality below.
    EXPECT_GT(first, 0);
    for (size_t i = 1; i < battles.size(); ++i) {
        EXPECT_EQ(battles[i]["objectsAtMenu"].get<long long>(), first) << "after battle " << i + 1;
    }
}

TEST(BotBattles, ReportWhatWasPlayedAndTheFallbackToEasy)
{
    Scratch scratch;
    // A fresh store has too little energy for "hard" after the tutorial battle.
    const AppRun run = RunApp(scratch, "--assets " + Assets() + " --fresh --headless --bot --battles 2 --difficulty hard "
                                    "--level 3 --battle-seconds 3 --data-dir '" + scratch.Path().string() + "'");
    ASSERT_EQ(run.code, 0) << run.err;
    const nlohmann::json summary = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << run.out;
    // The last entry is the battle launched from the menu; the one before it is the tutorial
    // battle, which the options for difficulty and level are not checked against.
    const nlohmann::json& launched = summary["battles"].back();
    EXPECT_EQ(launched["requested"]["difficulty"], "hard");
    EXPECT_EQ(launched["requested"]["level"], 3);
    EXPECT_EQ(launched["difficulty"], "easy");
    // Only the difficulty falls back; the requested level is kept.
    EXPECT_EQ(launched["level"], 3);
    ASSERT_TRUE(launched.contains("fallback")) << launched.dump();
    EXPECT_NE(launched["fallback"].get<std::string>().find("energy"), std::string::npos);
}

// A missing file gives an empty vector and a malformed or blank line gives a discarded value,
// neither of which throws, so the caller has to check both the count and each line.
std::vector<nlohmann::json> ReadLines(const fs::path& file)
{
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return lines;
}

// The balance report is built from these lines: one per battle as it ends,
// the same for the same seed, its samples in order and agreeing with the summary.
TEST(BotBattles, BattleLogHasALinePerBattleThatReplaysForItsSeed)
{
    Scratch scratch;
    std::vector<std::vector<nlohmann::json>> runs;
    // Two runs with the same seed each get their own log and their own data directory,
    // first.jsonl.data and second.jsonl.data, so the second starts from the same blank state as
    // the first.
    for (const char* name : {"first.jsonl", "second.jsonl"}) {
        const fs::path log = scratch.Path() / name;
        const AppRun run =
            RunApp(scratch, "--assets " + Assets() + " --fresh --headless --bot --seed 9 --battles 2 --battle-seconds 25 " +
                                "--bot-skill strong --battle-log '" + log.string() + "' --data-dir '" +
                                (scratch.Path() / name).string() + ".data'");
        ASSERT_EQ(run.code, 0) << run.err;
        const nlohmann::json summary = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_FALSE(summary.is_discarded()) << run.out;
        runs.push_back(ReadLines(log));
        ASSERT_EQ(runs.back().size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const nlohmann::json& line = runs.back()[i];
            ASSERT_FALSE(line.is_discarded());
            EXPECT_EQ(line["result"], summary["battles"][i]["result"]);
            EXPECT_EQ(line["kills"], summary["battles"][i]["kills"]);
            EXPECT_EQ(line["seed"], 9);
            EXPECT_FLOAT_EQ(line["skill"].get<float>(), 1.0f);
            const nlohmann::json& timeline = line["trace"]["timeline"];
            // At least three samples, so that the loop below compares two pairs or more and cannot
            // pass by doing nothing.
            ASSERT_GE(timeline.size(), 3u) << line.dump();
            for (size_t k = 1; k < timeline.size(); ++k) {
                // Time must strictly rise, while kills may stay level between two samples.
                EXPECT_GT(timeline[k]["t"].get<double>(), timeline[k - 1]["t"].get<double>());
                EXPECT_GE(timeline[k]["kills"].get<int>(), timeline[k - 1]["kills"].get<int>());
            }
            // Kills can still happen after the last sample, so the final count may be higher than
            // the timeline's but not lower.
            EXPECT_LE(timeline.back()["kills"].get<int>(), line["kills"].get<int>());
        }
    }
    // Whole lines are compared, so a field that differs between runs, such as a clock time or a
    // path, would break this.
    EXPECT_EQ(runs[0], runs[1]);
}

} // namespace
