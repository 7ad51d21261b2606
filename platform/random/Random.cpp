#include "platform/random/Random.h"

#include <algorithm>

namespace engine {

void Random::Seed(uint64_t seed, uint64_t stream)
{
    // The seeding sequence of the reference implementation, so that its
    // published outputs can be used to check this one.
    state_ = 0;
    increment_ = (stream << 1u) | 1u;
    Next();
    state_ += seed;
    Next();
}

uint32_t Random::Next()
{
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ull + increment_;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rotation) | (xorshifted << ((0u - rotation) & 31u));
}

uint32_t Random::Below(uint32_t bound)
{
    if (bound == 0) {
        return 0;
    }
    // Rejecting the lowest (2^32 mod bound) outputs leaves a multiple of
    // bound values, so every remainder is equally likely.
    const uint32_t threshold = (0u - bound) % bound;
    for (;;) {
        const uint32_t r = Next();
        if (r >= threshold) {
            return r % bound;
        }
    }
}

int Random::Range(int a, int b)
{
    if (b <= a) {
        return a;
    }
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
    return static_cast<int>(static_cast<int64_t>(a) + Below(span));
}

float Random::Range(float a, float b)
{
    return RangeAtStep(a, b, Below(kFloatSteps + 1));
}

float Random::Value()
{
    return RangeAtStep(0.0f, 1.0f, Below(kFloatSteps + 1));
}

float Random::RangeAtStep(float a, float b, uint32_t step)
{
    if (step == 0) {
        return a;
    }
    if (step >= kFloatSteps) {
        return b;
    }
    // step / 2^24 is exact in a float; the clamp guards the last rounding of
    // the product and sum.
    const float t = static_cast<float>(step) / static_cast<float>(kFloatSteps);
    const float value = a + (b - a) * t;
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

} // namespace engine
