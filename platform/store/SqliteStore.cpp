#include "platform/store/Store.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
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
    /// Ok: the file's `user_version` (0 for a file not made yet).
    sqlite3_int64 userVersion = 0;
    /// Ok: the journal tables the file holds.
    std::vector<std::string> journals;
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

// A journal's table, as SQLite keeps its text in sqlite_schema.
std::string JournalSql(std::string_view name)
{
    return fmt::format("CREATE TABLE {0}(seq INTEGER PRIMARY KEY, row TEXT NOT NULL CHECK(json_valid(row)))", name);
}

// What sqlite_schema lists: the key table, journal tables, anything else.
struct Schema {
    bool keyTable = false;
    std::vector<std::string> journals;
    std::vector<std::string> others; // "type name"
};

// Reads the schema of `db`; gives SQLITE_DONE when it was read to the end.
int ReadSchema(sqlite3* db, Schema& schema)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema", -1, &statement, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW) {
            break;
        }
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        const std::string_view typeText = type ? type : "?";
        const std::string_view nameText = name ? name : "?";
        const std::string_view sqlText = sql ? sql : "";
        if (typeText == "table" && nameText == "kv" && sqlText == kTableSql) {
            schema.keyTable = true;
        } else if (typeText == "table" && IsJournalName(nameText) && sqlText == JournalSql(nameText)) {
            schema.journals.emplace_back(nameText);
        } else {
            schema.others.push_back(fmt::format("{0} {1}", typeText, nameText));
        }
    }
    sqlite3_finalize(statement);
    return rc;
}

Attempt Foreign(sqlite3_int64 applicationId, const Schema& schema)
{
    std::string what = schema.keyTable ? std::string("table kv") : std::string();
    for (const std::string& journal : schema.journals) {
        what += (what.empty() ? "table " : ", table ") + journal;
    }
    for (const std::string& object : schema.others) {
        what += (what.empty() ? "" : ", ") + object;
    }
    Attempt foreign = Damaged(fmt::format("is another program's database, not a save file of this game "
                                          "(application id {0:#x}; {1})",
                                          applicationId, what.empty() ? "no tables" : what));
    foreign.foreign = true;
    return foreign;
}

// Whether the database on `db` is a save of this store: its application id
// and its tables, read without writing anything. A save from before the id
// predates journals too, so it holds exactly the key table.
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
    Schema schema;
    rc = ReadSchema(db, schema);
    if (rc != SQLITE_DONE) {
        return Classify(rc, db, "reading the tables", file);
    }
    const bool idOk = *applicationId == kApplicationId || (*applicationId == 0 && schema.journals.empty());
    if (!idOk || !schema.keyTable || !schema.others.empty()) {
        return Foreign(*applicationId, schema);
    }
    if (*userVersion > kUserVersion) {
        return Failed(fmt::format("was written by a newer version of the game (layout {0}, this one knows up to {1}); "
                                  "it was left where it is",
                                  *userVersion, kUserVersion));
    }
    Attempt ours;
    ours.outcome = Outcome::Ok;
    ours.unstamped = *applicationId == 0;
    ours.userVersion = *userVersion;
    ours.journals = std::move(schema.journals);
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
    check.userVersion = result.userVersion;
    check.journals = std::move(result.journals);
    return check;
}

bool IsOk(const Attempt& attempt)
{
    return attempt.outcome == Outcome::Ok;
}

Attempt Fine()
{
    Attempt ok;
    ok.outcome = Outcome::Ok;
    return ok;
}

// The first step of TryOpen: what stands at `file`, before SQLite looks at
// it. Sets `existed` when a file is there.
Attempt CheckPlace(const fs::path& file, bool& existed)
{
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (fs::is_directory(status)) {
        return Damaged("is a directory");
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return Damaged("is not a regular file");
    }
    existed = fs::exists(status);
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
    return Fine();
}

// Opens the connection that reads and writes the store, creating the file
// when it did not exist.
Attempt OpenWriter(const fs::path& file, std::string_view vfs, bool existed, SqliteStore::Database& database)
{
    const int flags = SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE);
    const int rc = sqlite3_open_v2(file.c_str(), &database.connection, flags, VfsName(vfs));
    if (rc == SQLITE_OK) {
        return Fine();
    }
    if (!existed || !database.connection) {
        Attempt failed = Classify(rc, database.connection, "creating it", file);
        if (failed.outcome != Outcome::Failed || failed.reason.find("disk") == std::string::npos) {
            failed = Failed(fmt::format("cannot be created ({0})", database.connection
                                                                     ? sqlite3_errmsg(database.connection)
                                                                     : sqlite3_errstr(rc)));
        }
        return failed;
    }
    return Classify(rc, database.connection, "opening", file);
}

// Whether the file needs its tables or stamps written: a new file, one from
// before the id or of an older layout, one lacking a journal asked for, and
// one whose rolled-back journal may have taken back what was seen on disk.
bool NeedsLayout(const Attempt& found, const std::vector<std::string>& journals)
{
    if (found.unstamped || found.journalToRecover || found.userVersion < kUserVersion) {
        return true;
    }
    return std::any_of(journals.begin(), journals.end(), [&found](const std::string& name) {
        return std::find(found.journals.begin(), found.journals.end(), name) == found.journals.end();
    });
}

// Write-ahead log with full sync, then the tables and stamps in one
// transaction (every statement there is a no-op on a file that has them).
Attempt PrepareLayout(sqlite3* db, const fs::path& file, const Attempt& found, const std::vector<std::string>& journals)
{
    // Full sync in write-ahead-log mode: each commit is on disk when it returns.
    int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return Classify(rc, db, "setting the journal mode", file);
    }
    if (!NeedsLayout(found, journals)) {
        return Fine();
    }
    const std::string_view createPrefix = "CREATE TABLE ";
    std::string create = fmt::format("BEGIN; CREATE TABLE IF NOT EXISTS {0}; ", kTableSql.substr(createPrefix.size()));
    for (const std::string& name : journals) {
        if (!IsJournalName(name)) {
            log::Error("store: \"{0}\" cannot name a journal; no table made for it", name);
            continue;
        }
        create += fmt::format("CREATE TABLE IF NOT EXISTS {0}; ", JournalSql(name).substr(createPrefix.size()));
    }
    create += fmt::format("PRAGMA application_id={0}; PRAGMA user_version={1}; COMMIT", kApplicationId, kUserVersion);
    rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Attempt failed = Classify(rc, db, "creating the table", file);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return failed;
    }
    return Fine();
}

// One key's value as read from the file, into `values`.
void ReadKey(sqlite3_stmt* read, MemoryStore& values)
{
    const auto* keyText = static_cast<const char*>(sqlite3_column_blob(read, 0));
    const std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(read, 0)));
    switch (sqlite3_column_type(read, 1)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 value = sqlite3_column_int64(read, 1);
        if (value < INT_MIN || value > INT_MAX) {
            log::Warn("store: key \"{0}\" holds {1}, beyond a 32-bit integer; ignored", key, value);
            break;
        }
        values.SetInt(key, static_cast<int>(value));
        break;
    }
    case SQLITE_TEXT: {
        const auto* valueText = static_cast<const char*>(sqlite3_column_blob(read, 1));
        values.SetString(key, std::string_view(valueText ? valueText : "",
                                               static_cast<size_t>(sqlite3_column_bytes(read, 1))));
        break;
    }
    default: log::Warn("store: key \"{0}\" holds neither an integer nor a text; ignored", key); break;
    }
}

Attempt ReadKeys(sqlite3* db, const fs::path& file, MemoryStore& values)
{
    sqlite3_stmt* read = nullptr;
    int rc = sqlite3_prepare_v2(db, kReadAll, -1, &read, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(read);
        if (rc == SQLITE_ROW) {
            ReadKey(read, values);
        }
    }
    sqlite3_finalize(read);
    return rc == SQLITE_DONE ? Fine() : Classify(rc, db, "reading the keys", file);
}

using RowJson = nlohmann::ordered_json;

std::string RowText(const JournalRow& row)
{
    RowJson object = RowJson::object();
    for (const auto& field : row) {
        const std::string& name = field.first;
        std::visit([&object, &name](const auto& v) { object[name] = v; }, field.second);
    }
    return object.dump(-1, ' ', false, RowJson::error_handler_t::replace);
}

// A row of a journal as the file holds it; nothing when the text is not a
// JSON object. Values of other kinds than integer, number and text are left out.
std::optional<JournalRow> ParseRow(std::string_view journal, std::string_view text)
{
    const RowJson object = RowJson::parse(text, nullptr, false);
    if (!object.is_object()) {
        log::Warn("store: a row of journal \"{0}\" is not a JSON object; ignored", journal);
        return std::nullopt;
    }
    JournalRow row;
    for (const auto& [name, value] : object.items()) {
        const bool beyondInt64 =
            value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX);
        if (value.is_number_float() || beyondInt64) {
            row.emplace_back(name, value.get<double>());
        } else if (value.is_number_integer()) {
            row.emplace_back(name, value.get<std::int64_t>());
        } else if (value.is_string()) {
            row.emplace_back(name, value.get<std::string>());
        } else if (value.is_boolean()) {
            row.emplace_back(name, std::int64_t{value.get<bool>() ? 1 : 0});
        } else if (!value.is_null()) {
            log::Warn("store: \"{0}\" in a row of journal \"{1}\" is neither a number nor a text; ignored", name,
                      journal);
        }
    }
    return row;
}

Attempt ReadJournal(sqlite3* db, const fs::path& file, const std::string& journal, MemoryStore& values)
{
    const std::string sql = fmt::format("SELECT row FROM {0} ORDER BY seq", journal);
    sqlite3_stmt* read = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &read, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(read);
        if (rc != SQLITE_ROW) {
            break;
        }
        const auto* text = static_cast<const char*>(sqlite3_column_blob(read, 0));
        const std::string_view row(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(read, 0)));
        if (std::optional<JournalRow> parsed = ParseRow(journal, row)) {
            values.AppendRow(journal, *parsed, SIZE_MAX);
        }
    }
    sqlite3_finalize(read);
    return rc == SQLITE_DONE ? Fine() : Classify(rc, db, "reading the journals", file);
}

Attempt ReadJournals(sqlite3* db, const fs::path& file, MemoryStore& values)
{
    Schema schema;
    const int rc = ReadSchema(db, schema);
    if (rc != SQLITE_DONE) {
        return Classify(rc, db, "reading the tables", file);
    }
    for (const std::string& journal : schema.journals) {
        if (Attempt read = ReadJournal(db, file, journal, values); !IsOk(read)) {
            return read;
        }
    }
    return Fine();
}

// Opens the store at `file`: checks what is there, opens a writer, lays the
// tables out and reads everything into memory.
Attempt TryOpen(const fs::path& file, std::string_view vfs, const std::vector<std::string>& journals)
{
    bool existed = false;
    if (Attempt place = CheckPlace(file, existed); !IsOk(place)) {
        return place;
    }
    Attempt found = Fine();
    found.unstamped = true; // a file about to be made
    if (existed) {
        found = CheckSound(file, vfs);
        if (!IsOk(found)) {
            return found;
        }
    }
    auto database = std::make_unique<SqliteStore::Database>();
    if (Attempt opened = OpenWriter(file, vfs, existed, *database); !IsOk(opened)) {
        return opened;
    }
    sqlite3* db = database->connection;
    if (found.journalToRecover) {
        // The first read through this writer rolls the journal back.
        if (Attempt check = IntegrityCheck(db, file); !IsOk(check)) {
            return check;
        }
    }
    if (Attempt laid = PrepareLayout(db, file, found, journals); !IsOk(laid)) {
        return laid;
    }
    const int rc = sqlite3_prepare_v3(db, kWrite, -1, SQLITE_PREPARE_PERSISTENT, &database->write, nullptr);
    if (rc != SQLITE_OK) {
        return Classify(rc, db, "preparing the write", file);
    }
    Attempt attempt;
    if (Attempt read = ReadKeys(db, file, attempt.values); !IsOk(read)) {
        return read;
    }
    if (Attempt read = ReadJournals(db, file, attempt.values); !IsOk(read)) {
        return read;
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

namespace {

// Runs one statement with at most one text and one integer parameter.
int RunStatement(sqlite3* db, const std::string& sql, std::optional<std::string_view> text,
                 std::optional<sqlite3_int64> number)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (rc == SQLITE_OK && text) {
        rc = sqlite3_bind_text(statement, 1, TextOf(*text), static_cast<int>(text->size()), SQLITE_STATIC);
    }
    if (rc == SQLITE_OK && number) {
        rc = sqlite3_bind_int64(statement, text ? 2 : 1, *number);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_ROW ? SQLITE_DONE : rc;
}

// Adds a row and trims the journal to `keep` rows in one transaction.
int AppendAndTrim(sqlite3* db, std::string_view journal, std::string_view text, size_t keep)
{
    const std::string_view createPrefix = "CREATE TABLE ";
    const std::string create = "CREATE TABLE IF NOT EXISTS " + JournalSql(journal).substr(createPrefix.size());
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    rc = RunStatement(db, create, std::nullopt, std::nullopt);
    if (rc == SQLITE_DONE) {
        rc = RunStatement(db, fmt::format("INSERT INTO {0}(row) VALUES(?1)", journal), text, std::nullopt);
    }
    if (rc == SQLITE_DONE) {
        const auto cap = static_cast<sqlite3_int64>(std::min<size_t>(std::max<size_t>(keep, 1), INT64_MAX));
        rc = RunStatement(db, fmt::format("DELETE FROM {0} WHERE seq <= (SELECT max(seq) FROM {0}) - ?1", journal),
                          std::nullopt, cap);
    }
    if (rc == SQLITE_DONE) {
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc;
    }
    return SQLITE_OK;
}

} // namespace

void SqliteStore::AppendRow(std::string_view journal, const JournalRow& row, size_t keep)
{
    if (!IsJournalName(journal)) {
        log::Error("store: \"{0}\" cannot name a journal; the row was not kept", journal);
        return;
    }
    values_.AppendRow(journal, row, keep);
    if (AppendAndTrim(database_->connection, journal, RowText(row), keep) != SQLITE_OK) {
        log::Error("store: could not save a row of journal \"{0}\" to {1}: {2}", journal, file_.string(),
                   sqlite3_errmsg(database_->connection));
    }
}

SqliteOpenResult OpenSqliteStore(const std::filesystem::path& file, std::string_view vfs,
                                 const std::vector<std::string>& journals)
{
    SqliteOpenResult result;
    Attempt attempt = TryOpen(file, vfs, journals);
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
        attempt = TryOpen(file, vfs, journals);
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
