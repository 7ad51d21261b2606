// The worker pool: every item of a loop once, chunks cut the same way for any
// thread count, every thread in Together once, and threads that meet at a
// barrier see what the others wrote before it.
#include "platform/jobs/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

using namespace engine;

namespace {

struct LoopCase {
    const char* name;
    size_t count;
    size_t grain;
};

class WorkerPoolFor : public ::testing::TestWithParam<std::tuple<LoopCase, unsigned>> {};

} // namespace

TEST_P(WorkerPoolFor, EveryItemOnceInChunksThatDoNotDependOnTheThreads)
{
    const auto& [loop, threads] = GetParam();
    WorkerPool pool(threads);
    ASSERT_EQ(pool.Threads(), threads);
    std::vector<std::atomic<int>> seen(loop.count);
    const size_t chunks = WorkerPool::ChunkCount(loop.count, loop.grain);
    std::vector<std::pair<size_t, size_t>> ranges(chunks, {0, 0});
    std::vector<std::atomic<int>> chunkRuns(chunks);
    pool.For(loop.count, loop.grain, [&](size_t chunk, size_t begin, size_t end) {
        ASSERT_LT(chunk, chunks);
        ++chunkRuns[chunk];
        ranges[chunk] = {begin, end};
        for (size_t i = begin; i < end; ++i) {
            ++seen[i];
        }
    });
    for (size_t i = 0; i < loop.count; ++i) {
        EXPECT_EQ(seen[i].load(), 1) << "item " << i;
    }
    const size_t grain = loop.grain == 0 ? 1 : loop.grain;
    for (size_t c = 0; c < chunks; ++c) {
        EXPECT_EQ(chunkRuns[c].load(), 1) << "chunk " << c;
        EXPECT_EQ(ranges[c].first, c * grain) << "chunk " << c;
        EXPECT_EQ(ranges[c].second, std::min(loop.count, (c + 1) * grain)) << "chunk " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, WorkerPoolFor,
                         ::testing::Combine(::testing::Values(LoopCase{"Empty", 0, 8}, LoopCase{"LessThanAChunk", 5, 8},
                                                              LoopCase{"WholeChunks", 64, 8}, LoopCase{"LastChunkShort", 1001, 64},
                                                              LoopCase{"GrainZeroMeansOne", 37, 0},
                                                              LoopCase{"ManySmallChunks", 5000, 3}),
                                            ::testing::Values(1u, 2u, 3u, 8u)),
                         [](const ::testing::TestParamInfo<std::tuple<LoopCase, unsigned>>& param) {
                             return std::string(std::get<0>(param.param).name) + "_" + std::to_string(std::get<1>(param.param)) +
                                    "Threads";
                         });

class WorkerPoolTogether : public ::testing::TestWithParam<unsigned> {};

TEST_P(WorkerPoolTogether, EveryThreadOnceAndABarrierShowsWhatOthersWrote)
{
    const unsigned threads = GetParam();
    WorkerPool pool(threads);
    std::vector<int> phase(threads, -1);
    std::vector<int> wrong(threads, 0);
    std::vector<std::atomic<int>> runs(threads);
    WorkerBarrier barrier(threads);
    constexpr int kPhases = 200;
    pool.Together([&](unsigned thread, unsigned count) {
        ASSERT_EQ(count, threads);
        ++runs[thread];
        for (int p = 0; p < kPhases; ++p) {
            phase[thread] = p;
            barrier.Arrive();
            for (unsigned other = 0; other < count; ++other) {
                wrong[thread] += phase[other] == p ? 0 : 1;
            }
            barrier.Arrive();
        }
    });
    for (unsigned t = 0; t < threads; ++t) {
        EXPECT_EQ(runs[t].load(), 1) << "thread " << t;
        EXPECT_EQ(wrong[t], 0) << "thread " << t << " saw another thread's phase out of step";
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, WorkerPoolTogether, ::testing::Values(1u, 2u, 4u, 7u));

TEST(WorkerPool, CountChangesTakeEffectAndZeroMeansTheMachine)
{
    WorkerPool pool(1);
    EXPECT_EQ(pool.Threads(), 1u);
    pool.SetThreads(0);
    EXPECT_EQ(pool.Threads(), WorkerPool::MachineThreads());
    pool.SetThreads(3);
    EXPECT_EQ(pool.Threads(), 3u);
    pool.SetThreads(WorkerPool::kMostThreads + 10);
    EXPECT_EQ(pool.Threads(), WorkerPool::kMostThreads);
    // After every change the pool still runs each thread once.
    pool.SetThreads(4);
    std::mutex mutex;
    std::vector<unsigned> seen;
    pool.Together([&](unsigned thread, unsigned) {
        std::lock_guard lock(mutex);
        seen.push_back(thread);
    });
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<unsigned>{0, 1, 2, 3}));
    // Runs one after another reuse the same workers.
    std::atomic<size_t> total{0};
    for (int run = 0; run < 100; ++run) {
        pool.For(100, 7, [&](size_t, size_t begin, size_t end) { total += end - begin; });
    }
    EXPECT_EQ(total.load(), 10000u);
}
