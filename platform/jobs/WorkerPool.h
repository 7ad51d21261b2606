#pragma once

// A small pool of worker threads for loops whose results must not depend on
// how many threads ran them. It knows nothing of the game; a service that
// wants threads owns a pool (the physics world does) and hands it the thread
// count its settings name.
//
// Two ways to run work:
// - For: a loop over [0, count) cut into chunks of `grain` items. The cut
//   depends on count and grain only, never on the thread count, so a caller
//   that writes each chunk's output to a place of its own (indexed by the
//   chunk) and merges the chunks in order gets the same result from 1 thread
//   as from 16.
// - Together: the same function on every thread at once (index 0 is the
//   caller), for stages that need to wait for each other between steps
//   (WorkerBarrier); each thread takes its own share of work that does not
//   depend on the order it is done in.
// The calling thread always takes part. A pool of one thread runs everything
// on the caller, in chunk order, without any worker. Neither call may be made
// from inside work the pool runs.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace engine {

/// Threads that meet at a point: none goes on until `count` threads have
/// arrived. Spins briefly, then yields, so waits of a few microseconds stay
/// cheap and a crowded machine is not kept busy.
class WorkerBarrier {
public:
    explicit WorkerBarrier(unsigned count) : count_(count) {}
    void Arrive();

private:
    const unsigned count_;
    std::atomic<unsigned> arrived_{0};
    std::atomic<unsigned> round_{0};
};

class WorkerPool {
public:
    /// (chunk index, first item, one past the last item)
    using ChunkBody = std::function<void(size_t chunk, size_t begin, size_t end)>;
    /// (thread index, thread count)
    using ThreadBody = std::function<void(unsigned thread, unsigned threads)>;

    /// `threads` counts the caller; 0 means MachineThreads().
    explicit WorkerPool(unsigned threads = 1);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// The threads that run work, the caller included (at least 1).
    unsigned Threads() const { return threads_; }
    /// Stops the workers and starts `threads` (0: MachineThreads()), at
    /// most kMostThreads.
    void SetThreads(unsigned threads);

    /// The hardware's threads, at least 1 and at most kMostThreads.
    static unsigned MachineThreads();
    static constexpr unsigned kMostThreads = 64;

    /// How many chunks For cuts `count` items into.
    static size_t ChunkCount(size_t count, size_t grain);

    /// Runs `body` on every chunk of [0, count); returns when all are done.
    void For(size_t count, size_t grain, const ChunkBody& body);
    /// Runs `body` on every thread; returns when all have returned.
    void Together(const ThreadBody& body);

private:
    struct Shared;
    void Start();
    void Stop();
    void Run(const std::function<void(unsigned)>& work);

    unsigned threads_ = 1;
    std::unique_ptr<Shared> shared_;
};

} // namespace engine
