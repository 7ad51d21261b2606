// The worker pool: every item of a loop once, chunks cut the same way for any
// thread count, and runs in quick succession kept apart.
#include "platform/jobs/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
    // After a change, runs one after another, long and short, reuse the same
    // workers; none sees a chunk of another run.
    pool.SetThreads(4);
    std::atomic<size_t> total{0};
    std::atomic<int> wrong{0};
    for (int run = 0; run < 300; ++run) {
        const size_t count = run % 3 == 0 ? 5000 : static_cast<size_t>(run % 17);
        pool.For(count, 7, [&, count](size_t, size_t begin, size_t end) {
            wrong += end > count ? 1 : 0;
            total += end - begin;
        });
    }
    size_t expected = 0;
    for (int run = 0; run < 300; ++run) {
        expected += run % 3 == 0 ? 5000 : static_cast<size_t>(run % 17);
    }
    EXPECT_EQ(total.load(), expected);
    EXPECT_EQ(wrong.load(), 0);
}

class WorkerPoolWaits : public ::testing::TestWithParam<unsigned> {};

TEST_P(WorkerPoolWaits, ChunksThatWaitForEarlierOnesAllEnd)
{
    // Chunk c waits for chunks c - 1 and c - 3 to end (a chain, as the crowd's
    // sweeps run in waves), so chunks run in order where they depend on each
    // other; on any count the loop ends and each chunk sees what those before
    // it wrote.
    WorkerPool pool(GetParam());
    constexpr size_t kChunks = 400;
    std::vector<std::atomic<uint32_t>> ended(kChunks);
    std::vector<uint32_t> value(kChunks, 0u);
    std::atomic<int> early{0};
    for (int run = 0; run < 20; ++run) {
        for (auto& e : ended) {
            e.store(0);
        }
        std::fill(value.begin(), value.end(), 0u);
        pool.For(kChunks, 1, [&](size_t c, size_t, size_t) {
            uint32_t v = 1;
            for (const size_t back : {size_t{1}, size_t{3}}) {
                if (c >= back) {
                    WorkerPool::AwaitCount(ended[c - back], 1);
                    early += value[c - back] == 0u ? 1 : 0;
                    v += value[c - back];
                }
            }
            value[c] = v % 1000003u + 1u; // never 0, which marks a chunk not yet ended
            ended[c].store(1, std::memory_order_release);
        });
        for (size_t c = 0; c < kChunks; ++c) {
            EXPECT_EQ(ended[c].load(), 1u) << "chunk " << c;
        }
    }
    EXPECT_EQ(early.load(), 0) << "a chunk went on before the one it waited for had ended";
    // The same values as one thread in order.
    std::vector<uint32_t> serial(kChunks, 0u);
    for (size_t c = 0; c < kChunks; ++c) {
        uint32_t v = 1;
        v += c >= 1 ? serial[c - 1] : 0u;
        v += c >= 3 ? serial[c - 3] : 0u;
        serial[c] = v % 1000003u + 1u;
    }
    EXPECT_EQ(value, serial);
}

INSTANTIATE_TEST_SUITE_P(Counts, WorkerPoolWaits, ::testing::Values(1u, 2u, 3u, 8u),
                         [](const ::testing::TestParamInfo<unsigned>& param) { return std::to_string(param.param) + "Threads"; });
