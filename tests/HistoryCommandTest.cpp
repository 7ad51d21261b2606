// `brackenvale --history`: the battles kept in the save, as a table, CSV or
// JSON, and its errors.
#include "Scripts/RunHistory.h"

#include "platform/store/Store.h"
#include "tests/support/AppRun.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class Scratch : public testsupport::ScratchDir {
public:
    Scratch() : ScratchDir("bv-history") {}
    // Names the directory without creating it. Tests that write a save create it first, and the
    // test without a save depends on its absence.
    std::filesystem::path Data() const { return Path() / "data"; }
};

using testsupport::AppRun;

AppRun RunApp(const Scratch& scratch, const std::string& arguments)
{
    return testsupport::RunApp(scratch.Path(), arguments);
}

std::string DataDirArgument(const Scratch& scratch)
{
    // The arguments travel as one string, so the path is quoted to remain one word even with
    // spaces in it. It must not contain a single quote itself.
    return "--data-dir '" + scratch.Data().string() + "'";
}

// Two battles as the game keeps them, and a third row with texts that need
// quoting and a kind of kill the others lack.
std::vector<engine::JournalRow> KeepBattles(const Scratch& scratch)
{
    fs::create_directories(scratch.Data());
    game::RunRecord first;
    first.at = "2026-12-23 10:00:00";
    first.difficulty = "easy";
    first.level = 1;
    first.outcome = "won";
    first.seconds = 600.0;
    first.levelReached = 8;
    first.damage = 1.25;
    first.coins = 100;
    first.energy = 30;
    // Two kinds, so that the table's total can be told from either count: 120 + 1 = 121.
    first.kills = {{"Runner", 120}, {"Boss1", 1}};
    first.upgrades = {{"Bullets", 3}, {"Magnet", 1}};
    // Copying keeps the date, difficulty and level the same, so the two battles differ just in the
    // fields set below.
    game::RunRecord second = first;
    second.outcome = "lost";
    // Half a second over, to show how the formats differ: the CSV keeps 61.5 while the table
    // prints 1:01.
    second.seconds = 61.5;
    second.kills = {{"Brute", 4}};
    second.upgrades = {};
    std::vector<engine::JournalRow> rows = {game::ToRow(first), game::ToRow(second)};
    // Written by hand and not through ToRow, so it can leave out most columns. Its texts cover a
    // comma, quotes, a line break and a leading space.
    rows.push_back({{"at", std::string("noon, \"late\"\nnext line")},
                    {"difficulty", std::string(" hard")},
                    {"level", std::int64_t{3}},
                    {"kills.Kamikaze", std::int64_t{2}}});
    engine::SqliteOpenResult opened = engine::OpenSqliteStore(scratch.Data() / engine::kSaveFileName);
    // A fatal assertion returns without a value, which this function cannot do, so a failure here
    // is recorded without stopping.
    EXPECT_TRUE(opened.store) << opened.error;
    for (const engine::JournalRow& row : rows) {
        opened.store->AppendRow(game::kRunsJournal, row, game::kRunsKept);
    }
    // The rows go back to the caller as the expected content. The store is local and closes on
    // return, before a test starts the app on the same file.
    return rows;
}

// RFC 4180 fields: quoted ones may hold commas, line breaks and doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    // Walks the text once, collecting characters into `field` and finished fields into the last
    // line. For example, `a,"b ""c"""` and a line break give the two fields `a` and `b "c"`.
    std::vector<std::vector<std::string>> lines(1);
    std::string field;
    bool quoted = false;
    // Tells a quote that opens a field from one in its middle. It stays true after the closing
    // quote, so another quote before the next comma is reported as a bare one.
    bool fieldStarted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Has to be tried before the closing quote: two quotes in a row are one literal quote,
            // and the extra step skips the second.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            // A comma ends a field even if nothing was collected, so `a,,b` gives three fields
            // with an empty one in the middle.
            lines.back().push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (c == '\n') {
            lines.back().push_back(field);
            field.clear();
            fieldStarted = false;
            // A line break outside quotes opens a new line at once, so text that ends properly
            // leaves one empty line over. That is the line checked and removed after the loop.
            lines.emplace_back();
        } else {
            EXPECT_NE(c, '"') << "a bare quote inside a field at " << i;
            field += c;
            fieldStarted = true;
        }
    }
    EXPECT_FALSE(quoted) << "an unterminated quote";
    EXPECT_TRUE(lines.back().empty() && field.empty()) << "the text ends with a line break";
    lines.pop_back();
    return lines;
}

// Looks columns up by name, so the tests hold whatever order the kinds of kill come in.
size_t Column(const std::vector<std::string>& header, const std::string& name)
{
    const auto it = std::find(header.begin(), header.end(), name);
    EXPECT_NE(it, header.end()) << name;
    return static_cast<size_t>(it - header.begin());
}

TEST(HistoryCommand, CsvHasEveryColumnOnceAndQuotesWhatNeedsIt)
{
    Scratch scratch;
    KeepBattles(scratch);
    const AppRun run = RunApp(scratch, "--history --format csv " + DataDirArgument(scratch));
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::vector<std::string>> lines = ParseCsv(run.out);
    // The header and three battles. The line break inside the third battle's date is part of a
    // quoted field and starts no line.
    ASSERT_EQ(lines.size(), 4u) << run.out;
    const std::vector<std::string>& header = lines[0];
    for (const auto& line : lines) {
        // The third battle lacks most columns, so this holds only if missing values are written as
        // empty fields.
        EXPECT_EQ(line.size(), header.size()) << "every line has every column";
    }
    EXPECT_EQ(header.front(), "at");
    EXPECT_EQ(std::count(header.begin(), header.end(), "kills.Runner"), 1);
    const size_t seconds = Column(header, "seconds");
    const size_t runners = Column(header, "kills.Runner");
    const size_t brutes = Column(header, "kills.Brute");
    const size_t kamikazes = Column(header, "kills.Kamikaze");
    const size_t upgrades = Column(header, "upgrades");
    EXPECT_EQ(lines[1][seconds], "600");
    EXPECT_EQ(lines[2][seconds], "61.5");
    EXPECT_EQ(lines[1][runners], "120");
    EXPECT_EQ(lines[1][brutes], "") << "no brute that battle";
    EXPECT_EQ(lines[2][brutes], "4");
    EXPECT_EQ(lines[3][kamikazes], "2");
    EXPECT_EQ(lines[1][upgrades], "Bullets 3; Magnet 1");
    EXPECT_EQ(lines[3][Column(header, "at")], "noon, \"late\"\nnext line");
    EXPECT_EQ(lines[3][Column(header, "difficulty")], " hard");
    // Checked in the raw text because parsing hides the quoting: ParseCsv would read ` hard` the
    // same with or without quotes.
    EXPECT_THAT(run.out, HasSubstr("\"noon, \"\"late\"\"\nnext line\""));
    EXPECT_THAT(run.out, HasSubstr(",\" hard\","));
}

TEST(HistoryCommand, JsonIsAnArrayOfTheRowsAsTheyWereKept)
{
    Scratch scratch;
    const std::vector<engine::JournalRow> rows = KeepBattles(scratch);
    const AppRun run = RunApp(scratch, "--history --format json " + DataDirArgument(scratch));
    ASSERT_EQ(run.code, 0) << run.err;
    // With exceptions turned off, broken JSON gives a discarded value, and the next assertion can
    // print the output that caused it.
    const nlohmann::json parsed = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << run.out;
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Equal sizes, together with the lookup of each name below, rule out extra members that a
        // lookup alone would miss.
        ASSERT_EQ(parsed[i].size(), rows[i].size()) << i;
        for (const auto& [name, value] : rows[i]) {
            // The value's own type picks the comparison: whole numbers and texts must match
            // exactly, reals to within a few units of rounding. What is neither kind of number is
            // taken to be a text.
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                EXPECT_EQ(parsed[i][name].get<std::int64_t>(), *number) << name;
            } else if (const auto* real = std::get_if<double>(&value)) {
                EXPECT_DOUBLE_EQ(parsed[i][name].get<double>(), *real) << name;
            } else {
                EXPECT_EQ(parsed[i][name].get<std::string>(), std::get<std::string>(value)) << name;
            }
        }
    }
}

TEST(HistoryCommand, TableShowsALineABattleByDefault)
{
    Scratch scratch;
    KeepBattles(scratch);
    const AppRun run = RunApp(scratch, "--history " + DataDirArgument(scratch));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("difficulty"));
    // The table condenses the row: 600 seconds become 10:00 and the kills one total, 121. The
    // second battle's 61.5 seconds lose their half and show as 1:01.
    EXPECT_THAT(run.out, testing::ContainsRegex("\n1 +2026-12-23 10:00:00 +easy +1 +won +10:00 +121 +8 +1.25 +100 +30 +"
                                                "Bullets 3; Magnet 1\n"));
    EXPECT_THAT(run.out, testing::ContainsRegex("\n2 +2026-12-23 10:00:00 +easy +1 +lost +1:01 +4 +"));
}

TEST(HistoryCommand, WithoutASaveThereIsNothingToPrintAndNoSaveIsMade)
{
    Scratch scratch;
    const AppRun table = RunApp(scratch, "--history " + DataDirArgument(scratch));
    EXPECT_EQ(table.code, 0) << table.err;
    EXPECT_EQ(table.out, "No battles kept yet.\n");
    const AppRun json = RunApp(scratch, "--history --format json " + DataDirArgument(scratch));
    // No battles still means valid JSON, an empty array, where the table prints a sentence.
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::array());
    const AppRun csv = RunApp(scratch, "--history --format csv " + DataDirArgument(scratch));
    // With no rows to name a kind of kill, the header has just the fixed columns and no `kills.`
    // ones.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "at,difficulty,level,outcome,seconds,levelReached,kills,damage,"
                                                      "coins,energy,upgrades");
    // Checked after all three formats have run, since none of them may create the save it failed
    // to find.
    EXPECT_FALSE(fs::exists(scratch.Data() / engine::kSaveFileName));
}

TEST(HistoryCommand, ASaveFromBeforeTheHistoryOpensAndGainsTheTable)
{
    Scratch scratch;
    fs::create_directories(scratch.Data());
    const fs::path file = scratch.Data() / engine::kSaveFileName;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Builds the older save by hand: version 1 with the key-value table and one entry, but no
    // `runs` table.
    const std::string sql = "PRAGMA journal_mode=WAL; PRAGMA application_id=" + std::to_string(engine::kApplicationId) +
                            "; PRAGMA user_version=1; CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value) "
                            "WITHOUT ROWID; INSERT INTO kv VALUES('Coins', 70)";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the app starts, so that the app opens a finished file that nobody else holds.
    sqlite3_close(db);

    const AppRun run = RunApp(scratch, "--history " + DataDirArgument(scratch));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "No battles kept yet.\n");
    engine::SqliteOpenResult opened = engine::OpenSqliteStore(file);
    ASSERT_TRUE(opened.store) << opened.error;
    EXPECT_FALSE(opened.notice);
    // The entry written by hand has to survive the upgrade.
    EXPECT_EQ(opened.store->GetInt("Coins"), 70);
    // Lets go of the file before it is opened directly below to look at its tables.
    opened.store.reset();
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'runs'", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // Both the app and the store above have opened the file by now, so the count shows that
    // opening adds the table, and adds it once.
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    // SQLite refuses to close a connection that still has an unfinalised statement, so this comes
    // first.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(HistoryCommand, ARunningGameOnTheDataDirectoryIsReported)
{
    Scratch scratch;
    // A save with battles is in place, so an empty output can't be explained by there being
    // nothing to show.
    KeepBattles(scratch);
    std::string error;
    // Held by this process until the test ends, which spans the app's whole run.
    std::unique_ptr<engine::DataDirLock> lock = engine::DataDirLock::Acquire(scratch.Data(), error);
    ASSERT_TRUE(lock) << error;
    const AppRun run = RunApp(scratch, "--history " + DataDirArgument(scratch));
    EXPECT_EQ(run.code, 2);
    EXPECT_THAT(run.err, HasSubstr("--history: "));
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST(HistoryCommand, UsageErrorsExitTwoWithOneLine)
{
    struct Case {
        const char* arguments;
        const char* message;
    };
    // One bad value, one option lacking the option it depends on, and one pair that contradict
    // each other.
    const Case cases[] = {
        {"--history --format xml", "--format: expected table, csv or json, got \"xml\""},
        {"--format csv", "--format requires --history"},
        {"--history --fresh", "--history reads the save file, which --fresh leaves alone"},
    };
    Scratch scratch;
    for (const Case& c : cases) {
        const AppRun run = RunApp(scratch, std::string(c.arguments) + " " + DataDirArgument(scratch));
        EXPECT_EQ(run.code, 2) << c.arguments;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.arguments;
        // Counting line breaks in the whole error output shows that nothing, such as a usage text,
        // follows the message.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << c.arguments;
    }
}

} // namespace
