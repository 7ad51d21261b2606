#include "platform/store/Store.h"

#include <algorithm>

namespace engine {

int MemoryStore::GetInt(std::string_view key) const
{
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return 0;
    }
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : 0;
}

void MemoryStore::SetInt(std::string_view key, int value)
{
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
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
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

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
