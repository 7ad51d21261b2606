#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

/// What a key holds.
using StoreValue = std::variant<int, std::string>;

/// One value of a journal row: an integer, a number or a text.
using JournalValue = std::variant<std::int64_t, double, std::string>;
/// One row of a journal: named values in the order they were given. Kept as
/// a flat JSON object, so names should be unique within a row (on reading, a
/// repeated name keeps its last value).
using JournalRow = std::vector<std::pair<std::string, JournalValue>>;

/// Whether `name` can name a journal: 1 to 32 characters of `a`-`z`, `0`-`9`
/// and `_`, starting with a letter; not `kv` and not starting with `sqlite`.
bool IsJournalName(std::string_view name);

/// The persistent key-value store of the game: signed 32-bit integers and
/// strings under string keys.
///
/// Keys are compared exactly (case-sensitive, byte for byte) and may be any
/// text, the empty one included. A key holds one type at a time: writing an
/// integer over a string key (or the reverse) replaces it with the new type,
/// and reading a key as the other type gives that type's missing value and
/// changes nothing. A key goes only through DeleteKey. Reports no failures to its
/// caller. Use it from one thread (the game thread).
///
/// Beside the keys the store keeps journals: named, append-only lists of
/// rows (see JournalRow), oldest first, each held to the last rows its writer
/// asks to keep. A row cannot be changed or removed one by one; the oldest
/// go as newer ones arrive beyond the cap. An invalid journal name (see
/// IsJournalName) is an error line and nothing is kept.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    /// The integer under `key`; 0 when missing or holding a string.
    virtual int GetInt(std::string_view key) const = 0;
    /// Creates or overwrites `key` with an integer.
    virtual void SetInt(std::string_view key, int value) = 0;
    /// The string under `key`; empty when missing or holding an integer.
    virtual std::string GetString(std::string_view key) const = 0;
    /// Creates or overwrites `key` with a string.
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    /// Whether `key` exists, whatever it holds (an integer 0 counts).
    virtual bool HasKey(std::string_view key) const = 0;
    /// Every key with its value, in key order (byte order).
    virtual std::vector<std::pair<std::string, StoreValue>> Entries() const = 0;
    /// Removes `key`; false when there was no such key.
    virtual bool DeleteKey(std::string_view key) = 0;

    /// Adds `row` at the end of `journal` (made on first use) and drops its
    /// oldest rows beyond the last `keep` (a `keep` of 0 counts as 1).
    virtual void AppendRow(std::string_view journal, const JournalRow& row, size_t keep) = 0;
    /// The rows of `journal`, oldest first; none when it was never written.
    virtual std::vector<JournalRow> Rows(std::string_view journal) const = 0;
    /// The name of every journal that holds rows, in name order (byte order).
    virtual std::vector<std::string> Journals() const = 0;
};

/// A store in memory only, for tests; also the read copy of SqliteStore.
class MemoryStore final : public KeyValueStore {
public:
    int GetInt(std::string_view key) const override;
    void SetInt(std::string_view key, int value) override;
    std::string GetString(std::string_view key) const override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) const override;
    std::vector<std::pair<std::string, StoreValue>> Entries() const override;
    void AppendRow(std::string_view journal, const JournalRow& row, size_t keep) override;
    std::vector<JournalRow> Rows(std::string_view journal) const override;
    std::vector<std::string> Journals() const override;
    bool DeleteKey(std::string_view key) override;

    /// The number of keys.
    size_t Size() const { return values_.size(); }

private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_map<std::string, StoreValue, KeyHash, std::equal_to<>> values_;
    std::unordered_map<std::string, std::deque<JournalRow>, KeyHash, std::equal_to<>> journals_;
};

/// A store kept in an SQLite file (write-ahead log, full sync): every write
/// is committed to disk before the call returns, so it survives a crash or
/// kill of the process right after. Reads come from a copy in memory loaded
/// at open. A write that the disk refuses is logged as an error and still
/// kept in memory for the rest of the run. Open one with OpenSqliteStore.
///
/// Each journal is a table of its own name, `NAME(seq INTEGER PRIMARY KEY,
/// row TEXT NOT NULL CHECK(json_valid(row)))`, a row per JSON object. An
/// append and the trim of the rows beyond the cap are one transaction: after
/// a crash the journal holds either the rows before or the rows after. A
/// number that is not finite is written as JSON null and read back as a
/// missing value.
class SqliteStore final : public KeyValueStore {
public:
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int GetInt(std::string_view key) const override { return values_.GetInt(key); }
    void SetInt(std::string_view key, int value) override;
    std::string GetString(std::string_view key) const override { return values_.GetString(key); }
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) const override { return values_.HasKey(key); }
    std::vector<std::pair<std::string, StoreValue>> Entries() const override { return values_.Entries(); }
    void AppendRow(std::string_view journal, const JournalRow& row, size_t keep) override;
    std::vector<JournalRow> Rows(std::string_view journal) const override { return values_.Rows(journal); }
    std::vector<std::string> Journals() const override { return values_.Journals(); }
    /// Removes the key from the file too (committed before it returns, like a write).
    bool DeleteKey(std::string_view key) override;

    /// The save file.
    const std::filesystem::path& File() const { return file_; }

    struct Database; ///< The SQLite connection and statements; defined in the .cpp.

    /// Only for OpenSqliteStore.
    SqliteStore(std::filesystem::path file, std::unique_ptr<Database> database, MemoryStore values);

private:
    std::filesystem::path file_;
    std::unique_ptr<Database> database_;
    MemoryStore values_;
};

/// What OpenSqliteStore gives.
struct SqliteOpenResult {
    /// The open store; null only when even a fresh file could not be made
    /// (then `error` says why).
    std::unique_ptr<SqliteStore> store;
    /// Set when the old save file was damaged and moved aside: a sentence for
    /// the player that says where it was kept. The store is then fresh.
    std::optional<std::string> notice;
    /// Why `store` is null; empty otherwise.
    std::string error;
};

/// Opens the save file `file`, creating it when missing; its directory must
/// exist (see EnsureDataDir). `vfs` names a registered SQLite file-system
/// layer to use instead of the default one (tests). The tables of the
/// `journals` named are made with the file, and added to a save that lacks
/// them (a journal not named here gets its table on its first append).
///
/// A file is first recognised as a save of this store, before anything is
/// written to it: its `application_id` is kApplicationId (written when it is
/// created) with the key table and nothing but journal tables beside it, or
/// 0 with exactly the key table (files from before the id; they get it now).
/// A save whose `user_version` is newer than kUserVersion is left alone and
/// reported in `error`; an older one is brought up to it (layout 1 had no
/// journals).
///
/// A file that is empty, is not a database, is not a save file of this store
/// or fails SQLite's integrity check, and a directory or other non-file in
/// its place, is renamed aside untouched to a new name beside it
/// (`NAME.damaged-YYYYMMDD-HHMMSS`, with `-2`, `-3`... when taken), together
/// with its `-wal`, `-shm` and `-journal` companions. Nothing is deleted. An
/// error line says where it went, `notice` is set, and a fresh store starts.
/// A leftover rollback journal beside a sound save is rolled back (or, when
/// it is not a journal, dropped) by SQLite as it opens the file.
/// A file that cannot be opened (permissions), is busy, or sits on a full or
/// failing disk is left alone and reported in `error` instead.
[[nodiscard]] SqliteOpenResult OpenSqliteStore(const std::filesystem::path& file, std::string_view vfs = {},
                                               const std::vector<std::string>& journals = {});

/// What a save file made by this store holds in SQLite's `application_id`.
inline constexpr int kApplicationId = 0x42566B76; // "BVkv"
/// The layout of the save file written in SQLite's `user_version`: 1 the key
/// table only, 2 with journals.
inline constexpr int kUserVersion = 2;

/// A lock on the data directory held for the life of the object (an
/// exclusive flock on its `lock` file): a second copy of the game on the same
/// directory cannot take it. The system lets go when the process ends in
/// any way, kill -9 included.
class DataDirLock {
public:
    /// Takes the lock on `dir` (which must exist); nullptr and a message for
    /// the user in `error` when another process holds it or the lock file
    /// cannot be made.
    static std::unique_ptr<DataDirLock> Acquire(const std::filesystem::path& dir, std::string& error);
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

private:
    explicit DataDirLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

/// The name of the lock file inside the data directory.
inline constexpr std::string_view kLockFileName = "lock";

/// The name of the save file inside the data directory.
inline constexpr std::string_view kSaveFileName = "save.db";

/// The data directory: `$XDG_DATA_HOME/brackenvale` when that variable holds
/// an absolute path, else `$HOME/.local/share/brackenvale`, else
/// `brackenvale-data` in the working directory.
std::filesystem::path DefaultDataDir();

/// Creates `dir` and its parents when missing. Returns a message for the
/// user when it cannot be created or is not a writable directory; nothing
/// when it is ready.
[[nodiscard]] std::optional<std::string> EnsureDataDir(const std::filesystem::path& dir);

} // namespace engine
