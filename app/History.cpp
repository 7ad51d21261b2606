/*
 * Prints the journal of past battles as CSV, JSON or an aligned table. PrintHistory copies the
 * rows out of the save file while holding the directory's lock, closes the file, and passes the
 * rows to one of three formatters that work on the rows alone. CSV and JSON carry whatever fields
 * the rows hold, including ones RunRecord does not know, while the table shows a fixed choice of
 * columns.
 */
#include "app/History.h"

#include "Scripts/RunHistory.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <system_error>

namespace app {

namespace {

namespace fs = std::filesystem;

// Searches from the back, so the last of two fields with the same name wins, as it does in
// HistoryJson, where the later assignment overwrites the earlier. Returns null when the field is
// missing; the pointer is good only as long as the row.
const engine::JournalValue* Find(const engine::JournalRow& row, std::string_view name)
{
    for (auto it = row.rbegin(); it != row.rend(); ++it) {
        if (it->first == name) {
            return &it->second;
        }
    }
    return nullptr;
}

// Integers and reals are tried first; anything else must be a string, or std::get throws. A real
// is written in its shortest exact form, so 0.1 stays 0.1.
std::string ValueText(const engine::JournalValue& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return fmt::format("{}", *real);
    }
    return std::get<std::string>(value);
}

// Quotes a field only if it holds a comma, a quote or a line break, or has a space at either end
// that a reader might trim. Inner quotes are doubled: say "hi" becomes "say ""hi""".
std::string CsvField(const std::string& text)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace

// The fields of a default RunRecord come first, so the usual columns keep their order and the
// header is complete even with no rows. Other names follow in the order they first appear, each
// once.
std::vector<std::string> HistoryColumns(const std::vector<engine::JournalRow>& rows)
{
    std::vector<std::string> columns;
    auto add = [&columns](const std::string& name) {
        if (std::find(columns.begin(), columns.end(), name) == columns.end()) {
            columns.push_back(name);
        }
    };
    for (const auto& field : game::ToRow(game::RunRecord{})) {
        add(field.first);
    }
    for (const engine::JournalRow& row : rows) {
        for (const auto& field : row) {
            add(field.first);
        }
    }
    return columns;
}

std::string HistoryCsv(const std::vector<engine::JournalRow>& rows)
{
    const std::vector<std::string> columns = HistoryColumns(rows);
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
        text += (i > 0 ? "," : "") + CsvField(columns[i]);
    }
    text += "\n";
    for (const engine::JournalRow& row : rows) {
        for (size_t i = 0; i < columns.size(); ++i) {
            const engine::JournalValue* value = Find(row, columns[i]);
            // A row without this field still gets its comma, which keeps later values under their
            // headings.
            text += (i > 0 ? "," : "") + (value != nullptr ? CsvField(ValueText(*value)) : std::string());
        }
        text += "\n";
    }
    return text;
}

std::string HistoryJson(const std::vector<engine::JournalRow>& rows)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const engine::JournalRow& row : rows) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& field : row) {
            const std::string& name = field.first;
            // Visiting the variant keeps numbers as JSON numbers instead of turning them into
            // text.
            std::visit([&object, &name](const auto& v) { object[name] = v; }, field.second);
        }
        list.push_back(std::move(object));
    }
    // Invalid UTF-8 in a kept string is replaced; by default dump would throw and lose the whole
    // output.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string HistoryTable(const std::vector<engine::JournalRow>& rows)
{
    if (rows.empty()) {
        return "No battles kept yet.\n";
    }
    std::vector<std::vector<std::string>> lines = {
        {"#", "ended", "difficulty", "level", "outcome", "time", "kills", "reached", "damage", "coins", "energy",
         "upgrades"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const game::RunRecord run = game::FromRow(rows[i]);
        // Read from the row itself, so it is printed as kept; a row without it gets an empty cell.
        const engine::JournalValue* upgrades = Find(rows[i], "upgrades");
        lines.push_back({std::to_string(i + 1), run.at, run.difficulty, std::to_string(run.level), run.outcome,
                         game::TimeText(run.seconds), std::to_string(run.TotalKills()),
                         std::to_string(run.levelReached), fmt::format("{:.2f}", run.damage), std::to_string(run.coins),
                         std::to_string(run.energy), upgrades != nullptr ? ValueText(*upgrades) : std::string()});
    }
    // The header sets the number of columns, so each line pushed above must have as many cells as
    // it does.
    std::vector<size_t> widths(lines.front().size(), 0);
    for (const auto& line : lines) {
        for (size_t c = 0; c < line.size(); ++c) {
            widths[c] = std::max(widths[c], line[c].size());
        }
    }
    std::string text;
    for (const auto& line : lines) {
        std::string out;
        for (size_t c = 0; c < line.size(); ++c) {
            // Pads to the column's width, with two spaces between columns: "easy" under
            // "difficulty" gets at least 6 spaces of padding.
            out += fmt::format("{0}{1:<{2}}", c > 0 ? "  " : "", line[c], widths[c]);
        }
        // Drops the padding after the last filled cell.
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        text += out + "\n";
    }
    return text;
}

int PrintHistory(const fs::path& dataDir, std::string_view format, std::ostream& out, std::ostream& err)
{
    const fs::path dir = dataDir.empty() ? engine::DefaultDataDir() : dataDir;
    std::vector<engine::JournalRow> rows;
    std::error_code ec;
    // With no save file nothing is locked or opened, and the formatters get an empty list. The
    // link itself is checked, not its target, so a dangling link goes on to the open.
    if (fs::exists(fs::symlink_status(dir / engine::kSaveFileName, ec))) {
        std::string error;
        // Declared before the store, so it is released after the store has closed. A running game
        // holding the directory makes this fail with 2.
        const std::unique_ptr<engine::DataDirLock> lock = engine::DataDirLock::Acquire(dir, error);
        if (lock == nullptr) {
            err << "brackenvale: --history: " << error << "\n";
            return 2;
        }
        engine::SqliteOpenResult opened =
            engine::OpenSqliteStore(dir / engine::kSaveFileName, {}, {std::string(game::kRunsJournal)});
        if (opened.store == nullptr) {
            err << "brackenvale: --history: " << opened.error << "\n";
            return 2;
        }
        if (opened.notice) {
            // Notices go to `err`, so `out` holds nothing but the chosen format.
            err << "brackenvale: --history: " << *opened.notice << "\n";
        }
        rows = opened.store->Rows(game::kRunsJournal);
    }
    if (format == "csv") {
        out << HistoryCsv(rows);
    } else if (format == "json") {
        out << HistoryJson(rows);
    } else {
        // Any other format name gives the table.
        out << HistoryTable(rows);
    }
    return 0;
}

} // namespace app
