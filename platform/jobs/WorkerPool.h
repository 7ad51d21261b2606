#pragma once

// A small pool of worker threads for loops whose results must not depend on
// how many threads ran them. It knows nothing of the game; a service that
// wants threads owns a pool (the physics world does) and hands it the thread
// count its settings name.
//
// For runs a loop over [0, count) cut into chunks of `grain` items. The cut
// depends on count and grain only, never on the thread count, so a caller
// that writes each chunk's output to a place of its own (indexed by the
// chunk) and merges the chunks in order gets the same result from 1 thread as
// from 16. Which thread runs which chunk is not fixed, but chunks are taken
// in index order: a chunk may wait for chunks before it to end (AwaitCount),
// never for one after it; the first chunk not yet ended is then always being
// run, so such a loop ends on any number of threads. The calling thread takes part, and
// workers that wake after every chunk was taken stay out, so a short loop does
// not wait for every worker. A pool of one thread runs everything on the
// caller, in chunk order. For may not be called from inside work the pool
// runs.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

class WorkerPool {
public:
    /// (chunk index, first item, one past the last item)
    using ChunkBody = std::function<void(size_t chunk, size_t begin, size_t end)>;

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

    /// Waits until `done` holds at least `count`: how a chunk waits for an
    /// earlier one, which stores its progress with release order.
    static void AwaitCount(const std::atomic<uint32_t>& done, uint32_t count);

private:
    struct Shared;
    void Start();
    void Stop();

    unsigned threads_ = 1;
    std::unique_ptr<Shared> shared_;
};

} // namespace engine
