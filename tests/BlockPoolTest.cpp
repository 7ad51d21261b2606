// The block pool: blocks of one size side by side on whole cache lines,
// reused last-freed-first, never handed to two holders at once.
#include "platform/memory/BlockPool.h"
#include "platform/scene/Component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using engine::memory::BlockPool;

namespace {

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

struct SizeCase {
    size_t size;
    size_t blockBytes; // what a block of that size takes in its chunk
};

class BlockPoolSizes : public ::testing::TestWithParam<SizeCase> {};

} // namespace

TEST_P(BlockPoolSizes, BlocksOfOneSizeLieSideBySideOnWholeLines)
{
    const SizeCase c = GetParam();
    BlockPool pool;
    void* a = pool.Allocate(c.size);
    void* b = pool.Allocate(c.size);
    // Another size asked for in between (the next component of a figure)
    // goes elsewhere, so the third block of this size follows the second.
    const size_t otherSize = c.blockBytes == 64 ? 128 : 64;
    void* other = pool.Allocate(otherSize);
    void* d = pool.Allocate(c.size);
    for (void* p : {a, b, d, other}) {
        EXPECT_EQ(Address(p) % BlockPool::kLine, 0u);
    }
    EXPECT_EQ(Address(b) - Address(a), c.blockBytes);
    EXPECT_EQ(Address(d) - Address(b), c.blockBytes);
    // Every byte asked for is the holder's: writing them all leaves the
    // neighbours alone.
    std::memset(a, 0x11, c.size);
    std::memset(b, 0x22, c.size);
    if (c.size > 0) {
        EXPECT_EQ(*static_cast<unsigned char*>(b), 0x22);
        EXPECT_EQ(static_cast<unsigned char*>(a)[c.size - 1], 0x11);
    }
    EXPECT_EQ(pool.BlocksInUse(), 4u);
    for (void* p : {a, b, d}) {
        pool.Release(p, c.size);
    }
    pool.Release(other, otherSize);
    EXPECT_EQ(pool.BlocksInUse(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockPoolSizes,
                         ::testing::Values(SizeCase{0, 64}, SizeCase{1, 64}, SizeCase{63, 64}, SizeCase{64, 64},
                                           SizeCase{65, 128}, SizeCase{440, 448}, SizeCase{1024, 1024}));

TEST(BlockPool, AFreedBlockIsTheNextOfItsSizeAndOfNoOther)
{
    BlockPool pool;
    void* first = pool.Allocate(300);
    void* second = pool.Allocate(300);
    pool.Release(first, 300);
    pool.Release(second, 300);
    void* small = pool.Allocate(100);
    EXPECT_NE(small, first);
    EXPECT_NE(small, second);
    EXPECT_EQ(pool.Allocate(300), second); // last freed first
    EXPECT_EQ(pool.Allocate(300), first);
    // Any size that rounds to the same lines shares the blocks.
    pool.Release(first, 300);
    EXPECT_EQ(pool.Allocate(257), first);
}

TEST(BlockPool, ChunksFillToTheirEndAndNeverOverlap)
{
    BlockPool pool;
    // 448-byte blocks do not divide a chunk: the last whole one ends inside it.
    const size_t perChunk = BlockPool::kChunkBytes / 448;
    std::vector<std::pair<uintptr_t, uintptr_t>> spans;
    std::vector<void*> blocks;
    for (size_t i = 0; i < 2 * perChunk + 1; ++i) {
        void* p = pool.Allocate(448);
        blocks.push_back(p);
        spans.emplace_back(Address(p), Address(p) + 448);
    }
    EXPECT_EQ(pool.Chunks(), 3u);
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
        ASSERT_LE(spans[i - 1].second, spans[i].first) << "blocks " << i - 1 << " and " << i << " overlap";
    }
    for (void* p : blocks) {
        std::memset(p, 0x5a, 448); // the sanitizer checks each lies in its chunk
        pool.Release(p, 448);
    }
}

TEST(BlockPool, LargeBlocksAndAnUnpooledPoolUseTheHeap)
{
    BlockPool pooled;
    void* big = pooled.Allocate(BlockPool::kLargestBlock + 1);
    EXPECT_EQ(Address(big) % BlockPool::kLine, 0u);
    EXPECT_EQ(pooled.BlocksInUse(), 0u);
    EXPECT_EQ(pooled.Chunks(), 0u);
    std::memset(big, 1, BlockPool::kLargestBlock + 1);
    pooled.Release(big, BlockPool::kLargestBlock + 1);

    BlockPool heap(false);
    std::vector<void*> blocks;
    for (size_t size : {size_t{0}, size_t{8}, size_t{64}, size_t{700}}) {
        void* p = heap.Allocate(size);
        EXPECT_EQ(Address(p) % BlockPool::kLine, 0u);
        std::memset(p, 2, size);
        heap.Release(p, size);
    }
    EXPECT_EQ(heap.Chunks(), 0u);
    pooled.Release(nullptr, 64); // ignored
}

TEST(BlockPool, ThreadsNeverShareABlock)
{
    BlockPool pool;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<int> broken(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &broken, t] {
            std::vector<std::pair<unsigned char*, size_t>> held;
            for (int i = 0; i < kRounds; ++i) {
                const size_t size = 16 + static_cast<size_t>((i * 7 + t * 13) % 9) * 100;
                auto* p = static_cast<unsigned char*>(pool.Allocate(size));
                std::memset(p, t + 1, size);
                held.emplace_back(p, size);
                if (i % 3 == 2) { // give some back while others take theirs
                    auto [q, n] = held[held.size() / 2];
                    held.erase(held.begin() + static_cast<std::ptrdiff_t>(held.size() / 2));
                    broken[static_cast<size_t>(t)] += std::count(q, q + n, t + 1) != static_cast<std::ptrdiff_t>(n);
                    pool.Release(q, n);
                }
            }
            for (auto [q, n] : held) {
                broken[static_cast<size_t>(t)] += std::count(q, q + n, t + 1) != static_cast<std::ptrdiff_t>(n);
                pool.Release(q, n);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(broken[static_cast<size_t>(t)], 0) << "thread " << t << " found its block written by another";
    }
    EXPECT_EQ(pool.BlocksInUse(), 0u);
}

namespace {

struct alignas(256) WideComponent : engine::Component {
    unsigned char bytes[300] = {};
};

} // namespace

TEST(BlockPool, AlignmentsAboveALineAreKept)
{
    BlockPool pool;
    void* block = pool.Allocate(100, 256);
    EXPECT_EQ(Address(block) % 256, 0u);
    EXPECT_EQ(pool.BlocksInUse(), 0u); // from the heap, not a chunk
    pool.Release(block, 100, 256);
    // A component type aligned wider than a line gets its alignment too, and
    // is freed through its base.
    std::vector<std::unique_ptr<engine::Component>> made;
    for (int i = 0; i < 3; ++i) {
        auto wide = std::make_unique<WideComponent>();
        EXPECT_EQ(Address(wide.get()) % alignof(WideComponent), 0u);
        std::memset(wide->bytes, 7, sizeof(wide->bytes));
        made.push_back(std::move(wide));
    }
}
