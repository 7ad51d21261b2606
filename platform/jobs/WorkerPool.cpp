#include "platform/jobs/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

namespace {

// A worker looks for the next run this long before it sleeps: the runs of a
// step come in quick succession, and waking a sleeping thread takes far
// longer than most of them.
constexpr auto kSpinFor = std::chrono::microseconds(300);

// Spins until `done` or until kSpinFor has passed; true if `done`.
template <typename Done> bool SpinFor(Done done)
{
    const auto until = std::chrono::steady_clock::now() + kSpinFor;
    for (unsigned i = 1;; ++i) {
        if (done()) {
            return true;
        }
        if ((i & 63u) == 0 && std::chrono::steady_clock::now() > until) {
            return false;
        }
    }
}

} // namespace

// What the workers share with the caller: the work of the current run (null
// once it is over), a generation number that starts a run, and how many
// workers are in it.
struct WorkerPool::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    const std::function<void()>* work = nullptr;
    uint64_t generation = 0;
    std::atomic<uint64_t> published{0}; // generation, read without the lock by spinning workers
    std::atomic<unsigned> busy{0};      // workers in the current run (joined under the lock)
    bool stop = false;
    std::vector<std::thread> workers;
};

WorkerPool::WorkerPool(unsigned threads) : shared_(std::make_unique<Shared>()) { SetThreads(threads); }

WorkerPool::~WorkerPool() { Stop(); }

unsigned WorkerPool::MachineThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads); }

void WorkerPool::SetThreads(unsigned threads)
{
    const unsigned wanted = std::min(threads == 0 ? MachineThreads() : threads, kMostThreads);
    if (wanted == threads_ && shared_->workers.size() + 1 == wanted) {
        return;
    }
    Stop();
    threads_ = wanted;
    Start();
}

void WorkerPool::Start()
{
    Shared& s = *shared_;
    s.stop = false;
    for (unsigned index = 1; index < threads_; ++index) {
        s.workers.emplace_back([&s, seen = s.generation]() mutable {
            for (;;) {
                SpinFor([&] { return s.published.load(std::memory_order_acquire) != seen; });
                const std::function<void()>* work = nullptr;
                {
                    std::unique_lock lock(s.mutex);
                    s.wake.wait(lock, [&] { return s.stop || s.generation != seen; });
                    if (s.stop) {
                        return;
                    }
                    seen = s.generation;
                    // A worker that wakes after the run ended has nothing to do.
                    if (s.work == nullptr) {
                        continue;
                    }
                    work = s.work;
                    s.busy.fetch_add(1, std::memory_order_relaxed);
                }
                (*work)();
                s.busy.fetch_sub(1, std::memory_order_release);
            }
        });
    }
}

void WorkerPool::Stop()
{
    Shared& s = *shared_;
    {
        std::lock_guard lock(s.mutex);
        s.stop = true;
    }
    s.wake.notify_all();
    for (std::thread& t : s.workers) {
        t.join();
    }
    s.workers.clear();
}

void WorkerPool::AwaitCount(const std::atomic<uint32_t>& done, uint32_t count)
{
    // The chunk waited for is running on another thread: spin a little, then
    // give the core away between looks (the machine may have fewer cores
    // than threads).
    for (unsigned i = 0; done.load(std::memory_order_acquire) < count; ++i) {
        if (i >= 64) {
            std::this_thread::yield();
        }
    }
}

size_t WorkerPool::ChunkCount(size_t count, size_t grain)
{
    grain = std::max<size_t>(grain, 1);
    return (count + grain - 1) / grain;
}

void WorkerPool::For(size_t count, size_t grain, const ChunkBody& body)
{
    grain = std::max<size_t>(grain, 1);
    const size_t chunks = ChunkCount(count, grain);
    auto one = [&](size_t chunk) { body(chunk, chunk * grain, std::min(count, (chunk + 1) * grain)); };
    if (threads_ == 1 || chunks <= 1) {
        for (size_t chunk = 0; chunk < chunks; ++chunk) {
            one(chunk);
        }
        return;
    }
    // Every thread that joins takes chunks until none is left; the caller
    // takes part, and the run ends when no worker is still in it.
    std::atomic<size_t> next{0};
    const std::function<void()> work = [&] {
        for (size_t chunk = next.fetch_add(1, std::memory_order_relaxed); chunk < chunks;
             chunk = next.fetch_add(1, std::memory_order_relaxed)) {
            one(chunk);
        }
    };
    Shared& s = *shared_;
    {
        std::lock_guard lock(s.mutex);
        s.work = &work;
        ++s.generation;
        s.published.store(s.generation, std::memory_order_release);
    }
    s.wake.notify_all();
    work();
    // Every chunk is taken; wait for the workers still in the run. Checked
    // under the lock, so that none joins between the check and the end.
    for (;;) {
        if (!SpinFor([&] { return s.busy.load(std::memory_order_acquire) == 0; })) {
            std::this_thread::yield();
        }
        std::lock_guard lock(s.mutex);
        if (s.busy.load(std::memory_order_acquire) == 0) {
            s.work = nullptr;
            return;
        }
    }
}

} // namespace engine
