#pragma once

#include "platform/store/Store.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

/// The journal of the store that keeps one row per battle played.
inline constexpr std::string_view kRunsJournal = "runs";
/// How many battles the journal keeps: the oldest go first.
inline constexpr size_t kRunsKept = 1000;

/// One battle as the history keeps it.
struct RunRecord {
    /// When it ended, local time, "YYYY-MM-DD HH:MM:SS".
    std::string at;
    std::string difficulty;
    /// The level played, 1 to 3.
    int level = 0;
    /// "won", "lost" (ended on the game-over screen) or "quit" (left from the pause).
    std::string outcome;
    /// Battle time survived, seconds of game time.
    double seconds = 0.0;
    /// The in-battle level reached.
    int levelReached = 1;
    /// Health taken off the bar, in full bars.
    double damage = 0.0;
    int coins = 0;
    int energy = 0;
    /// Kills by enemy kind, in the order the kinds were first killed.
    std::vector<std::pair<std::string, int>> kills;
    /// Upgrade picks by item, in the order the items were first picked.
    std::vector<std::pair<std::string, int>> upgrades;

    /// Every kill of every kind.
    int TotalKills() const;
};

/// The record as a journal row: the fields above by name, the total kills as
/// "kills", each kind as "kills.KIND" and the picks as one text in "upgrades"
/// ("Bullets 2; Magnet 1").
engine::JournalRow ToRow(const RunRecord& record);
/// A row read back; missing or mistyped fields keep their defaults.
RunRecord FromRow(const engine::JournalRow& row);

/// The bests of one difficulty and level.
struct RunBests {
    std::string difficulty;
    int level = 0;
    int runs = 0;
    double bestSeconds = 0.0;
    int mostKills = 0;
    int highestLevel = 0;
};

/// The bests of every difficulty ("easy", "middle", "hard") and level (1 to
/// 3), in that order, battles or none. Rows of other difficulties or levels
/// are left out.
std::vector<RunBests> Bests(const std::vector<engine::JournalRow>& rows);

/// The longest time survived on a difficulty and level; 0 without battles.
double BestSeconds(const std::vector<engine::JournalRow>& rows, std::string_view difficulty, int level);

/// A time as minutes and seconds, "4:05"; rounded down to the second.
std::string TimeText(double seconds);

} // namespace game
