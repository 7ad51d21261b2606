#pragma once

#include "platform/store/Store.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// The formats --history prints: "table" (for reading), "csv" and "json"
/// (for a spreadsheet or a script).
inline constexpr std::string_view kHistoryFormats[] = {"table", "csv", "json"};

/// Prints the battles kept in the save of `dataDir` (empty: the default data
/// directory), oldest first, in `format`, to `out`. Never makes a save: with
/// none there is nothing to print. Returns the exit code: 0, or 2 with a
/// message on `err` when the data directory is locked by a running game or
/// the save cannot be opened.
int PrintHistory(const std::filesystem::path& dataDir, std::string_view format, std::ostream& out, std::ostream& err);

/// The columns of the rows: the history's own first, then every other name
/// in the order the rows first use it.
std::vector<std::string> HistoryColumns(const std::vector<engine::JournalRow>& rows);
/// One line of names, then a line per row; fields with a comma, a double
/// quote, a line break or a space at either end are quoted, quotes doubled.
std::string HistoryCsv(const std::vector<engine::JournalRow>& rows);
/// A JSON array of the rows as objects.
std::string HistoryJson(const std::vector<engine::JournalRow>& rows);
/// Aligned columns of the main numbers, times as minutes and seconds.
std::string HistoryTable(const std::vector<engine::JournalRow>& rows);

} // namespace app
