#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Component;

/// The components one of the frame's walks calls (the ticks, the physics
/// steps), in creation order, and whether each one is due beside them.
///
/// A crowd of thousands of figures does not fit the processor's cache: a walk
/// that asked each component whether it is due would fetch the memory of every
/// component on every frame, those with nothing to do too. Here the answer
/// sits in a packed array of bytes that the scene keeps up to date as
/// components go live, run first, fall asleep, wake and are removed, so a walk
/// touches only the components it calls. Entries are found again by their
/// creation sequence (sorted, searched by halves), never through the component.
/// Removed entries stay as gaps, skipped by the walk, until they are many.
class WalkList {
public:
    size_t Size() const { return items_.size(); }
    bool Due(size_t i) const { return states_[i] == kDue; }
    Component* At(size_t i) const { return items_[i]; }

    /// Appends a component that is not due yet; `sequence` is larger than every one before.
    void Add(Component* component, uint64_t sequence)
    {
        items_.push_back(component);
        sequences_.push_back(sequence);
        states_.push_back(kIdle);
    }

    /// Marks the entry of `sequence` due or not (nothing when it is not listed).
    void SetDue(uint64_t sequence, bool due)
    {
        if (const size_t i = Find(sequence); i != kNone && states_[i] != kRemoved) {
            states_[i] = due ? kDue : kIdle;
        }
    }

    /// Leaves a gap where the entry of `sequence` was.
    void Remove(uint64_t sequence)
    {
        if (const size_t i = Find(sequence); i != kNone && states_[i] != kRemoved) {
            states_[i] = kRemoved;
            items_[i] = nullptr;
            ++removed_;
        }
    }

    /// Closes the gaps once they are a quarter of the list. Never during a walk.
    void Compact()
    {
        if (removed_ < kLeastGaps || removed_ * 4 < items_.size()) {
            return;
        }
        size_t kept = 0;
        for (size_t i = 0; i < items_.size(); ++i) {
            if (states_[i] != kRemoved) {
                items_[kept] = items_[i];
                sequences_[kept] = sequences_[i];
                states_[kept] = states_[i];
                ++kept;
            }
        }
        items_.resize(kept);
        sequences_.resize(kept);
        states_.resize(kept);
        removed_ = 0;
    }

    /// How many gaps the list holds now.
    size_t Gaps() const { return removed_; }

private:
    static constexpr uint8_t kIdle = 0;
    static constexpr uint8_t kDue = 1;
    static constexpr uint8_t kRemoved = 2;
    static constexpr size_t kNone = ~size_t{0};
    /// Fewer gaps than this are never worth a pass over the list.
    static constexpr size_t kLeastGaps = 64;

    size_t Find(uint64_t sequence) const
    {
        // Most changes concern what was made last: look at the end first.
        if (!sequences_.empty() && sequences_.back() == sequence) {
            return sequences_.size() - 1;
        }
        auto it = std::lower_bound(sequences_.begin(), sequences_.end(), sequence);
        return it != sequences_.end() && *it == sequence ? static_cast<size_t>(it - sequences_.begin()) : kNone;
    }

    std::vector<Component*> items_;
    std::vector<uint64_t> sequences_;
    std::vector<uint8_t> states_;
    size_t removed_ = 0;
};

} // namespace engine
