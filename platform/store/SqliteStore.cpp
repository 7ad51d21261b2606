#include "platform/store/Store.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

// The one table, as SQLite keeps its text in sqlite_schema.
constexpr std::string_view kTableSql = "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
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
    /// Damaged: the file is a sound database of some other program.
    bool foreign = false;
    /// Ok: the file predates the application id and gets it on open.
    bool unstamped = false;
    /// Ok: a leftover rollback journal blocks reading without a writer.
    bool journalToRecover = false;
    /// The SQLite result code behind a failure, when there is one.
    int code = SQLITE_OK;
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

const char* VfsName(std::string_view vfs)
{
    return vfs.empty() ? nullptr : vfs.data();
}

// The folder of the save file, for messages about the disk it is on.
std::string Folder(const fs::path& file)
{
    const fs::path parent = file.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

bool DiskIsFull(const fs::path& file)
{
    struct statvfs stats {};
    return statvfs(Folder(file).c_str(), &stats) == 0 && stats.f_bavail == 0;
}

// What an SQLite error says about the file: a damaged file is moved aside,
// anything else (no permission, busy, read-only, out of space, I/O) is left
// alone and reported.
Attempt ClassifyCode(int primary, const std::string& message, int systemError, std::string_view step,
                     const fs::path& file);

Attempt Classify(int code, sqlite3* connection, std::string_view step, const fs::path& file)
{
    const std::string message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
    const int systemError = connection ? sqlite3_system_errno(connection) : 0;
    const int primary = code & 0xff;
    Attempt result = ClassifyCode(primary, message, systemError, step, file);
    result.code = code;
    return result;
}

Attempt ClassifyCode(int primary, const std::string& message, int systemError, std::string_view step,
                     const fs::path& file)
{
    if (primary == SQLITE_FULL || systemError == ENOSPC ||
        ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && DiskIsFull(file))) {
        return Failed(fmt::format("cannot be used: the disk holding {0} is full ({1} failed: {2}); free some space "
                                  "or choose another folder with --data-dir",
                                  Folder(file), step, message));
    }
    switch (primary) {
    case SQLITE_NOTADB: return Damaged(fmt::format("is not a database ({0})", message));
    case SQLITE_CORRUPT: return Damaged(fmt::format("is corrupt ({0})", message));
    case SQLITE_ERROR: return Damaged(fmt::format("is not a save file of this game ({0})", message));
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Failed(fmt::format("cannot be opened ({0}{1}); it was left where it is: check its permissions and "
                                  "those of {2}",
                                  message, systemError != 0 ? fmt::format(": {0}", std::strerror(systemError)) : "",
                                  Folder(file)));
    case SQLITE_IOERR:
        return Failed(fmt::format("cannot be used: reading or writing in {0} failed ({1} failed: {2}{3})", Folder(file),
                                  step, message,
                                  systemError != 0 ? fmt::format(", {0}", std::strerror(systemError)) : ""));
    default: return Failed(fmt::format("cannot be used ({0} failed: {1})", step, message));
    }
}

// Runs one query that gives a single integer (a pragma).
std::optional<sqlite3_int64> QueryInt(sqlite3* db, const char* sql, int& rc)
{
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::optional<sqlite3_int64> value;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return value;
}

// A file name as an SQLite URI path: '%', '?' and '#' are escaped.
std::string UriPath(const fs::path& file)
{
    std::string uri = "file:";
    for (const char c : fs::absolute(file).string()) {
        if (c == '%' || c == '?' || c == '#') {
            uri += fmt::format("%{0:02X}", static_cast<unsigned char>(c));
        } else {
            uri += c;
        }
    }
    return uri;
}

// Whether the database on `db` is a save of this store: its application id
// and its tables, read without writing anything.
Attempt Identify(sqlite3* db, const fs::path& file)
{
    int rc = SQLITE_OK;
    const std::optional<sqlite3_int64> applicationId = QueryInt(db, "PRAGMA application_id", rc);
    if (!applicationId) {
        return Classify(rc, db, "reading the file", file);
    }
    const std::optional<sqlite3_int64> userVersion = QueryInt(db, "PRAGMA user_version", rc);
    if (!userVersion) {
        return Classify(rc, db, "reading the file", file);
    }
    sqlite3_stmt* schema = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema", -1, &schema, nullptr);
    std::vector<std::string> objects;
    bool ourTable = false;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(schema);
        if (rc != SQLITE_ROW) {
            break;
        }
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(schema, 0));
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(schema, 1));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(schema, 2));
        const std::string object = fmt::format("{0} {1}", type ? type : "?", name ? name : "?");
        if (object == "table kv" && sql != nullptr && std::string_view(sql) == kTableSql) {
            ourTable = true;
        } else {
            objects.push_back(object);
        }
    }
    sqlite3_finalize(schema);
    if (rc != SQLITE_DONE) {
        return Classify(rc, db, "reading the tables", file);
    }
    const bool idOk = *applicationId == kApplicationId || *applicationId == 0;
    if (!idOk || !ourTable || !objects.empty()) {
        std::string what = ourTable ? std::string("table kv") : std::string();
        for (const std::string& object : objects) {
            what += (what.empty() ? "" : ", ") + object;
        }
        Attempt foreign = Damaged(fmt::format("is another program's database, not a save file of this game "
                                              "(application id {0:#x}; {1})",
                                              *applicationId, what.empty() ? "no tables" : what));
        foreign.foreign = true;
        return foreign;
    }
    if (*userVersion > kUserVersion) {
        return Failed(fmt::format("was written by a newer version of the game (layout {0}, this one knows up to {1}); "
                                  "it was left where it is",
                                  *userVersion, kUserVersion));
    }
    Attempt ours;
    ours.outcome = Outcome::Ok;
    ours.unstamped = *applicationId == 0;
    return ours;
}

// Runs SQLite's integrity check, which reads every page and so also finds a
// file cut short.
Attempt IntegrityCheck(sqlite3* db, const fs::path& file)
{
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    std::vector<std::string> problems;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            problems.emplace_back(text ? text : "");
        }
    }
    sqlite3_finalize(check);
    Attempt result;
    if (rc != SQLITE_DONE) {
        result = Classify(rc, db, "the integrity check", file);
    } else if (problems.size() != 1 || problems.front() != "ok") {
        result = Damaged(
            fmt::format("fails its integrity check ({0})", problems.empty() ? "no result" : problems.front()));
    } else {
        result.outcome = Outcome::Ok;
    }
    return result;
}

// Opens an existing file read-only, recognises it and checks it. Read-only,
// because a writer would replay, checkpoint or delete a leftover log of a
// damaged or foreign file, and such a file is to be moved aside as it was
// found. A hot rollback journal stops a reader: then the file is recognised
// as it stands on disk (journal and locks ignored), and the writer that
// opens it next rolls the journal back and checks it.
Attempt CheckSound(const fs::path& file, std::string_view vfs)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, VfsName(vfs));
    if (rc != SQLITE_OK) {
        Attempt result = Classify(rc, db, "opening", file);
        sqlite3_close_v2(db);
        return result;
    }
    Attempt result = Identify(db, file);
    sqlite3_close_v2(db);
    db = nullptr;
    if (result.outcome == Outcome::Failed && (result.code & 0xff) == SQLITE_READONLY &&
        Exists(WithSuffix(file, "-journal"))) {
        const std::string uri = UriPath(file) + "?immutable=1";
        rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, VfsName(vfs));
        result = rc == SQLITE_OK ? Identify(db, file) : Classify(rc, db, "opening", file);
        sqlite3_close_v2(db);
        if (result.outcome == Outcome::Ok) {
            result.journalToRecover = true;
        }
        return result;
    }
    if (result.outcome != Outcome::Ok) {
        return result;
    }
    rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, VfsName(vfs));
    Attempt check = rc == SQLITE_OK ? IntegrityCheck(db, file) : Classify(rc, db, "opening", file);
    sqlite3_close_v2(db);
    check.unstamped = result.unstamped;
    return check;
}

Attempt TryOpen(const fs::path& file, std::string_view vfs)
{
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (fs::is_directory(status)) {
        return Damaged("is a directory");
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return Damaged("is not a regular file");
    }
    const bool existed = fs::exists(status);
    if (existed && access(file.c_str(), R_OK | W_OK) != 0) {
        return Failed(fmt::format("cannot be opened for reading and writing ({0}); it was left where it is: "
                                  "check its permissions and those of {1}",
                                  std::strerror(errno), Folder(file)));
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
    bool unstamped = !existed;
    bool journalToRecover = false;
    if (existed) {
        Attempt check = CheckSound(file, vfs);
        if (check.outcome != Outcome::Ok) {
            return check;
        }
        unstamped = check.unstamped;
        journalToRecover = check.journalToRecover;
    }

    auto database = std::make_unique<SqliteStore::Database>();
    const int flags = SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(file.c_str(), &database->connection, flags, VfsName(vfs));
    if (rc != SQLITE_OK) {
        if (!existed || !database->connection) {
            Attempt failed = Classify(rc, database->connection, "creating it", file);
            if (failed.outcome != Outcome::Failed || failed.reason.find("disk") == std::string::npos) {
                failed = Failed(fmt::format("cannot be created ({0})", database->connection
                                                                         ? sqlite3_errmsg(database->connection)
                                                                         : sqlite3_errstr(rc)));
            }
            return failed;
        }
        return Classify(rc, database->connection, "opening", file);
    }
    sqlite3* db = database->connection;
    if (journalToRecover) {
        // The first read through this writer rolls the journal back.
        Attempt check = IntegrityCheck(db, file);
        if (check.outcome != Outcome::Ok) {
            return check;
        }
    }

    // Full sync in write-ahead-log mode: each commit is on disk when it returns.
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return Classify(rc, db, "setting the journal mode", file);
    }
    if (unstamped) {
        const std::string create =
            fmt::format("BEGIN; CREATE TABLE IF NOT EXISTS {0}; PRAGMA application_id={1}; PRAGMA user_version={2}; "
                        "COMMIT",
                        kTableSql.substr(std::string_view("CREATE TABLE ").size()), kApplicationId, kUserVersion);
        rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            Attempt failed = Classify(rc, db, "creating the table", file);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return failed;
        }
    }
    rc = sqlite3_prepare_v3(db, kWrite, -1, SQLITE_PREPARE_PERSISTENT, &database->write, nullptr);
    if (rc != SQLITE_OK) {
        return Classify(rc, db, "preparing the write", file);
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
        return Classify(rc, db, "reading the keys", file);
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

bool SqliteStore::DeleteKey(std::string_view key)
{
    if (!values_.DeleteKey(key)) {
        return false;
    }
    // Rare (automation, tools): a statement of its own for each call.
    sqlite3_stmt* remove = nullptr;
    int rc = sqlite3_prepare_v2(database_->connection, "DELETE FROM kv WHERE key = ?1", -1, &remove, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(remove, 1, TextOf(key), static_cast<int>(key.size()), SQLITE_STATIC);
        rc = sqlite3_step(remove);
    }
    sqlite3_finalize(remove);
    if (rc != SQLITE_DONE) {
        log::Error("store: could not delete \"{0}\" from {1}: {2}", key, file_.string(),
                   sqlite3_errmsg(database_->connection));
    }
    return true;
}

SqliteOpenResult OpenSqliteStore(const std::filesystem::path& file, std::string_view vfs)
{
    SqliteOpenResult result;
    Attempt attempt = TryOpen(file, vfs);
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
        result.notice = attempt.foreign
                            ? fmt::format("The file {0} was not a save of this game; it was kept as {1} and a new "
                                          "save was started.",
                                          file.string(), movedTo->string())
                            : fmt::format("The saved progress could not be read and a new save was started. The old "
                                          "file was kept as {0}.",
                                          movedTo->string());
        attempt = TryOpen(file, vfs);
    }
    if (attempt.outcome != Outcome::Ok) {
        result.error = fmt::format("the save file {0} {1}", file.string(), attempt.reason);
        log::Error("store: {0}", result.error);
        return result;
    }
    result.store = std::make_unique<SqliteStore>(file, std::move(attempt.database), std::move(attempt.values));
    return result;
}

} // namespace engine
