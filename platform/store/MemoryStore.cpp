/*
 * Keeps keys and journals in memory. SqliteStore uses it as the copy it fills on opening and
 * updates before each write to the file, so the rules here on types, names and trimming shape what
 * the saved store shows too. Lookups do not fail: a missing key or journal reads as zero or empty.
 */
#include "platform/store/Store.h"

#include <algorithm>

#include "platform/log/Log.h"

namespace engine {

int MemoryStore::GetInt(std::string_view key) const
{
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return 0;
    }
    // No conversion: a key that holds a text reads as 0, just like a missing one.
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : 0;
}

void MemoryStore::SetInt(std::string_view key, int value)
{
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
        // Replaces the type along with the value, so a text key becomes an integer key.
        it->second = value;
    }
}

std::string MemoryStore::GetString(std::string_view key) const
{
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return {};
    }
    const std::string* value = std::get_if<std::string>(&it->second);
    return value ? *value : std::string();
}

void MemoryStore::SetString(std::string_view key, std::string_view value)
{
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::string(value));
    } else {
        it->second = std::string(value);
    }
}

bool MemoryStore::HasKey(std::string_view key) const
{
    return values_.find(key) != values_.end();
}

std::vector<std::pair<std::string, StoreValue>> MemoryStore::Entries() const
{
    std::vector<std::pair<std::string, StoreValue>> entries(values_.begin(), values_.end());
    // Sorted by key, so the result does not depend on the map's own order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

// SqliteStore puts these names straight into SQL text, so the narrow alphabet matters. "kv" is its
// key table, and SQLite reserves names that start with "sqlite_". "runs_2" passes; "2runs" and
// "Runs" do not.
bool IsJournalName(std::string_view name)
{
    if (name.empty() || name.size() > 32 || name[0] < 'a' || name[0] > 'z' || name == "kv" ||
        name.starts_with("sqlite")) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

void MemoryStore::AppendRow(std::string_view journal, const JournalRow& row, size_t keep)
{
    if (!IsJournalName(journal)) {
        log::Error("store: \"{0}\" cannot name a journal; the row was not kept", journal);
        return;
    }
    auto it = journals_.find(journal);
    if (it == journals_.end()) {
        it = journals_.emplace(std::string(journal), std::deque<JournalRow>()).first;
    }
    std::deque<JournalRow>& rows = it->second;
    rows.push_back(row);
    // A `keep` of 0 acts as 1, so the row just added survives. The loop can drop several rows when
    // `keep` is smaller than before: 5 rows plus a new one with `keep` 3 lose the oldest 3.
    const size_t cap = std::max<size_t>(keep, 1);
    while (rows.size() > cap) {
        rows.pop_front();
    }
}

std::vector<JournalRow> MemoryStore::Rows(std::string_view journal) const
{
    const auto it = journals_.find(journal);
    if (it == journals_.end()) {
        return {};
    }
    return {it->second.begin(), it->second.end()};
}

std::vector<std::string> MemoryStore::Journals() const
{
    std::vector<std::string> names;
    for (const auto& [name, rows] : journals_) {
        if (!rows.empty()) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// SqliteStore relies on the result: on false it leaves the database alone.
bool MemoryStore::DeleteKey(std::string_view key)
{
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return false;
    }
    values_.erase(it);
    return true;
}

} // namespace engine
