/*
 * Tests the save storage from single keys up to whole-file disasters. Tables of writes and
 * expected reads run against the in-memory and the SQLite store alike; other tests damage, lock,
 * truncate or replace the save file and check whether opening recovers it, moves it aside or
 * refuses it. Crash tests kill a child process or cut the simulated power and then look for writes
 * that had already returned. A SQLite store has to be closed before its file is opened again or
 * inspected, which is why many stores live in an inner block or in a single statement. The last
 * parts cover the directory lock, the data directory and the capped journals.
 */
#include "platform/store/Store.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/store/FaultVfs.h"
#include "tests/support/PowerCutTrial.h"
#include "tests/support/ScratchDir.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed with everything in it afterwards.
struct TempDir : testsupport::ScratchDir {
    TempDir() : ScratchDir("bv-store") {}
};

void WriteBytes(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Collects saves that were moved aside, whether files or directories. The -wal, -shm and -journal
// companions are skipped so that the number found equals the number of damaged saves.
std::vector<fs::path> DamagedCopies(const fs::path& dir)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("save.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm") &&
            !name.ends_with("-journal")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Opens a save that is expected to be sound: an error or a notice marks the test as failed. The
// result may still be null, so callers that go on using it check first.
std::unique_ptr<SqliteStore> OpenClean(const fs::path& file)
{
    SqliteOpenResult opened = OpenSqliteStore(file);
    EXPECT_TRUE(opened.store) << opened.error;
    EXPECT_FALSE(opened.notice) << *opened.notice;
    return std::move(opened.store);
}

// Runs SQL on a file with SQLite directly, as another program would.
void RunSql(const fs::path& file, const std::string& sql)
{
    // Closed again before returning, so no connection stays open on a file that a store is about
    // to open.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << " in " << sql;
    sqlite3_free(message);
    sqlite3_close(db);
}

// Opens read-only, so it neither creates a missing file nor changes an existing one. Failure to
// open, prepare or find a row gives nullopt, which differs from any expected number.
std::optional<long long> QueryNumber(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::optional<long long> value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        }
        // The statement goes before the connection, since SQLite refuses to close one with
        // statements pending. Both calls accept null, so the failed paths need no branch of their
        // own.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

// ---------------------------------------------------------------------------
// One table of write sequences and the reads they must give, run against both
// implementations; the SQLite one is read again after closing and reopening.

using Value = std::variant<int, std::string>;

struct Write {
    std::string key;
    Value value;
};

// What one key must give through all three reads. A key of the other type reads as 0 or empty, and
// has tells that apart from a missing key.
struct Expect {
    std::string key;
    bool has;
    int intValue;
    std::string stringValue;
};

// Writes are applied in order, so a later one for the same key overwrites the earlier.
struct StoreCase {
    const char* name;
    std::vector<Write> writes;
    std::vector<Expect> expects;
};

// The length is given explicitly, because construction from a plain literal would stop at the zero
// byte.
const std::string kNulKey("a\0b", 3);
const std::string kLongKey(2000, 'k');

// Some rows expect keys that were not written: "a" shows that a key is not cut at its zero byte,
// "padded" that blanks are not trimmed, and "firstgame" that case matters. In "1\0002" the octal
// escape ends after three digits, so the text is '1', a zero byte and '2', three bytes in all.
const StoreCase kStoreCases[] = {
    {"MissingKeyReadsDefaults", {}, {{"Coins", false, 0, ""}, {"TempDay", false, 0, ""}}},
    {"KeyHoldingZeroExists", {{"FirstGame", 0}}, {{"FirstGame", true, 0, ""}, {"firstgame", false, 0, ""}}},
    {"IntOverwrite", {{"Coins", 100}, {"Coins", 250}}, {{"Coins", true, 250, ""}}},
    {"IntExtremes", {{"min", INT_MIN}, {"max", INT_MAX}, {"neg", -10000}},
     {{"min", true, INT_MIN, ""}, {"max", true, INT_MAX, ""}, {"neg", true, -10000, ""}}},
    {"StringOverwrite", {{"TempDay", std::string("01/01/2001 00:00:00")}, {"TempDay", std::string("05/06/2024 00:00:00")}},
     {{"TempDay", true, 0, "05/06/2024 00:00:00"}}},
    {"EmptyStringExists", {{"name", std::string()}}, {{"name", true, 0, ""}}},
    {"IntOverStringChangesType", {{"k", std::string("text")}, {"k", 7}}, {{"k", true, 7, ""}}},
    {"StringOverIntChangesType", {{"k", 7}, {"k", std::string("text")}}, {{"k", true, 0, "text"}}},
    {"CaseSensitiveKeys",
     {{"TempDay", std::string("01/01/2001 00:00:00")}, {"temp_day", std::string("01/01/2000 00:00:00")}, {"coins", 1}},
     {{"TempDay", true, 0, "01/01/2001 00:00:00"},
      {"temp_day", true, 0, "01/01/2000 00:00:00"},
      {"tempday", false, 0, ""},
      {"coins", true, 1, ""},
      {"Coins", false, 0, ""}}},
    {"OddKeyTexts",
     {{"it's", 1},
      {"\"quoted\"", 2},
      {"'; DROP TABLE kv; --", 3},
      {"Schlüssel ключ 鍵 🔑", 4},
      {"", 5},
      {"%s %d {0} ?1 :name", 6},
      {kNulKey, 7},
      {kLongKey, 8},
      {"  padded  ", 9}},
     {{"it's", true, 1, ""},
      {"\"quoted\"", true, 2, ""},
      {"'; DROP TABLE kv; --", true, 3, ""},
      {"Schlüssel ключ 鍵 🔑", true, 4, ""},
      {"", true, 5, ""},
      {"%s %d {0} ?1 :name", true, 6, ""},
      {kNulKey, true, 7, ""},
      {"a", false, 0, ""},
      {kLongKey, true, 8, ""},
      {"padded", false, 0, ""}}},
    {"OddStringValues",
     {{"sql", std::string("x'); DELETE FROM kv; --")},
      {"unicode", std::string("ünïcødé ✓ \t\n")},
      {"nul", std::string("1\0002", 3)}},
     {{"sql", true, 0, "x'); DELETE FROM kv; --"},
      {"unicode", true, 0, "ünïcødé ✓ \t\n"},
      {"nul", true, 0, std::string("1\0002", 3)}}},
};

// GoogleTest finds this by argument lookup and prints the case by name instead of dumping its
// bytes.
void PrintTo(const StoreCase& c, std::ostream* os)
{
    *os << c.name;
}

enum class Kind { Memory, Sqlite };

void PrintTo(Kind kind, std::ostream* os)
{
    *os << (kind == Kind::Memory ? "MemoryStore" : "SqliteStore");
}

class StoreTable : public testing::TestWithParam<std::tuple<Kind, StoreCase>> {
protected:
    // A second call on the SQLite kind opens the same file again, which is how the tests reopen.
    // On the memory kind it gives a new, empty store.
    std::unique_ptr<KeyValueStore> Open()
    {
        if (std::get<0>(GetParam()) == Kind::Memory) {
            return std::make_unique<MemoryStore>();
        }
        return OpenClean(dir_ / kSaveFileName);
    }

    TempDir dir_;
};

void Apply(KeyValueStore& store, const std::vector<Write>& writes)
{
    for (const Write& write : writes) {
        // get_if gives null when the variant holds the string, so one call both tests the type and
        // fetches the number.
        if (const int* number = std::get_if<int>(&write.value)) {
            store.SetInt(write.key, *number);
        } else {
            store.SetString(write.key, std::get<std::string>(write.value));
        }
    }
}

// Takes a const store, so the reads go through the const interface alone.
void Check(const KeyValueStore& store, const std::vector<Expect>& expects)
{
    for (const Expect& expect : expects) {
        SCOPED_TRACE("key \"" + expect.key + "\"");
        // Reading as one type and then the other shows that a read of the
        // wrong type changes nothing.
        EXPECT_EQ(store.GetString(expect.key), expect.stringValue);
        EXPECT_EQ(store.GetInt(expect.key), expect.intValue);
        EXPECT_EQ(store.GetString(expect.key), expect.stringValue);
        EXPECT_EQ(store.HasKey(expect.key), expect.has);
    }
}

TEST_P(StoreTable, ReadsGiveWhatWasWritten)
{
    const StoreCase& c = std::get<1>(GetParam());
    std::unique_ptr<KeyValueStore> store = Open();
    ASSERT_TRUE(store);
    Apply(*store, c.writes);
    Check(*store, c.expects);
    // A memory store keeps nothing beyond its own life, so only the SQLite kind has something to
    // read back.
    if (std::get<0>(GetParam()) == Kind::Sqlite) {
        store.reset();
        std::unique_ptr<KeyValueStore> reopened = Open();
        ASSERT_TRUE(reopened);
        SCOPED_TRACE("after reopening");
        Check(*reopened, c.expects);
    }
}

// Combine runs each case on both kinds. The generated names are built from letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Store, StoreTable, testing::Combine(testing::Values(Kind::Memory, Kind::Sqlite),
                                                             testing::ValuesIn(kStoreCases)),
                         [](const testing::TestParamInfo<StoreTable::ParamType>& param) {
                             return std::string(std::get<0>(param.param) == Kind::Memory ? "Memory_" : "Sqlite_") +
                                    std::get<1>(param.param).name;
                         });

class StoreDelete : public testing::TestWithParam<Kind> {
protected:
    std::unique_ptr<KeyValueStore> Open()
    {
        if (GetParam() == Kind::Memory) {
            return std::make_unique<MemoryStore>();
        }
        return OpenClean(dir_ / kSaveFileName);
    }

    TempDir dir_;
};

TEST_P(StoreDelete, RemovesOnlyThatKeyAndSaysWhetherItWasThere)
{
    std::unique_ptr<KeyValueStore> store = Open();
    ASSERT_TRUE(store);
    // Zero is also what a missing key reads as, so this checks that deletion goes by presence and
    // not by value.
    store->SetInt("coins", 0);
    store->SetString("name", "x");
    EXPECT_TRUE(store->DeleteKey("coins"));
    EXPECT_FALSE(store->DeleteKey("coins"));
    EXPECT_FALSE(store->DeleteKey("never"));
    EXPECT_FALSE(store->HasKey("coins"));
    EXPECT_EQ(store->GetString("name"), "x");
    // Written again after a delete, the key holds the new value.
    store->SetString("coins", "back");
    EXPECT_TRUE(store->DeleteKey("coins"));
    if (GetParam() == Kind::Sqlite) {
        store.reset();
        std::unique_ptr<KeyValueStore> reopened = Open();
        ASSERT_TRUE(reopened);
        // The deletion has to be in the file too, not just in the state of the open store.
        EXPECT_FALSE(reopened->HasKey("coins"));
        EXPECT_EQ(reopened->GetString("name"), "x");
    }
}

INSTANTIATE_TEST_SUITE_P(Store, StoreDelete, testing::Values(Kind::Memory, Kind::Sqlite),
                         [](const testing::TestParamInfo<Kind>& param) {
                             return std::string(param.param == Kind::Memory ? "Memory" : "Sqlite");
                         });

TEST(SqliteStore, ReopenedStoreKeepsWritingOnTopOfOldValues)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<SqliteStore> store = OpenClean(file);
        ASSERT_TRUE(store);
        // In round 0 the key is missing and reads 0, which equals the round; after that it is the
        // count left by the round before.
        EXPECT_EQ(store->GetInt("battle_count"), round);
        store->SetInt("battle_count", store->GetInt("battle_count") + 1);
        store->SetString(fmt::format("round{0}", round), "done");
    }
    std::unique_ptr<SqliteStore> store = OpenClean(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetInt("battle_count"), 3);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(store->GetString(fmt::format("round{0}", round)), "done");
    }
    // None of the reopenings may have taken the file for a damaged one.
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
}

TEST(SqliteStore, EmptyViewsWithoutStorageAreEmptyTexts)
{
    // A default string_view has a null data pointer, unlike "" or an empty std::string.
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    {
        std::unique_ptr<SqliteStore> store = OpenClean(file);
        ASSERT_TRUE(store);
        // SQLite binds a null text pointer as NULL rather than as empty text, and the key column
        // is NOT NULL, so the store has to turn such views into empty texts. The first argument is
        // therefore the same key as "".
        store->SetString(std::string_view(), std::string_view());
        store->SetString("name", std::string_view());
    }
    std::unique_ptr<SqliteStore> store = OpenClean(file);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->HasKey(""));
    EXPECT_TRUE(store->HasKey("name"));
    EXPECT_EQ(store->GetString("name"), "");
}

// ---------------------------------------------------------------------------
// Crash safety: a child process writes and reports each write that returned;
// it is killed at a random moment, and every reported write must be there.

// Op 2i is SetInt("r{round}i{i}", i); op 2i+1 is SetString("r{round}last", i).
[[noreturn]] void WriteUntilKilled(const fs::path& file, int round, int ackFd)
{
    SqliteOpenResult opened = OpenSqliteStore(file);
    // A notice counts as failure as well: it would mean that the save left by an earlier kill was
    // moved aside.
    if (!opened.store || opened.notice) {
        // _exit leaves without running the exit handlers and flushing the buffers inherited from
        // the parent test process.
        _exit(3);
    }
    for (int i = 0; i < 1'000'000; ++i) {
        opened.store->SetInt(fmt::format("r{0}i{1}", round, i), i);
        // Reported after the write has returned, so a number in the pipe is proof that the write
        // was complete. For i = 3 the reports are 6 and 7.
        int op = 2 * i;
        if (write(ackFd, &op, sizeof op) != sizeof op) {
            _exit(4);
        }
        opened.store->SetString(fmt::format("r{0}last", round), std::to_string(i));
        op = 2 * i + 1;
        if (write(ackFd, &op, sizeof op) != sizeof op) {
            _exit(4);
        }
    }
    _exit(0);
}

// All rounds use the same file, and after a kill the writes of the earlier rounds are checked
// again along with the new ones. A failure prints the seed that chose the delays.
TEST(SqliteStore, WritesThatReturnedSurviveSigkill)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(fmt::format("seed {0}", seed));
    std::mt19937 random(seed);
    // Indexed by round: the highest operation number that the child of that round reported.
    std::vector<int> lastAcked;

    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child only writes. If the parent goes away, writing to a pipe without a reader
            // fails and ends the child.
            close(fds[0]);
            WriteUntilKilled(file, round, fds[1]);
        }
        // Without this the parent itself would hold a write end, and the loop that drains the pipe
        // after the kill would wait forever instead of meeting its end.
        close(fds[1]);

        // Wait for the first write to return, then let the child run on for
        // a random while and kill it wherever it is.
        int acked = -1;
        int op = 0;
        // Blocks until the first report, so a round cannot end before anything was written.
        ASSERT_EQ(read(fds[0], &op, sizeof op), static_cast<ssize_t>(sizeof op)) << "the child wrote nothing";
        acked = op;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::uniform_int_distribution(5, 150)(random));
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            // The timeout of 1 ms brings the loop back to its deadline. Reading along the way also
            // keeps the pipe from filling up and blocking the child.
            if (poll(&p, 1, 1) > 0 && read(fds[0], &op, sizeof op) == static_cast<ssize_t>(sizeof op)) {
                acked = op;
            }
        }
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that left through _exit, for instance because it could not open the store, would
        // make the round meaningless.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed, status " << status;
        // Reports written before the kill are still in the pipe and count as acknowledged, so they
        // are read until the end.
        while (read(fds[0], &op, sizeof op) == static_cast<ssize_t>(sizeof op)) {
            acked = op;
        }
        close(fds[0]);
        lastAcked.push_back(acked);

        std::unique_ptr<SqliteStore> store = OpenClean(file);
        ASSERT_TRUE(store) << "round " << round;
        for (int r = 0; r <= round; ++r) {
            SCOPED_TRACE(fmt::format("round {0}, last reported op {1}", r, lastAcked[r]));
            // Operation 2i is the write of number i, so a last report of 6 or 7 both require the
            // numbers 0 to 3.
            for (int i = 0; 2 * i <= lastAcked[r]; ++i) {
                ASSERT_TRUE(store->HasKey(fmt::format("r{0}i{1}", r, i))) << "write " << i << " lost";
                ASSERT_EQ(store->GetInt(fmt::format("r{0}i{1}", r, i)), i);
            }
            // The one write after the last report may have landed too.
            const int last = std::stoi(store->GetString(fmt::format("r{0}last", r)).empty()
                                           ? "-1"
                                           : store->GetString(fmt::format("r{0}last", r)));
            // Turns the last report into the last reported value of the text key: 7 gives 3, 6
            // gives 2 because the text write for 3 was not reported yet, and 0 gives -1 for none.
            const int reportedLast = lastAcked[r] % 2 == 1 ? lastAcked[r] / 2 : lastAcked[r] / 2 - 1;
            EXPECT_GE(last, reportedLast);
            EXPECT_LE(last, reportedLast + 1);
        }
    }
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
}

// ---------------------------------------------------------------------------
// Damaged save files are moved aside with their bytes, and a fresh store opens.

void RandomBytes(const fs::path& file)
{
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(1234);
    std::string bytes(8192, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    WriteBytes(file, bytes);
}

// SQLite looks for a log beside the database under the same name with -wal added, so this text
// lies exactly where it would be picked up.
void RandomBytesWithLeftoverLog(const fs::path& file)
{
    RandomBytes(file);
    fs::path wal = file;
    // The += operator extends the file name itself, where / would add a new path component.
    wal += "-wal";
    WriteBytes(wal, "a write-ahead log left from some older database");
}

void TruncatedDatabase(const fs::path& file)
{
    {
        std::unique_ptr<SqliteStore> store = OpenClean(file);
        ASSERT_TRUE(store);
        for (int i = 0; i < 400; ++i) {
            // 400 values of 200 bytes make at least 80,000 bytes, far more than the four pages
            // demanded below.
            store->SetString(fmt::format("key{0}", i), std::string(200, static_cast<char>('a' + i % 26)));
        }
    }
    const auto size = fs::file_size(file);
    ASSERT_GT(size, 4u * 4096u) << "the database should span several pages";
    // Half plus 1000 bytes keeps the start of the file, so it is still recognised as a database,
    // but cuts in the middle of a page.
    fs::resize_file(file, size / 2 + 1000);
}

// SQLite alone would accept a file of length zero as a new database; the store must report it
// instead.
void EmptyFile(const fs::path& file)
{
    WriteBytes(file, "");
}

// The file inside lets the test see that the directory was moved with its content.
void DirectoryInPlace(const fs::path& file)
{
    fs::create_directory(file);
    WriteBytes(file / "inside.txt", "kept");
}

// Sound SQLite files that some other program made; none may be written to.
void OtherProgramsDatabase(const fs::path& file)
{
    RunSql(file, "CREATE TABLE photos(id INTEGER PRIMARY KEY, path TEXT); INSERT INTO photos(path) VALUES('a.jpg')");
}

// The table has the right name but other columns, so the name alone must not be enough to claim
// the file.
void KvTableOfOtherColumns(const fs::path& file)
{
    RunSql(file, "CREATE TABLE kv(k INTEGER, v BLOB, stamp TEXT); INSERT INTO kv VALUES(1, x'00ff', 'today')");
}

// Here the layout matches and the application id does not; 1234 is the 0x4d2 named in the expected
// reason.
void OurTableUnderAnotherId(const fs::path& file)
{
    RunSql(file, "PRAGMA application_id=1234; CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
                 "INSERT INTO kv VALUES('Coins', 5)");
}

// The id is unset and the key table fits, yet the additional table shows that the file is not a
// plain save.
void OurTableBesideOthers(const fs::path& file)
{
    RunSql(file, "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID; CREATE TABLE notes(t TEXT)");
}

// A stamped save whose journal-named table is not laid out as a journal.
void JournalOfAnotherShape(const fs::path& file)
{
    // Application id, version and key table are all in order; runs lacks the primary key and the
    // JSON check, so the journal's layout is the one thing to object to.
    RunSql(file, fmt::format("PRAGMA application_id={0}; PRAGMA user_version=2; CREATE TABLE kv(key TEXT PRIMARY KEY "
                             "NOT NULL, value) WITHOUT ROWID; CREATE TABLE runs(seq INTEGER, row BLOB)",
                             kApplicationId));
}

// A save from before the application id cannot hold journals.
void JournalInASaveWithoutTheId(const fs::path& file)
{
    // Both tables are laid out properly. What is wrong is the combination of a journal with an
    // application id that was not set.
    RunSql(file, "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID; CREATE TABLE runs(seq INTEGER "
                 "PRIMARY KEY, row TEXT NOT NULL CHECK(json_valid(row)))");
}

// make leaves the damaged file at the given path, and reason is a piece of text that must appear
// in the error log.
struct DamageCase {
    const char* name;
    void (*make)(const fs::path& file);
    const char* reason;
};

const DamageCase kDamageCases[] = {
    {"RandomBytes", RandomBytes, "is not a database"},
    {"RandomBytesWithLeftoverLog", RandomBytesWithLeftoverLog, "is not a database"},
    {"TruncatedDatabase", TruncatedDatabase, "is corrupt"},
    {"EmptyFile", EmptyFile, "is empty"},
    {"DirectoryInPlace", DirectoryInPlace, "is a directory"},
    {"OtherProgramsDatabase", OtherProgramsDatabase, "another program's database"},
    {"KvTableOfOtherColumns", KvTableOfOtherColumns, "another program's database"},
    {"OurTableUnderAnotherId", OurTableUnderAnotherId, "application id 0x4d2"},
    {"OurTableBesideOthers", OurTableBesideOthers, "table notes"},
    {"JournalOfAnotherShape", JournalOfAnotherShape, "table runs"},
    {"JournalInASaveWithoutTheId", JournalInASaveWithoutTheId, "table kv, table runs"},
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedSaveFile : public testing::TestWithParam<DamageCase> {};

// Whatever the damage, the result is the same: one moved copy with unchanged content, a notice
// that names it, logged errors, and an empty store that works at the old path.
TEST_P(DamagedSaveFile, IsMovedAsideAndAFreshStoreOpens)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    GetParam().make(file);
    // Noted before opening, because afterwards a fresh database file lies at this path.
    const bool wasDirectory = fs::is_directory(file);
    const std::string original = wasDirectory ? std::string() : testsupport::ReadAll(file);
    fs::path wal = file;
    wal += "-wal";
    // Just one of the cases supplies a log; nullopt keeps its absence apart from an empty log.
    const std::optional<std::string> originalWal = fs::exists(wal) ? std::optional(testsupport::ReadAll(wal)) : std::nullopt;

    // Has to exist before the store opens, since the errors are logged during opening.
    log::ScopedLogCapture capture;
    SqliteOpenResult opened = OpenSqliteStore(file);
    ASSERT_TRUE(opened.store) << opened.error;
    ASSERT_TRUE(opened.notice);

    const std::vector<fs::path> moved = DamagedCopies(dir.Path());
    ASSERT_EQ(moved.size(), 1u);
    if (wasDirectory) {
        EXPECT_EQ(testsupport::ReadAll(moved[0] / "inside.txt"), "kept");
    } else {
        EXPECT_EQ(testsupport::ReadAll(moved[0]), original);
    }
    if (originalWal) {
        fs::path movedWal = moved[0];
        movedWal += "-wal";
        EXPECT_EQ(testsupport::ReadAll(movedWal), *originalWal) << "the log goes with its database";
    }
    EXPECT_NE(opened.notice->find(moved[0].string()), std::string::npos) << *opened.notice;
    fs::path movedJournal = moved[0];
    movedJournal += "-journal";
    fs::path movedWalCopy = moved[0];
    movedWalCopy += "-wal";
    // Applies to the cases that had no log of their own: an empty one may turn up beside the copy,
    // but one with content would mean the file had been written to.
    if (!originalWal && fs::exists(movedWalCopy)) {
        EXPECT_EQ(fs::file_size(movedWalCopy), 0u) << "nothing was written to the file (a reader may make an empty log)";
    }
    EXPECT_FALSE(fs::exists(movedJournal)) << "nothing was written to the file";
    EXPECT_TRUE(capture.Contains(log::Level::Error, moved[0].string()));
    EXPECT_TRUE(capture.Contains(log::Level::Error, GetParam().reason));

    // The fresh store is empty, works and persists.
    EXPECT_FALSE(opened.store->HasKey("key0"));
    opened.store->SetInt("Coins", 100);
    // Closed before reopening, so the value checked next comes from the file.
    opened.store.reset();
    std::unique_ptr<SqliteStore> reopened = OpenClean(file);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetInt("Coins"), 100);
    // Still one copy: the second opening found a sound save and moved nothing.
    EXPECT_EQ(DamagedCopies(dir.Path()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Store, DamagedSaveFile, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& param) { return param.param.name; });

// Both openings normally fall into the same second, so a name made from the time alone could
// collide and one damaged save would replace the other.
TEST(SqliteStore, SecondDamageInTheSameSecondGetsItsOwnName)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    for (const char* bytes : {"first garbage, long enough to fill a header......................................",
                              "second garbage, long enough to fill a header....................................."}) {
        WriteBytes(file, bytes);
        SqliteOpenResult opened = OpenSqliteStore(file);
        ASSERT_TRUE(opened.store) << opened.error;
        ASSERT_TRUE(opened.notice);
    }
    std::vector<std::string> contents;
    for (const fs::path& moved : DamagedCopies(dir.Path())) {
        contents.push_back(testsupport::ReadAll(moved));
    }
    // Directory order is unspecified, so the contents are sorted before they are compared.
    std::sort(contents.begin(), contents.end());
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_TRUE(contents[0].starts_with("first"));
    EXPECT_TRUE(contents[1].starts_with("second"));
}

// There is no file to move aside here, so the result carries an error and neither a store nor a
// notice.
TEST(SqliteStore, MissingDirectoryIsAnErrorNotADamagedFile)
{
    TempDir dir;
    log::ScopedLogCapture capture;
    SqliteOpenResult opened = OpenSqliteStore(dir / "missing" / kSaveFileName);
    EXPECT_FALSE(opened.store);
    EXPECT_FALSE(opened.notice);
    EXPECT_NE(opened.error.find("missing"), std::string::npos) << opened.error;
    EXPECT_TRUE(capture.Contains(log::Level::Error, opened.error));
}

// ---------------------------------------------------------------------------
// Saves from before the application id, and from a newer version.

TEST(SqliteStore, SaveWithoutApplicationIdIsRecognisedByItsTableAndStamped)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    // Written with plain SQL so that the file has the key table and rows but no application id.
    RunSql(file, "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value) "
                 "WITHOUT ROWID; INSERT INTO kv VALUES('Coins', 70), ('TempDay', '01/01/2001 00:00:00')");
    // 0 is the value SQLite reports for an id that was never set; this makes sure the starting
    // point is as intended.
    ASSERT_EQ(QueryNumber(file, "PRAGMA application_id"), 0);
    {
        std::unique_ptr<SqliteStore> store = OpenClean(file);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->GetInt("Coins"), 70);
        EXPECT_EQ(store->GetString("TempDay"), "01/01/2001 00:00:00");
    }
    // Read after the block has closed the store, and directly from the file. Opening alone adds
    // the stamp, as nothing was written through the store.
    EXPECT_EQ(QueryNumber(file, "PRAGMA application_id"), kApplicationId);
    EXPECT_EQ(QueryNumber(file, "PRAGMA user_version"), kUserVersion);
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
}

TEST(SqliteStore, NewSaveCarriesTheApplicationId)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    // The temporary store is destroyed at the end of the statement, so the file is closed before
    // the queries below.
    OpenClean(file)->SetInt("Coins", 1);
    EXPECT_EQ(QueryNumber(file, "PRAGMA application_id"), kApplicationId);
    EXPECT_EQ(QueryNumber(file, "PRAGMA user_version"), kUserVersion);
}

// A save with a higher version number is neither opened nor treated as damage: the error says so
// and the bytes stay as they are.
TEST(SqliteStore, SaveOfANewerVersionIsLeftAlone)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    OpenClean(file)->SetInt("Coins", 9);
    RunSql(file, fmt::format("PRAGMA user_version={0}", kUserVersion + 1));
    // Taken after the version was raised, so the comparison covers just what the refused opening
    // does.
    const std::string before = testsupport::ReadAll(file);
    SqliteOpenResult opened = OpenSqliteStore(file);
    EXPECT_FALSE(opened.store);
    EXPECT_NE(opened.error.find("newer version"), std::string::npos) << opened.error;
    EXPECT_EQ(testsupport::ReadAll(file), before);
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
}

// ---------------------------------------------------------------------------
// A leftover rollback journal beside a sound save.

// A hot journal as a crash in the middle of a transaction leaves it: the
// database already holds some uncommitted pages, the journal their old
// content. Made by copying both files while the transaction is open.
void HotJournalOfAnOpenTransaction(const fs::path& file)
{
    // The database is prepared in a folder of its own, so that the tested path receives nothing
    // but the two copied files.
    const fs::path work = file.parent_path() / "work";
    fs::create_directory(work);
    const fs::path source = work / kSaveFileName;
    {
        std::unique_ptr<SqliteStore> store = OpenClean(source);
        ASSERT_TRUE(store);
        for (int i = 0; i < 50; ++i) {
            store->SetString(fmt::format("key{0}", i), std::string(300, 'c'));
        }
        // Committed before the open transaction begins, so 40 is the value that recovery has to
        // bring back.
        store->SetInt("Coins", 40);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
    // DELETE mode uses a rollback journal instead of a write-ahead log. A cache of one page forces
    // changed pages out to the file before any commit, and rewriting all 50 long values touches
    // enough pages for that to happen.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=DELETE; PRAGMA cache_size=1; BEGIN; UPDATE kv SET value=999 "
                           "WHERE key='Coins'; UPDATE kv SET value=zeroblob(300) WHERE key LIKE 'key%'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(fs::exists(source.string() + "-journal"));
    // Both copies are made while the transaction is still open; after a rollback the journal would
    // be gone and the pages restored.
    fs::copy_file(source, file);
    fs::copy_file(source.string() + "-journal", file.string() + "-journal");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The source is back at its committed state by now. An identical copy would contain nothing to
    // recover, and the test would pass without testing anything.
    ASSERT_NE(testsupport::ReadAll(file), testsupport::ReadAll(source)) << "the copy should hold uncommitted pages";
}

void GarbageJournal(const fs::path& file)
{
    {
        std::unique_ptr<SqliteStore> store = OpenClean(file);
        ASSERT_TRUE(store);
        for (int i = 0; i < 50; ++i) {
            store->SetString(fmt::format("key{0}", i), std::string(300, 'c'));
        }
        store->SetInt("Coins", 40);
    }
    std::mt19937 random(99);
    std::string bytes(3000, '\0');
    for (char& c : bytes) {
        // Setting the lowest bit keeps every byte from being zero. SQLite ignores a journal whose
        // first byte is zero, and this one should be looked at.
        c = static_cast<char>(random() | 1);
    }
    WriteBytes(file.string() + "-journal", bytes);
}

struct JournalCase {
    const char* name;
    void (*make)(const fs::path& file);
};

class LeftoverJournal : public testing::TestWithParam<JournalCase> {};

// Recovery has to happen quietly: OpenClean fails the test on any notice, so the save must not be
// taken for a damaged one.
TEST_P(LeftoverJournal, IsRecoveredAndTheLastCommittedValuesLoad)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    GetParam().make(file);
    // A failed ASSERT inside the helper returns only from the helper, so the test has to stop by
    // itself.
    if (testing::Test::HasFatalFailure()) {
        return;
    }
    // The first launch deals with the journal; the second shows that the recovered file was left
    // sound and takes further writes.
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(fmt::format("launch {0}", launch + 1));
        std::unique_ptr<SqliteStore> store = OpenClean(file);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->GetInt("Coins"), 40);
        EXPECT_EQ(store->GetString("key7"), std::string(300, 'c'));
        store->SetInt("Launches", launch + 1);
    }
    EXPECT_EQ(OpenClean(file)->GetInt("Launches"), 2);
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
}

const JournalCase kJournalCases[] = {
    {"HotJournalOfAnOpenTransaction", HotJournalOfAnOpenTransaction},
    {"GarbageJournal", GarbageJournal},
};

INSTANTIATE_TEST_SUITE_P(Store, LeftoverJournal, testing::ValuesIn(kJournalCases),
                         [](const testing::TestParamInfo<JournalCase>& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// A save that cannot be opened, or a disk that cannot be written, is reported
// and left where it is.

TEST(SqliteStore, SaveWithoutPermissionIsReportedAndLeftInPlace)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    OpenClean(file)->SetInt("Coins", 12);
    const std::string before = testsupport::ReadAll(file);
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    // The folder is open to everyone, so the plain user in the child can reach the file and is
    // stopped by its own mode alone.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);

    // The store opens in a child that runs as a plain user when the tests run
    // as root, whom permissions do not stop.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // The group is dropped first, because after giving up root the process may no longer
        // change it.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        SqliteOpenResult opened = OpenSqliteStore(file);
        // The result goes to the parent as text, since expectations that fail in a child would not
        // reach the parent's test result.
        const std::string report = (opened.store ? "opened" : "refused") + std::string("\n") + opened.error;
        [[maybe_unused]] const ssize_t n = write(fds[1], report.data(), report.size());
        _exit(0);
    }
    // Needed for the reading loop below, which ends when the last write end is closed.
    close(fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Separates a child that could not drop its rights or crashed from a store that refused the
    // file.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    EXPECT_TRUE(report.starts_with("refused\n")) << report;
    EXPECT_NE(report.find(file.string()), std::string::npos) << report;
    EXPECT_NE(report.find("Permission denied"), std::string::npos) << report;
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
    // Gives the owner access again; without it an ordinary user could not read the file for the
    // comparison.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(testsupport::ReadAll(file), before);
    EXPECT_EQ(OpenClean(file)->GetInt("Coins"), 12);
}

struct DiskFaultCase {
    const char* name;
    // Sets up one fault on the file layer. The lambdas in the table capture nothing and therefore
    // convert to a plain function pointer.
    void (*inject)(FaultVfs& vfs);
    const char* says;
};

// The third and fourth rows give SQLite the same error code and differ only in the system error,
// ENOSPC or EIO. The message must follow the system error to tell a full disk from a failing one.
const DiskFaultCase kDiskFaultCases[] = {
    {"OpeningRefused", [](FaultVfs& vfs) { vfs.FailOpen(std::string(kSaveFileName), SQLITE_CANTOPEN, EACCES); },
     "Permission denied"},
    {"DiskFull", [](FaultVfs& vfs) { vfs.FailWrites(SQLITE_FULL, ENOSPC); }, "is full"},
    {"NoSpaceForTheSharedMemory", [](FaultVfs& vfs) { vfs.FailWrites(SQLITE_IOERR_WRITE, ENOSPC); }, "is full"},
    {"WritingFails", [](FaultVfs& vfs) { vfs.FailWrites(SQLITE_IOERR_WRITE, EIO); }, "reading or writing in"},
};

class DiskFault : public testing::TestWithParam<DiskFaultCase> {};

TEST_P(DiskFault, AtStartIsReportedWithTheFolderAndTheSaveStays)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    OpenClean(file)->SetInt("Coins", 33);
    const std::string before = testsupport::ReadAll(file);
    {
        // Lives in this block alone, so the checks after it go through the ordinary file system
        // again.
        FaultVfs vfs("disk-fault");
        GetParam().inject(vfs);
        SqliteOpenResult opened = OpenSqliteStore(file, vfs.Name());
        EXPECT_FALSE(opened.store);
        EXPECT_FALSE(opened.notice);
        EXPECT_NE(opened.error.find(GetParam().says), std::string::npos) << opened.error;
        EXPECT_NE(opened.error.find(dir.Path().string()), std::string::npos) << opened.error;
        // A fault of the disk must not be reported as a fault of the save's content.
        EXPECT_EQ(opened.error.find("integrity check failed"), std::string::npos) << opened.error;
    }
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
    // Compared byte for byte, because a failed start must not leave a half-made change behind.
    EXPECT_EQ(testsupport::ReadAll(file), before);
    EXPECT_EQ(OpenClean(file)->GetInt("Coins"), 33);
}

INSTANTIATE_TEST_SUITE_P(Store, DiskFault, testing::ValuesIn(kDiskFaultCases),
                         [](const testing::TestParamInfo<DiskFaultCase>& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// Power cuts: writes that were not synced are lost and the last one tears.

TEST(SqliteStore, WritesThatReturnedSurvivePowerCuts)
{
    constexpr int kCuts = 50;
    // The trials use consecutive seeds from a random start. The failure message names the seed of
    // the one trial, which is enough to run it again alone.
    const unsigned first = std::random_device{}();
    SCOPED_TRACE(fmt::format("first seed {0}", first));
    for (int cut = 0; cut < kCuts; ++cut) {
        TempDir dir;
        const uint32_t seed = first + static_cast<uint32_t>(cut);
        const testing_support::PowerCutOutcome outcome = testing_support::RunPowerCutTrial(dir.Path(), seed);
        ASSERT_TRUE(outcome.problem.empty()) << "seed " << seed << ": " << outcome.problem;
        // The cut has to fall within the operations that were really carried out; otherwise the
        // trial would have ended with the power on.
        ASSERT_GE(outcome.operations, outcome.cutAt) << "seed " << seed;
    }
}

// Drives the file layer directly, without a database, through write, sync, write and a failing
// sync.
TEST(FaultVfs, CutLosesWhatWasNotSyncedAndKeepsWhatWas)
{
    TempDir dir;
    const fs::path file = dir / "plain";
    WriteBytes(file, std::string(2048, 'o'));
    FaultVfs vfs("unit-cut");
    sqlite3_vfs* shim = sqlite3_vfs_find(vfs.Name());
    ASSERT_NE(shim, nullptr);
    // In SQLite's interface the caller provides the memory for a file handle, and szOsFile tells
    // how much this layer needs.
    std::vector<char> storage(static_cast<size_t>(shim->szOsFile));
    auto* handle = reinterpret_cast<sqlite3_file*>(storage.data());
    int outFlags = 0;
    ASSERT_EQ(shim->xOpen(shim, file.c_str(), handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, &outFlags),
              SQLITE_OK);
    const std::string synced(1024, 's');
    const std::string lost(2048, 'l');
    // The cut comes at the fourth operation counted from here: write, sync, write, then the second
    // sync.
    vfs.CutPowerAt(4, 5);
    EXPECT_EQ(handle->pMethods->xWrite(handle, synced.data(), 1024, 0), SQLITE_OK);
    EXPECT_EQ(handle->pMethods->xSync(handle, SQLITE_SYNC_FULL), SQLITE_OK);
    // 2048 bytes from offset 1024 overwrite the second half of the file and extend it from 2048 to
    // 3072 bytes.
    EXPECT_EQ(handle->pMethods->xWrite(handle, lost.data(), 2048, 1024), SQLITE_OK) << "grows the file";
    EXPECT_NE(handle->pMethods->xSync(handle, SQLITE_SYNC_FULL), SQLITE_OK) << "the power goes here";
    EXPECT_TRUE(vfs.PowerIsOff());
    // Once the power is off, later operations fail as well, even one that would have succeeded
    // before.
    EXPECT_NE(handle->pMethods->xWrite(handle, synced.data(), 1024, 0), SQLITE_OK);
    handle->pMethods->xClose(handle);
    // Puts the file into the state a restart would find, which is why the content is read only
    // after this.
    vfs.RestoreAfterCut();

    const std::string after = testsupport::ReadAll(file);
    ASSERT_EQ(after.size(), 2048u) << "the growth was lost";
    EXPECT_EQ(after.substr(0, 1024), synced);
    // The torn write left some whole sectors of its start, the old bytes after them.
    const size_t torn = after.find_first_not_of('l', 1024);
    // Finding no other byte means that the whole second half holds the new data. Otherwise the
    // first differing position ends the torn part: 1536, for example, means that one sector of 512
    // bytes survived.
    const size_t tornEnd = torn == std::string::npos ? after.size() : torn;
    EXPECT_EQ((tornEnd - 1024) % 512, 0u);
    EXPECT_EQ(after.find_first_not_of('o', tornEnd), std::string::npos);
}

// ---------------------------------------------------------------------------
// One copy of the game per data directory.

TEST(DataDirLock, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    TempDir dir;
    std::string error;
    std::unique_ptr<DataDirLock> first = DataDirLock::Acquire(dir.Path(), error);
    ASSERT_TRUE(first) << error;
    // Both attempts come from the same process, so the lock must hold between two handles and not
    // just between processes.
    std::unique_ptr<DataDirLock> second = DataDirLock::Acquire(dir.Path(), error);
    EXPECT_FALSE(second);
    EXPECT_NE(error.find("another copy of the game"), std::string::npos) << error;
    EXPECT_NE(error.find(dir.Path().string()), std::string::npos) << error;
    // The message has to mention the option that gets the player past the refusal.
    EXPECT_NE(error.find("--fresh"), std::string::npos) << error;
    first.reset();
    error.clear();
    // The lock returned here is a temporary and is released at the end of the statement.
    EXPECT_TRUE(DataDirLock::Acquire(dir.Path(), error)) << error;
}

// No destructor runs in a killed process, so this shows that the lock goes away with its holder
// and leaves nothing stale behind.
TEST(DataDirLock, IsReleasedWhenItsHolderIsKilled)
{
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::string ignored;
        std::unique_ptr<DataDirLock> held = DataDirLock::Acquire(dir.Path(), ignored);
        const char ready = held ? 'y' : 'n';
        // Tells the parent that the attempt is over, so the parent does not race the child for the
        // lock.
        [[maybe_unused]] const ssize_t n = write(fds[1], &ready, 1);
        // Keeps the child and its lock alive until the signal arrives.
        pause();
        _exit(0);
    }
    close(fds[1]);
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    close(fds[0]);
    ASSERT_EQ(ready, 'y');
    std::string error;
    EXPECT_FALSE(DataDirLock::Acquire(dir.Path(), error)) << "the child holds it";
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Waits until the child is really gone; right after kill it could still be holding the lock.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    error.clear();
    EXPECT_TRUE(DataDirLock::Acquire(dir.Path(), error)) << error;
}

// ---------------------------------------------------------------------------
// The data directory.

TEST(DataDir, IsCreatedWithItsParents)
{
    TempDir dir;
    const fs::path data = dir / "a" / "b" / "brackenvale";
    // nullopt stands for success, a text for the message to show.
    EXPECT_EQ(EnsureDataDir(data), std::nullopt);
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_EQ(EnsureDataDir(data), std::nullopt) << "an existing directory is fine";
}

TEST(DataDir, ThatCannotBeCreatedGivesAMessage)
{
    TempDir dir;
    WriteBytes(dir / "file", "not a directory");
    // The first path is itself a file where the directory should be, the second has a file as its
    // parent.
    for (const fs::path& data : {dir / "file", dir / "file" / "brackenvale"}) {
        const std::optional<std::string> error = EnsureDataDir(data);
        ASSERT_TRUE(error) << data;
        EXPECT_NE(error->find(data.string()), std::string::npos) << *error;
        EXPECT_NE(error->find("--data-dir"), std::string::npos) << *error;
    }
}

// Tests here change the environment of the whole process, so both variables are saved before and
// restored after each one.
class DefaultDataDirTest : public testing::Test {
protected:
    void SetUp() override
    {
        Save("XDG_DATA_HOME", savedXdg_);
        Save("HOME", savedHome_);
    }
    void TearDown() override
    {
        Restore("XDG_DATA_HOME", savedXdg_);
        Restore("HOME", savedHome_);
    }
    // A null value removes the variable, which is different from setting it to an empty text.
    static void Set(const char* name, const char* value)
    {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

private:
    static void Save(const char* name, std::optional<std::string>& saved)
    {
        const char* value = std::getenv(name);
        // Copied into a string, because the pointer from getenv may become invalid once the
        // variable is changed.
        saved = value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& saved)
    {
        Set(name, saved ? saved->c_str() : nullptr);
    }
    std::optional<std::string> savedXdg_;
    std::optional<std::string> savedHome_;
};

TEST_F(DefaultDataDirTest, FollowsTheEnvironment)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An empty or relative XDG_DATA_HOME is passed over in favour of HOME, and with neither
    // variable set a relative folder name remains.
    const Case cases[] = {
        {"/xdg/data", "/home/ann", "/xdg/data/brackenvale"},
        {nullptr, "/home/ann", "/home/ann/.local/share/brackenvale"},
        {"", "/home/ann", "/home/ann/.local/share/brackenvale"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/brackenvale"},
        {nullptr, nullptr, "brackenvale-data"},
    };
    for (const Case& c : cases) {
        Set("XDG_DATA_HOME", c.xdg);
        Set("HOME", c.home);
        EXPECT_EQ(DefaultDataDir(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)") << " "
                                                          << (c.home ? c.home : "(unset)");
    }
}

// ---------------------------------------------------------------------------
// Journals: capped, append-only rows beside the keys.

JournalRow SampleRow(int n)
{
    // One field for each kind of value, plus a text with quotes, a comma and a line break and the
    // largest 64-bit integer, which would lose digits if it passed through a double.
    return {{"n", std::int64_t{n}},
            {"seconds", 12.5 + n},
            {"text", std::string("a \"quoted\", comma\nline ünï")},
            {"big", std::int64_t{INT64_MAX}}};
}

// Reduces rows to their "n" field for short comparisons. A row without it, or with another type in
// it, gives -1, so it still shows in the result.
std::vector<std::int64_t> Numbers(const std::vector<JournalRow>& rows)
{
    std::vector<std::int64_t> numbers;
    for (const JournalRow& row : rows) {
        const auto found = std::find_if(row.begin(), row.end(), [](const auto& field) { return field.first == "n"; });
        numbers.push_back(found != row.end() && std::holds_alternative<std::int64_t>(found->second)
                              ? std::get<std::int64_t>(found->second)
                              : -1);
    }
    return numbers;
}

TEST(Journal, RowsKeepTheirValuesAndOrderAndTheCapDropsTheOldest)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    MemoryStore memory;
    {
        SqliteOpenResult opened = OpenSqliteStore(file, {}, {"runs"});
        ASSERT_TRUE(opened.store) << opened.error;
        for (int n = 1; n <= 8; ++n) {
            // With a cap of 5, appending rows 1 to 8 leaves 4 to 8. The memory store gets the same
            // calls and has to agree.
            opened.store->AppendRow("runs", SampleRow(n), 5);
            memory.AppendRow("runs", SampleRow(n), 5);
        }
        EXPECT_EQ(Numbers(opened.store->Rows("runs")), (std::vector<std::int64_t>{4, 5, 6, 7, 8}));
    }
    EXPECT_EQ(Numbers(memory.Rows("runs")), (std::vector<std::int64_t>{4, 5, 6, 7, 8}));
    // Counted in the table itself: the surplus rows are deleted, not merely left out when reading.
    EXPECT_EQ(QueryNumber(file, "SELECT count(*) FROM runs"), 5);
    std::unique_ptr<SqliteStore> reopened = OpenClean(file);
    ASSERT_TRUE(reopened);
    const std::vector<JournalRow> rows = reopened->Rows("runs");
    ASSERT_EQ(rows.size(), 5u);
    // Compares whole rows after reopening, so field order, types and exact values must all survive
    // the file.
    EXPECT_EQ(rows.front(), SampleRow(4));
    EXPECT_EQ(rows.back(), SampleRow(8));
    EXPECT_TRUE(reopened->Rows("other").empty());
    // A smaller cap on a later append trims the rows already there.
    reopened->AppendRow("runs", SampleRow(9), 2);
    // Rows 4 to 8 were there and 9 was added; a cap of 2 keeps the last two.
    EXPECT_EQ(Numbers(reopened->Rows("runs")), (std::vector<std::int64_t>{8, 9}));
    EXPECT_EQ(QueryNumber(file, "SELECT count(*) FROM runs"), 2);
}

TEST(Journal, NewSaveHasTheJournalsNamedAtOpenAndOthersComeOnFirstAppend)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    {
        SqliteOpenResult opened = OpenSqliteStore(file, {}, {"runs"});
        ASSERT_TRUE(opened.store) << opened.error;
        EXPECT_TRUE(opened.store->Journals().empty()) << "a journal without rows is not listed";
    }
    // The table of a journal named at opening exists at once, although Journals lists nothing
    // until it has a row.
    EXPECT_EQ(QueryNumber(file, "SELECT count(*) FROM sqlite_schema WHERE name = 'runs'"), 1);
    EXPECT_EQ(QueryNumber(file, "SELECT count(*) FROM sqlite_schema WHERE name = 'later'"), 0);
    // This store was opened without naming the journal, so the append has to create the table
    // itself.
    OpenClean(file)->AppendRow("later", {{"x", std::int64_t{1}}}, 10);
    std::unique_ptr<SqliteStore> reopened = OpenClean(file);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->Rows("later").size(), 1u);
    EXPECT_EQ(reopened->Rows("later").front(), (JournalRow{{"x", std::int64_t{1}}}));
    reopened->AppendRow("runs", SampleRow(1), 10);
    EXPECT_EQ(reopened->Journals(), (std::vector<std::string>{"later", "runs"})) << "in name order";
}

// Saves of the first layout, stamped or from before the id, keep their keys
// and gain the journal and the current layout.
TEST(Journal, SaveOfTheFirstLayoutGainsTheJournal)
{
    const std::string kvTable = "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID; "
                                "INSERT INTO kv VALUES('Coins', 70);";
    // The same key table once without an id and once with the id and version 1; both have to end
    // up at the current version.
    const std::string cases[] = {
        kvTable,
        fmt::format("PRAGMA application_id={0}; PRAGMA user_version=1; {1}", kApplicationId, kvTable),
    };
    for (const std::string& sql : cases) {
        TempDir dir;
        const fs::path file = dir / kSaveFileName;
        RunSql(file, "PRAGMA journal_mode=WAL; " + sql);
        {
            SqliteOpenResult opened = OpenSqliteStore(file, {}, {"runs"});
            ASSERT_TRUE(opened.store) << opened.error;
            EXPECT_FALSE(opened.notice) << sql;
            EXPECT_EQ(opened.store->GetInt("Coins"), 70) << sql;
            EXPECT_TRUE(opened.store->Rows("runs").empty());
            // The append shows that the added journal takes rows; the count is read from the file
            // further down.
            opened.store->AppendRow("runs", SampleRow(1), 1000);
        }
        EXPECT_EQ(QueryNumber(file, "PRAGMA application_id"), kApplicationId) << sql;
        EXPECT_EQ(QueryNumber(file, "PRAGMA user_version"), kUserVersion) << sql;
        EXPECT_EQ(QueryNumber(file, "SELECT count(*) FROM runs"), 1) << sql;
        EXPECT_TRUE(DamagedCopies(dir.Path()).empty()) << sql;
        std::unique_ptr<SqliteStore> reopened = OpenClean(file);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(Numbers(reopened->Rows("runs")), (std::vector<std::int64_t>{1}));
    }
}

TEST(Journal, RowsThatAreNotObjectsAndValuesOfOtherKindsAreLeftOut)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    OpenSqliteStore(file, {}, {"runs"}).store->AppendRow("runs", SampleRow(1), 10);
    // Both texts are valid JSON and pass the table's own check, so the store has to sort them out
    // when reading.
    RunSql(file, R"(INSERT INTO runs(row) VALUES('[1, 2]'), ('{"n": 2, "list": [1], "none": null, "ok": true}'))");
    log::ScopedLogCapture capture;
    std::unique_ptr<SqliteStore> reopened = OpenClean(file);
    ASSERT_TRUE(reopened);
    const std::vector<JournalRow> rows = reopened->Rows("runs");
    // Three rows are in the table. The array is left out as a whole, while the object keeps the
    // fields that can be represented.
    ASSERT_EQ(rows.size(), 2u);
    // The list and the null are dropped, and true is read back as the integer 1.
    EXPECT_EQ(rows[1], (JournalRow{{"n", std::int64_t{2}}, {"ok", std::int64_t{1}}}));
    EXPECT_TRUE(capture.Contains(log::Level::Warn, "is not a JSON object"));
    EXPECT_TRUE(capture.Contains(log::Level::Warn, "\"list\""));
}

TEST(Journal, NumbersThatAreNotFiniteAreReadBackAsMissing)
{
    TempDir dir;
    const fs::path file = dir / kSaveFileName;
    // JSON has no notation for infinity, so this value cannot be stored as a number; the finite
    // field beside it must not suffer.
    OpenClean(file)->AppendRow("runs", {{"a", std::numeric_limits<double>::infinity()}, {"b", 1.5}}, 10);
    std::unique_ptr<SqliteStore> reopened = OpenClean(file);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->Rows("runs").size(), 1u);
    EXPECT_EQ(reopened->Rows("runs").front(), (JournalRow{{"b", 1.5}}));
}

TEST(Journal, NamesThatCannotBeTablesAreRefused)
{
    struct Case {
        std::string_view name;
        bool valid;
    };
    // The two long names have 32 and 33 letters, on either side of the length limit. kv and names
    // beginning with sqlite_ are refused because the key table and SQLite itself use them.
    const Case cases[] = {
        {"runs", true},        {"a", true},         {"run_2", true},       {"", false},
        {"kv", false},         {"sqlite_x", false}, {"Runs", false},       {"2runs", false},
        {"runs; DROP", false}, {"r-s", false},      {std::string_view("abcdefghijklmnopqrstuvwxyzabcdef"), true},
        {std::string_view("abcdefghijklmnopqrstuvwxyzabcdefg"), false},
    };
    TempDir dir;
    std::unique_ptr<SqliteStore> store = OpenClean(dir / kSaveFileName);
    ASSERT_TRUE(store);
    MemoryStore memory;
    for (const Case& c : cases) {
        EXPECT_EQ(IsJournalName(c.name), c.valid) << c.name;
        // Created anew for each name, so an error logged for an earlier name does not count for
        // this one.
        log::ScopedLogCapture capture;
        store->AppendRow(c.name, SampleRow(1), 10);
        memory.AppendRow(c.name, SampleRow(1), 10);
        // A refused append leaves no row, and reading under a refused name gives an empty list.
        EXPECT_EQ(store->Rows(c.name).size(), c.valid ? 1u : 0u) << c.name;
        EXPECT_EQ(memory.Rows(c.name).size(), c.valid ? 1u : 0u) << c.name;
        EXPECT_EQ(capture.Contains(log::Level::Error, "cannot name a journal"), !c.valid) << c.name;
    }
    // Makes sure that the append under the name kv did not end up in the table of keys.
    EXPECT_EQ(QueryNumber(dir / kSaveFileName, "SELECT count(*) FROM kv"), 0);
}

} // namespace
} // namespace engine
