/*
 * Turns battles into journal rows and back, and works out best results from those rows. ToRow
 * flattens a record into named values; FromRow looks each one up again through Find and the Read
 * overloads, which leave the default in place when a value is missing or unusable. Bests and
 * BestSeconds pass each row through FromRow, so damaged rows are treated alike in both. Nothing is
 * cached: the bests are computed afresh from the rows given.
 */
#include "Scripts/RunHistory.h"

#include "Scripts/Keys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

namespace game {

namespace {

// The dot keeps the per-kind fields apart from the plain "kills" total, which does not start with
// this prefix.
constexpr std::string_view kKillsPrefix = "kills.";

// Searches from the back, so the last of two fields with the same name wins. The pointer leads
// into the row itself and is good only while the row lives unchanged.
const engine::JournalValue* Find(const engine::JournalRow& row, std::string_view name)
{
    for (auto it = row.rbegin(); it != row.rend(); ++it) {
        if (it->first == name) {
            return &it->second;
        }
    }
    return nullptr;
}

// Out-of-range numbers stop at the limits of int and fractions are cut toward zero, so 2.9 gives
// 2. Text, NaN and infinity give 0.
int IntOf(const engine::JournalValue& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return static_cast<int>(std::clamp<std::int64_t>(*number, INT32_MIN, INT32_MAX));
    }
    // NaN passes through clamp unchanged, and casting it to int is undefined, so non-finite values
    // are turned away first.
    if (const auto* real = std::get_if<double>(&value); real != nullptr && std::isfinite(*real)) {
        return static_cast<int>(std::clamp(*real, double{INT32_MIN}, double{INT32_MAX}));
    }
    return 0;
}

// Text is refused here because IntOf would turn it into 0 and overwrite a default such as
// levelReached's 1.
void Read(const engine::JournalRow& row, std::string_view name, int& out)
{
    if (const engine::JournalValue* value = Find(row, name); value != nullptr && !std::holds_alternative<std::string>(*value)) {
        out = IntOf(*value);
    }
}

void Read(const engine::JournalRow& row, std::string_view name, double& out)
{
    if (const engine::JournalValue* value = Find(row, name)) {
        if (const auto* real = std::get_if<double>(value)) {
            // Integers are accepted too, so a whole number of seconds stored without a fraction
            // still counts.
            out = *real;
        } else if (const auto* number = std::get_if<std::int64_t>(value)) {
            out = static_cast<double>(*number);
        }
    }
}

void Read(const engine::JournalRow& row, std::string_view name, std::string& out)
{
    if (const engine::JournalValue* value = Find(row, name)) {
        if (const auto* text = std::get_if<std::string>(value)) {
            out = *text;
        }
    }
}

// The counterpart of ParseUpgrades: both must use the same "; " separator, and a name must not
// contain it.
std::string UpgradesText(const std::vector<std::pair<std::string, int>>& upgrades)
{
    std::string text;
    for (const auto& [name, count] : upgrades) {
        text += fmt::format("{0}{1} {2}", text.empty() ? "" : "; ", name, count);
    }
    return text;
}

// "Bullets 2; Magnet 1" back into its pairs; a part without a count counts once.
std::vector<std::pair<std::string, int>> ParseUpgrades(std::string_view text)
{
    std::vector<std::pair<std::string, int>> upgrades;
    while (!text.empty()) {
        // For "Bullets 2; Magnet 1" the separator is found at 9: the part is "Bullets 2" and the
        // text goes on from 11 with "Magnet 1".
        const size_t end = text.find("; ");
        std::string_view part = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
        // The last space splits off the count, so a name may hold spaces itself: "Fire Ring 3"
        // gives "Fire Ring" and 3.
        const size_t space = part.rfind(' ');
        int count = 1;
        if (space != std::string_view::npos) {
            count = std::atoi(std::string(part.substr(space + 1)).c_str());
            part = part.substr(0, space);
        }
        if (!part.empty()) {
            upgrades.emplace_back(std::string(part), count);
        }
    }
    return upgrades;
}

} // namespace

int RunRecord::TotalKills() const
{
    int total = 0;
    for (const auto& kind : kills) {
        total += kind.second;
    }
    return total;
}

engine::JournalRow ToRow(const RunRecord& record)
{
    // The casts to int64_t choose the integer form of the journal value. Seconds are kept to a
    // tenth and damage to a thousandth, so 0.12345 is stored as 0.123.
    engine::JournalRow row = {
        {"at", record.at},
        {"difficulty", record.difficulty},
        {"level", std::int64_t{record.level}},
        {"outcome", record.outcome},
        {"seconds", std::round(record.seconds * 10.0) / 10.0},
        {"levelReached", std::int64_t{record.levelReached}},
        {"kills", std::int64_t{record.TotalKills()}},
        {"damage", std::round(record.damage * 1000.0) / 1000.0},
        {"coins", std::int64_t{record.coins}},
        {"energy", std::int64_t{record.energy}},
        {"upgrades", UpgradesText(record.upgrades)},
    };
    for (const auto& [kind, count] : record.kills) {
        row.emplace_back(std::string(kKillsPrefix) + kind, std::int64_t{count});
    }
    return row;
}

// The "kills" total is not read back: TotalKills sums the per-kind counts instead.
RunRecord FromRow(const engine::JournalRow& row)
{
    RunRecord record;
    Read(row, "at", record.at);
    Read(row, "difficulty", record.difficulty);
    Read(row, "level", record.level);
    Read(row, "outcome", record.outcome);
    Read(row, "seconds", record.seconds);
    Read(row, "levelReached", record.levelReached);
    Read(row, "damage", record.damage);
    Read(row, "coins", record.coins);
    Read(row, "energy", record.energy);
    std::string upgrades;
    Read(row, "upgrades", upgrades);
    record.upgrades = ParseUpgrades(upgrades);
    for (const auto& [name, value] : row) {
        // A bare "kills." is skipped, as it would make a kind without a name.
        if (name.starts_with(kKillsPrefix) && name.size() > kKillsPrefix.size()) {
            record.kills.emplace_back(name.substr(kKillsPrefix.size()), IntOf(value));
        }
    }
    return record;
}

std::vector<RunBests> Bests(const std::vector<engine::JournalRow>& rows)
{
    std::vector<RunBests> bests;
    // The entries are made before any row is read, so combinations without battles still appear,
    // with zeros.
    for (std::string_view difficulty : keys::DIFFICULTIES) {
        for (int level = 1; level <= 3; ++level) {
            bests.push_back(RunBests{std::string(difficulty), level});
        }
    }
    for (const engine::JournalRow& row : rows) {
        const RunRecord record = FromRow(row);
        for (RunBests& best : bests) {
            if (best.difficulty != record.difficulty || best.level != record.level) {
                continue;
            }
            best.runs += 1;
            // Each best is raised on its own, so the figures of one entry can come from different
            // battles.
            best.bestSeconds = std::max(best.bestSeconds, record.seconds);
            best.mostKills = std::max(best.mostKills, record.TotalKills());
            best.highestLevel = std::max(best.highestLevel, record.levelReached);
        }
    }
    return bests;
}

double BestSeconds(const std::vector<engine::JournalRow>& rows, std::string_view difficulty, int level)
{
    double best = 0.0;
    for (const engine::JournalRow& row : rows) {
        const RunRecord record = FromRow(row);
        if (record.difficulty == difficulty && record.level == level) {
            best = std::max(best, record.seconds);
        }
    }
    return best;
}

std::string TimeText(double seconds)
{
    const auto whole = static_cast<long long>(std::isfinite(seconds) && seconds > 0.0 ? std::floor(seconds) : 0.0);
    return fmt::format("{0}:{1:02}", whole / 60, whole % 60);
}

} // namespace game
