#pragma once

// One power cut under the save file, shared by the store tests and the long
// power-cut program in bench/: a store on a FaultVfs takes random writes over
// a few sessions until the power goes at a random operation; then the disk is
// put back as a cut leaves it, and the file is opened as the game would.

#include "platform/store/FaultVfs.h"
#include "platform/store/Store.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace engine::testing_support {

struct PowerCutOutcome {
    /// Empty when every write reported done was found and the file was sound.
    std::string problem;
    /// Writes, syncs and truncates the workload makes without a cut.
    uint64_t operations = 0;
    /// The operation the power went at.
    uint64_t cutAt = 0;
    /// Store writes that returned before the cut.
    int committed = 0;
};

namespace power_cut_detail {

using Value = std::variant<int, std::string>;

/// The journal the workload appends to now and then, and how many rows it keeps.
inline constexpr std::string_view kJournal = "log";
inline constexpr size_t kJournalKept = 4;

struct Written {
    std::map<std::string, Value> committed;
    std::optional<std::pair<std::string, Value>> inFlight;
    /// The journal's numbers as they stand after the last append that returned.
    std::vector<int64_t> journal;
    std::optional<int64_t> journalInFlight;
    int count = 0;
};

// The journal after appending `number` to `rows`, trimmed as the store trims it.
inline std::vector<int64_t> Appended(std::vector<int64_t> rows, int64_t number)
{
    rows.push_back(number);
    if (rows.size() > kJournalKept) {
        rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(kJournalKept));
    }
    return rows;
}

// An append to the journal: false when the power went during it.
inline bool AppendOne(KeyValueStore& store, FaultVfs& vfs, int64_t number, Written& written)
{
    store.AppendRow(kJournal, {{"n", number}, {"pad", std::string(static_cast<size_t>(number % 3000), 'r')}},
                    kJournalKept);
    if (vfs.PowerIsOff()) {
        written.journalInFlight = number;
        return false;
    }
    written.journal = Appended(written.journal, number);
    ++written.count;
    return true;
}

// Sessions of random writes, each ending with a close (a checkpoint), until
// the power goes or the workload is done. The same seed gives the same work.
inline void Work(const std::filesystem::path& file, FaultVfs& vfs, uint32_t seed, Written& written)
{
    std::mt19937 random(seed);
    const int sessions = std::uniform_int_distribution(1, 3)(random);
    for (int session = 0; session < sessions && !vfs.PowerIsOff(); ++session) {
        SqliteOpenResult opened = OpenSqliteStore(file, vfs.Name());
        if (!opened.store) {
            return;
        }
        const int writes = std::uniform_int_distribution(1, 60)(random);
        for (int i = 0; i < writes; ++i) {
            if (random() % 8 == 0) {
                if (!AppendOne(*opened.store, vfs, static_cast<int64_t>(random() % 100000), written)) {
                    return;
                }
                continue;
            }
            const std::string key = fmt::format("k{0}", std::uniform_int_distribution(0, 24)(random));
            Value value;
            if (random() % 4 == 0) {
                // Now and then a long text, spilling over several pages.
                value = std::string(std::uniform_int_distribution(1, 9000)(random), static_cast<char>('a' + i % 26));
            } else {
                value = static_cast<int>(random());
            }
            if (const int* number = std::get_if<int>(&value)) {
                opened.store->SetInt(key, *number);
            } else {
                opened.store->SetString(key, std::get<std::string>(value));
            }
            if (vfs.PowerIsOff()) {
                written.inFlight.emplace(key, value);
                return;
            }
            written.committed[key] = value;
            ++written.count;
        }
    }
}

inline bool Holds(const KeyValueStore& store, const std::string& key, const Value& value)
{
    if (const int* number = std::get_if<int>(&value)) {
        return store.HasKey(key) && store.GetInt(key) == *number && store.GetString(key).empty();
    }
    return store.HasKey(key) && store.GetString(key) == std::get<std::string>(value);
}

inline std::vector<int64_t> JournalNumbers(const KeyValueStore& store)
{
    std::vector<int64_t> numbers;
    for (const JournalRow& row : store.Rows(kJournal)) {
        const auto* number = row.empty() ? nullptr : std::get_if<int64_t>(&row.front().second);
        numbers.push_back(number != nullptr ? *number : -1);
    }
    return numbers;
}

inline std::string Describe(const Value& value)
{
    if (const int* number = std::get_if<int>(&value)) {
        return std::to_string(*number);
    }
    return fmt::format("a text of {0} bytes", std::get<std::string>(value).size());
}

} // namespace power_cut_detail

/// Runs one trial in the empty directory `dir` (left with its files).
inline PowerCutOutcome RunPowerCutTrial(const std::filesystem::path& dir, uint32_t seed)
{
    using namespace power_cut_detail;
    PowerCutOutcome outcome;
    const std::filesystem::path file = dir / kSaveFileName;
    {
        // A sound save to start from, with a value that must survive anything.
        SqliteOpenResult opened = OpenSqliteStore(file);
        if (!opened.store) {
            outcome.problem = "the first save could not be made: " + opened.error;
            return outcome;
        }
        opened.store->SetInt("base", 1);
    }
    const std::filesystem::path dry = dir / "dry";
    std::filesystem::create_directory(dry);
    std::filesystem::copy_file(file, dry / kSaveFileName);
    {
        FaultVfs vfs(fmt::format("power-cut-dry-{0}", seed));
        Written ignored;
        Work(dry / kSaveFileName, vfs, seed, ignored);
        outcome.operations = vfs.Operations();
    }

    std::mt19937 random(seed ^ 0x9e3779b9u);
    outcome.cutAt = std::uniform_int_distribution<uint64_t>(1, std::max<uint64_t>(outcome.operations, 1))(random);
    Written written;
    written.committed["base"] = 1;
    {
        FaultVfs vfs(fmt::format("power-cut-{0}", seed));
        vfs.CutPowerAt(outcome.cutAt, static_cast<uint32_t>(random()));
        Work(file, vfs, seed, written);
        vfs.RestoreAfterCut();
    }
    outcome.committed = written.count;

    SqliteOpenResult reopened = OpenSqliteStore(file);
    if (!reopened.store) {
        outcome.problem = "the save would not open after the cut: " + reopened.error;
        return outcome;
    }
    if (reopened.notice) {
        outcome.problem = "the save was moved aside after the cut: " + *reopened.notice;
        return outcome;
    }
    for (const auto& [key, value] : written.committed) {
        if (Holds(*reopened.store, key, value)) {
            continue;
        }
        if (written.inFlight && written.inFlight->first == key && Holds(*reopened.store, key, written.inFlight->second)) {
            continue; // the write under way at the cut may have landed
        }
        outcome.problem = fmt::format("\"{0}\" lost its committed value {1} (cut at operation {2} of {3})", key,
                                      Describe(value), outcome.cutAt, outcome.operations);
        return outcome;
    }
    // The journal holds the rows of the last append that returned, or of the
    // one under way at the cut; never a half of either.
    const std::vector<int64_t> journal = JournalNumbers(*reopened.store);
    const bool asCommitted = journal == written.journal;
    const bool withInFlight =
        written.journalInFlight && journal == Appended(written.journal, *written.journalInFlight);
    if (!asCommitted && !withInFlight) {
        outcome.problem = fmt::format("the journal holds {0} rows that are not the {1} committed ones (cut at "
                                      "operation {2} of {3})",
                                      journal.size(), written.journal.size(), outcome.cutAt, outcome.operations);
    }
    return outcome;
}

} // namespace engine::testing_support
