#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

/// One list of the find indexes: items (components of a type, objects of a
/// tag) in creation order, each beside its creation sequence.
///
/// Items leave by their sequence, found by halves among the entries, so that
/// taking one out never reads the others: a removal at the end of a frame
/// would otherwise fetch every component of a type as common as a shape.
/// A removed item leaves a gap that searches skip; the gaps are closed once
/// they are a quarter of the list.
template <class T>
class SequenceIndex {
public:
    /// Adds `item`; `sequence` tells its place (mostly the end).
    void Insert(T* item, uint64_t sequence)
    {
        if (entries_.empty() || entries_.back().sequence < sequence) {
            entries_.push_back({sequence, item});
            return;
        }
        auto it = Lower(sequence);
        if (it != entries_.end() && it->sequence == sequence && it->item == nullptr) {
            // Back where it left a gap.
            it->item = item;
            --gaps_;
            return;
        }
        entries_.insert(it, Entry{sequence, item});
    }

    /// Takes out the item of `sequence` (nothing when it is not listed).
    void Remove(uint64_t sequence)
    {
        auto it = Lower(sequence);
        if (it == entries_.end() || it->sequence != sequence || it->item == nullptr) {
            return;
        }
        it->item = nullptr;
        ++gaps_;
        if (gaps_ >= kLeastGaps && gaps_ * 4 >= entries_.size()) {
            std::erase_if(entries_, [](const Entry& e) { return e.item == nullptr; });
            gaps_ = 0;
        }
    }

    /// The first item `keep` accepts; the items before it are dropped, each
    /// told by `drop`.
    template <class Keep, class Drop>
    T* First(Keep keep, Drop drop)
    {
        size_t stale = 0;
        size_t gaps = 0;
        for (; stale < entries_.size(); ++stale) {
            T* item = entries_[stale].item;
            if (item == nullptr) {
                ++gaps;
            } else if (keep(item)) {
                break;
            } else {
                drop(item);
            }
        }
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(stale));
        gaps_ -= gaps;
        return entries_.empty() ? nullptr : entries_.front().item;
    }

    /// Every item `keep` accepts, in order, into `out`; the others are dropped,
    /// each told by `drop`.
    template <class Keep, class Drop>
    void All(std::vector<T*>& out, Keep keep, Drop drop)
    {
        std::erase_if(entries_, [&](const Entry& e) {
            if (e.item == nullptr) {
                return true;
            }
            if (keep(e.item)) {
                out.push_back(e.item);
                return false;
            }
            drop(e.item);
            return true;
        });
        gaps_ = 0;
    }

    /// Entries held, gaps included.
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        uint64_t sequence = 0;
        /// nullptr: a gap.
        T* item = nullptr;
    };
    /// Fewer gaps than this are never worth a pass over the list.
    static constexpr size_t kLeastGaps = 64;

    typename std::vector<Entry>::iterator Lower(uint64_t sequence)
    {
        return std::lower_bound(entries_.begin(), entries_.end(), sequence,
                                [](const Entry& e, uint64_t s) { return e.sequence < s; });
    }

    std::vector<Entry> entries_;
    size_t gaps_ = 0;
};

} // namespace engine
