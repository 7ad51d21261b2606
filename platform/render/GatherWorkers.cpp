/*
 * Shares one job at a time between the calling thread and its workers. Run publishes the job under
 * the mutex and raises round_, which wakes every Loop; the caller and the workers then draw part
 * numbers from next_ in TakeParts. The last worker to finish signals done_, and only then does Run
 * return.
 */
#include "platform/render/GatherWorkers.h"

#include <algorithm>

namespace engine::render {

GatherWorkers::GatherWorkers(int threads)
{
    for (int part = 1; part < std::max(threads, 1); ++part) {
        workers_.emplace_back([this] { Loop(); });
    }
}

GatherWorkers::~GatherWorkers()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
}

// Neighbouring ranges share a bound, so they cover the count without gaps: 10 items in 4 parts
// start at 0, 2, 5 and 7.
void GatherWorkers::Range(size_t count, int part, int parts, size_t& first, size_t& last)
{
    const auto p = static_cast<size_t>(part), n = static_cast<size_t>(parts);
    first = count * p / n;
    last = count * (p + 1) / n;
}

int GatherWorkers::Parts(size_t count, size_t perPart) const
{
    const size_t parts = count / std::max<size_t>(perPart, 1);
    return static_cast<int>(std::clamp<size_t>(parts, 1, static_cast<size_t>(MaxParts())));
}

void GatherWorkers::Run(size_t count, size_t perPart, const std::function<void(int, size_t, size_t)>& job)
{
    const int parts = Parts(count, perPart);
    if (parts == 1) {
        job(0, 0, count);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        count_ = count;
        parts_ = parts;
        running_ = Threads() - 1;
        next_.store(0, std::memory_order_relaxed);
        ++round_;
    }
    wake_.notify_all();
    TakeParts();
    std::unique_lock lock(mutex_);
    // Waits for every worker, even one that found no part left, because job_ points at the
    // caller's function and the next round resets next_.
    done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
}

void GatherWorkers::TakeParts()
{
    for (int part = next_.fetch_add(1, std::memory_order_relaxed); part < parts_; part = next_.fetch_add(1, std::memory_order_relaxed)) {
        size_t first = 0, last = 0;
        Range(count_, part, parts_, first, last);
        (*job_)(part, first, last);
    }
}

void GatherWorkers::Loop()
{
    uint64_t seen = 0;
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || round_ != seen; });
        if (stop_) {
            return;
        }
        seen = round_;
        lock.unlock();
        TakeParts();
        lock.lock();
        if (--running_ == 0) {
            done_.notify_one();
        }
    }
}

} // namespace engine::render
