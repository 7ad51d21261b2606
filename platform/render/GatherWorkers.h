#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// A few threads kept from frame to frame for the renderer's gather. Run
/// splits the items 0..count into ranges in order, a few per thread (the
/// threads take the next range left as they finish one, so a thread whose
/// ranges cost more, figures in view, does not hold the others up) but none
/// smaller than a given share (a small job stays on the calling thread), and
/// returns once every range is done. Which thread does a range never changes
/// what it computes: each range writes only its own part of the results, so
/// the gather's output does not depend on the number of threads.

namespace engine::render {

class GatherWorkers {
public:
    /// `threads` counts the calling thread too; at least 1 (no worker).
    explicit GatherWorkers(int threads);
    ~GatherWorkers();
    GatherWorkers(const GatherWorkers&) = delete;
    GatherWorkers& operator=(const GatherWorkers&) = delete;

    int Threads() const { return static_cast<int>(workers_.size()) + 1; }
    /// Range `part` of `parts` over `count` items: [first, last).
    static void Range(size_t count, int part, int parts, size_t& first, size_t& last);
    /// The most ranges Run makes of any count.
    int MaxParts() const { return Threads() == 1 ? 1 : Threads() * kPartsPerThread; }
    /// The number of ranges Run makes of `count` items, at least `perPart` each.
    int Parts(size_t count, size_t perPart) const;
    /// Calls job(part, first, last) for every part 0..Parts(count, perPart)-1.
    void Run(size_t count, size_t perPart, const std::function<void(int, size_t, size_t)>& job);

private:
    static constexpr int kPartsPerThread = 4;

    void Loop();
    /// Runs the ranges left of the current job.
    void TakeParts();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(int, size_t, size_t)>* job_ = nullptr;
    size_t count_ = 0;
    int parts_ = 1;
    std::atomic<int> next_{0}; // the next range to take
    uint64_t round_ = 0;
    int running_ = 0;
    bool stop_ = false;
};

} // namespace engine::render
