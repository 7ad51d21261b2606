#include "platform/store/Store.h"

#include <climits>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "platform/calendar/Calendar.h"
#include "platform/log/Log.h"

namespace engine {

struct SqliteStore::Database {
    sqlite3* connection = nullptr;
    sqlite3_stmt* write = nullptr;

    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database()
    {
        sqlite3_finalize(write);
        sqlite3_close_v2(connection);
    }
};

namespace {

namespace fs = std::filesystem;

constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
constexpr const char* kWrite =
    "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kReadAll = "SELECT key, value FROM kv";
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// An empty string_view may carry a null pointer, which SQLite would bind as
// NULL instead of as the empty text.
const char* TextOf(std::string_view text)
{
    return text.data() ? text.data() : "";
}

enum class Outcome { Ok, Damaged, Failed };

struct Attempt {
    Outcome outcome = Outcome::Failed;
    std::string reason; // "is empty", "is not a database (...)": follows the file's name
    std::unique_ptr<SqliteStore::Database> database;
    MemoryStore values;
};

Attempt Damaged(std::string reason)
{
    Attempt attempt;
    attempt.outcome = Outcome::Damaged;
    attempt.reason = std::move(reason);
    return attempt;
}

Attempt Failed(std::string reason)
{
    Attempt attempt;
    attempt.outcome = Outcome::Failed;
    attempt.reason = std::move(reason);
    return attempt;
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix)
{
    fs::path result = file;
    result += std::string(suffix);
    return result;
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// What the content of the file says about an SQLite error: a damaged file is
// moved aside, anything else (busy, read-only, out of space, I/O) is left alone.
Attempt Classify(int code, sqlite3* connection, std::string_view step)
{
    const std::string message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
    switch (code & 0xff) {
    case SQLITE_NOTADB: return Damaged(fmt::format("is not a database ({0})", message));
    case SQLITE_CORRUPT: return Damaged(fmt::format("is corrupt ({0})", message));
    case SQLITE_CANTOPEN: return Damaged(fmt::format("cannot be opened ({0})", message));
    case SQLITE_ERROR: return Damaged(fmt::format("is not a save file of this game ({0})", message));
    default: return Failed(fmt::format("{0} failed: {1}", step, message));
    }
}

// Opens an existing file read-only and runs SQLite's integrity check, which
// reads every page and so also finds a file cut short. Read-only, because a
// writer would replay, checkpoint or delete a leftover log of a damaged
// file, and everything is to be moved aside as it was found.
Attempt CheckSound(const fs::path& file)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    Attempt result;
    if (rc != SQLITE_OK) {
        result = Classify(rc, db, "opening");
        sqlite3_close_v2(db);
        return result;
    }
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    std::vector<std::string> problems;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            problems.emplace_back(text ? text : "");
        }
    }
    sqlite3_finalize(check);
    if (rc != SQLITE_DONE) {
        result = Classify(rc, db, "the integrity check");
    } else if (problems.size() != 1 || problems.front() != "ok") {
        result = Damaged(
            fmt::format("fails its integrity check ({0})", problems.empty() ? "no result" : problems.front()));
    } else {
        result.outcome = Outcome::Ok;
    }
    sqlite3_close_v2(db);
    return result;
}

Attempt TryOpen(const fs::path& file)
{
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (fs::is_directory(status)) {
        return Damaged("is a directory");
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return Damaged("is not a regular file");
    }
    if (fs::is_regular_file(status) && fs::file_size(file, ec) == 0 && !ec) {
        // A database with content left only in its write-ahead log is sound;
        // without one, an empty file holds nothing and is not ours.
        const fs::path wal = WithSuffix(file, "-wal");
        std::error_code walError;
        if (!fs::is_regular_file(wal, walError) || fs::file_size(wal, walError) == 0) {
            return Damaged("is empty");
        }
    }
    const bool existed = fs::exists(status);
    if (existed) {
        Attempt check = CheckSound(file);
        if (check.outcome != Outcome::Ok) {
            return check;
        }
    }

    auto database = std::make_unique<SqliteStore::Database>();
    int rc = sqlite3_open_v2(file.c_str(), &database->connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        if (!existed || !database->connection) {
            return Failed(fmt::format("cannot create it ({0})", database->connection
                                                                    ? sqlite3_errmsg(database->connection)
                                                                    : sqlite3_errstr(rc)));
        }
        return Classify(rc, database->connection, "opening");
    }
    sqlite3* db = database->connection;

    // Full sync in write-ahead-log mode: each commit is on disk when it returns.
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return Classify(rc, db, "setting the journal mode");
    }
    rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return Classify(rc, db, "creating the table");
    }
    rc = sqlite3_prepare_v3(db, kWrite, -1, SQLITE_PREPARE_PERSISTENT, &database->write, nullptr);
    if (rc != SQLITE_OK) {
        return Classify(rc, db, "preparing the write");
    }

    Attempt attempt;
    sqlite3_stmt* read = nullptr;
    rc = sqlite3_prepare_v2(db, kReadAll, -1, &read, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(read);
        if (rc != SQLITE_ROW) {
            break;
        }
        const auto* keyText = static_cast<const char*>(sqlite3_column_blob(read, 0));
        const std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(read, 0)));
        switch (sqlite3_column_type(read, 1)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 value = sqlite3_column_int64(read, 1);
            if (value < INT_MIN || value > INT_MAX) {
                log::Warn("store: key \"{0}\" holds {1}, beyond a 32-bit integer; ignored", key, value);
                break;
            }
            attempt.values.SetInt(key, static_cast<int>(value));
            break;
        }
        case SQLITE_TEXT: {
            const auto* valueText = static_cast<const char*>(sqlite3_column_blob(read, 1));
            attempt.values.SetString(key, std::string_view(valueText ? valueText : "",
                                                           static_cast<size_t>(sqlite3_column_bytes(read, 1))));
            break;
        }
        default: log::Warn("store: key \"{0}\" holds neither an integer nor a text; ignored", key); break;
        }
    }
    sqlite3_finalize(read);
    if (rc != SQLITE_DONE) {
        return Classify(rc, db, "reading the keys");
    }
    attempt.outcome = Outcome::Ok;
    attempt.database = std::move(database);
    return attempt;
}

// Renames `file` and its companions to the first free damaged-name beside it.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& error)
{
    const DateTime now = SystemClock().Now();
    const std::string stamp =
        fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", now.year, now.month, now.day, now.hour, now.minute, now.second);
    fs::path target;
    for (int n = 1;; ++n) {
        target = WithSuffix(file, n == 1 ? fmt::format(".damaged-{0}", stamp) : fmt::format(".damaged-{0}-{1}", stamp, n));
        bool taken = Exists(target);
        for (const char* companion : kCompanions) {
            taken = taken || Exists(WithSuffix(target, companion));
        }
        if (!taken) {
            break;
        }
    }
    std::error_code ec;
    fs::rename(file, target, ec);
    if (ec) {
        error = fmt::format("cannot move it aside to {0}: {1}", target.string(), ec.message());
        return std::nullopt;
    }
    for (const char* companion : kCompanions) {
        const fs::path from = WithSuffix(file, companion);
        if (Exists(from)) {
            // A stale log left beside a fresh database would be replayed into it.
            fs::rename(from, WithSuffix(target, companion), ec);
            if (ec) {
                error = fmt::format("cannot move {0} aside: {1}", from.string(), ec.message());
                return std::nullopt;
            }
        }
    }
    return target;
}

} // namespace

SqliteStore::SqliteStore(std::filesystem::path file, std::unique_ptr<Database> database, MemoryStore values)
    : file_(std::move(file)), database_(std::move(database)), values_(std::move(values))
{
}

SqliteStore::~SqliteStore() = default;

void SqliteStore::SetInt(std::string_view key, int value)
{
    values_.SetInt(key, value);
    sqlite3_stmt* write = database_->write;
    sqlite3_reset(write);
    sqlite3_bind_text(write, 1, TextOf(key), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(write, 2, value);
    const int rc = sqlite3_step(write);
    sqlite3_reset(write);
    if (rc != SQLITE_DONE) {
        log::Error("store: could not save \"{0}\" = {1} to {2}: {3}", key, value, file_.string(),
                   sqlite3_errmsg(database_->connection));
    }
}

void SqliteStore::SetString(std::string_view key, std::string_view value)
{
    values_.SetString(key, value);
    sqlite3_stmt* write = database_->write;
    sqlite3_reset(write);
    sqlite3_bind_text(write, 1, TextOf(key), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(write, 2, TextOf(value), static_cast<int>(value.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(write);
    sqlite3_reset(write);
    if (rc != SQLITE_DONE) {
        log::Error("store: could not save \"{0}\" = \"{1}\" to {2}: {3}", key, value, file_.string(),
                   sqlite3_errmsg(database_->connection));
    }
}

SqliteOpenResult OpenSqliteStore(const std::filesystem::path& file)
{
    SqliteOpenResult result;
    Attempt attempt = TryOpen(file);
    if (attempt.outcome == Outcome::Damaged) {
        std::string moveError;
        const std::optional<fs::path> movedTo = MoveAside(file, moveError);
        if (!movedTo) {
            result.error = fmt::format("the save file {0} {1}, and {2}", file.string(), attempt.reason, moveError);
            log::Error("store: {0}", result.error);
            return result;
        }
        log::Error("store: the save file {0} {1}; moved it aside to {2} and started a fresh store", file.string(),
                   attempt.reason, movedTo->string());
        result.notice = fmt::format("The saved progress could not be read and a new save was started. The old "
                                    "file was kept as {0}.",
                                    movedTo->string());
        attempt = TryOpen(file);
    }
    if (attempt.outcome != Outcome::Ok) {
        result.error = fmt::format("the save file {0}: {1}", file.string(), attempt.reason);
        log::Error("store: {0}", result.error);
        return result;
    }
    result.store = std::make_unique<SqliteStore>(file, std::move(attempt.database), std::move(attempt.values));
    return result;
}

} // namespace engine
