#pragma once

#include "platform/store/Store.h"

#include <climits>
#include <string>
#include <string_view>
#include <vector>

/// A store in front of another that stops writing after a number of writes,
/// as if the game were killed at that point: reads still see what was
/// written before the cut.
class CutStore final : public engine::KeyValueStore {
public:
    explicit CutStore(engine::KeyValueStore& inner) : inner_(inner) {}

    /// Lets `count` more writes through and drops every one after them.
    void CutAfter(int count) { writesLeft_ = count; }
    /// Writes go through again (the next start of the game).
    void Restore() { writesLeft_ = INT_MAX; }

    int GetInt(std::string_view key) const override { return inner_.GetInt(key); }
    void SetInt(std::string_view key, int value) override
    {
        if (Take()) {
            inner_.SetInt(key, value);
        }
    }
    std::string GetString(std::string_view key) const override { return inner_.GetString(key); }
    void SetString(std::string_view key, std::string_view value) override
    {
        if (Take()) {
            inner_.SetString(key, value);
        }
    }
    bool HasKey(std::string_view key) const override { return inner_.HasKey(key); }
    std::vector<std::pair<std::string, engine::StoreValue>> Entries() const override { return inner_.Entries(); }
    void AppendRow(std::string_view journal, const engine::JournalRow& row, size_t keep) override
    {
        if (Take()) {
            inner_.AppendRow(journal, row, keep);
        }
    }
    std::vector<engine::JournalRow> Rows(std::string_view journal) const override { return inner_.Rows(journal); }
    std::vector<std::string> Journals() const override { return inner_.Journals(); }
    bool DeleteKey(std::string_view key) override { return Take() && inner_.DeleteKey(key); }

private:
    bool Take()
    {
        if (writesLeft_ <= 0) {
            return false;
        }
        --writesLeft_;
        return true;
    }

    engine::KeyValueStore& inner_;
    int writesLeft_ = INT_MAX;
};
