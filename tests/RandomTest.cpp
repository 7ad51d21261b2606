/*
 * Checks the random generator from its raw output up to the ranges built on it. Integer ranges
 * leave out the upper bound, float ranges include both bounds, and an integer range without room
 * returns its first argument. Every generator here has a fixed seed, so the statistical checks
 * give the same result on each run.
 */
#include "platform/random/Random.h"

#include <climits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

// Fixed outputs catch a change of algorithm, which comparing two generators of the same kind would
// miss.
TEST(Random, MatchesThePublishedPcg32Outputs)
{
    // The reference implementation's demo: seed 42, stream 54.
    Random random(42, 54);
    const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t value : expected) {
        EXPECT_EQ(random.Next(), value);
    }
}

TEST(Random, SameSeedGivesTheSameSequenceAndSeedRestarts)
{
    Random a(7);
    Random b(7);
    Random other(8);
    std::vector<int> first;
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const int value = a.Range(0, 1000);
        first.push_back(value);
        EXPECT_EQ(value, b.Range(0, 1000));
        differs = differs || other.Range(0, 1000) != value;
        // Float draws are mixed in between the integer ones, so the two generators must stay in
        // step across both kinds of call.
        EXPECT_EQ(a.Range(-1.0f, 1.0f), b.Range(-1.0f, 1.0f));
    }
    EXPECT_TRUE(differs) << "another seed should give another sequence";
    a.Seed(7);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(a.Range(0, 1000), first[static_cast<size_t>(i)]);
        // The result is unused, but the draw must be repeated: it advances the generator, and
        // without it the next integer would not match `first`.
        a.Range(-1.0f, 1.0f);
    }
}

TEST(Random, IntRangeExcludesTheUpperBound)
{
    struct Case {
        int a;
        int b;
    };
    // Includes a range with a single value (3..4) and ranges touching both ends of int.
    const Case cases[] = {{0, 10}, {-5, 5}, {3, 4}, {-100, -97}, {0, 2}, {INT_MIN, INT_MIN + 3}, {INT_MAX - 3, INT_MAX}};
    Random random(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        std::set<int> seen;
        // No range here holds more than 10 values, so 2000 draws make a missed value practically
        // impossible.
        for (int i = 0; i < 2000; ++i) {
            const int value = random.Range(c.a, c.b);
            ASSERT_GE(value, c.a);
            ASSERT_LT(value, c.b);
            seen.insert(value);
        }
        // With the upper bound left out, the number of values is b - a: 10 for -5..5 and 1 for
        // 3..4.
        EXPECT_EQ(seen.size(), static_cast<size_t>(static_cast<int64_t>(c.b) - c.a)) << "every value comes up";
    }
}

TEST(Random, IntRangeWithoutRoomGivesTheLowerBound)
{
    struct Case {
        int a;
        int b;
    };
    // One empty range and three reversed ones. The result is the first argument even when it is
    // the larger: Range(7, 2) gives 7.
    const Case cases[] = {{5, 5}, {7, 2}, {0, -1}, {INT_MAX, INT_MIN}};
    Random random(1);
    for (const Case& c : cases) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(random.Range(c.a, c.b), c.a) << c.a << ".." << c.b;
        }
    }
}

TEST(Random, FullIntRangeStaysInside)
{
    Random random(3);
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 1000; ++i) {
        // The width is 2^32 - 1, which does not fit in an int, so computing it in int would
        // overflow.
        const int value = random.Range(INT_MIN, INT_MAX);
        ASSERT_LT(value, INT_MAX);
        negative = negative || value < 0;
        positive = positive || value > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(Random, FloatRangeIncludesBothBounds)
{
    struct Case {
        float a;
        float b;
    };
    // Unlike integer ranges, a reversed float range is usable: 10 to -10 runs downwards. Equal
    // bounds give that one value.
    const Case cases[] = {{0.0f, 1.0f}, {-3.5f, 2.25f}, {0.1f, 0.7f}, {10.0f, -10.0f}, {5.0f, 5.0f}, {-1e6f, 1e6f}};
    Random random(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        EXPECT_EQ(Random::RangeAtStep(c.a, c.b, 0), c.a);
        // The last step must give the bound exactly; interpolation can round to a neighbouring
        // float, and for some bounds to one outside the range.
        EXPECT_EQ(Random::RangeAtStep(c.a, c.b, Random::kFloatSteps), c.b);
        const float low = std::min(c.a, c.b);
        const float high = std::max(c.a, c.b);
        for (uint32_t step : {1u, Random::kFloatSteps / 2, Random::kFloatSteps - 1}) {
            const float value = Random::RangeAtStep(c.a, c.b, step);
            EXPECT_GE(value, low);
            EXPECT_LE(value, high);
        }
        float previous = Random::RangeAtStep(c.a, c.b, 0);
        // Samples about 64 points instead of every step. The stride would be zero, and the loop
        // endless, if kFloatSteps were below 64.
        for (uint32_t step = 1; step <= Random::kFloatSteps; step += Random::kFloatSteps / 64) {
            const float value = Random::RangeAtStep(c.a, c.b, step);
            EXPECT_TRUE(c.a <= c.b ? value >= previous : value <= previous) << "monotonic at step " << step;
            previous = value;
        }
        for (int i = 0; i < 1000; ++i) {
            const float value = random.Range(c.a, c.b);
            ASSERT_GE(value, low);
            ASSERT_LE(value, high);
        }
    }
}

TEST(Random, ValueSpansZeroToOne)
{
    Random random(11);
    // The extremes start at the opposite ends, so the first draws replace them.
    float low = 1.0f;
    float high = 0.0f;
    double sum = 0.0;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
        const float value = random.Value();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        low = std::min(low, value);
        high = std::max(high, value);
        sum += value;
    }
    // About 20 of the 20000 draws should fall below 0.001 and as many above 0.999. The mean's
    // standard error is about 0.002, so the 0.01 allowed below is roughly five times that.
    EXPECT_LT(low, 0.001f);
    EXPECT_GT(high, 0.999f);
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
}

TEST(Random, BelowIsUnbiasedForAnAwkwardBound)
{
    // 2^32 mod 3 * 2^30 is 2^30: plain modulo would count the lowest 2^30
    // values twice and put 5/8 of the draws into the lower half.
    Random random(5);
    // 3221225472, which fits in 32 unsigned bits but not in a signed int, hence the unsigned
    // literal.
    constexpr uint32_t kBound = 3u << 30;
    int lower = 0;
    constexpr int kDraws = 30000;
    for (int i = 0; i < kDraws; ++i) {
        const uint32_t value = random.Below(kBound);
        ASSERT_LT(value, kBound);
        lower += value < kBound / 2 ? 1 : 0;
    }
    // The biased version would give about 0.625, far outside the 0.02 allowed.
    EXPECT_NEAR(static_cast<double>(lower) / kDraws, 0.5, 0.02);
    // A bound of zero leaves no valid value and must return 0, not divide by zero.
    EXPECT_EQ(random.Below(0), 0u);
    EXPECT_EQ(random.Below(1), 0u);
}

} // namespace
} // namespace engine
