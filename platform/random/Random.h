#pragma once

#include <cstdint>

namespace engine {

/// A seeded stream of random numbers that gives the same sequence for the
/// same seed on every platform and compiler.
///
/// The generator is PCG32 (XSH-RR, 64-bit state, 32-bit output; M. E. O'Neill,
/// 2014) written out here, and the mapping of its raw outputs to ranges is
/// written out too, so no result depends on the standard library's
/// distributions. The game uses one stream, seeded once (`--seed`).
class Random {
public:
    /// The PCG stream (increment selector) used unless another is given.
    static constexpr uint64_t kDefaultStream = 54;

    /// Float ranges draw one of kFloatSteps + 1 evenly spaced points, so
    /// both bounds can come up.
    static constexpr uint32_t kFloatSteps = 1u << 24;

    /// A stream started from `seed`.
    explicit Random(uint64_t seed = 0, uint64_t stream = kDefaultStream) { Seed(seed, stream); }

    /// Restarts the stream: after Seed(s) the sequence is the one of Random(s).
    void Seed(uint64_t seed, uint64_t stream = kDefaultStream);

    /// The next raw 32-bit output of the generator.
    uint32_t Next();

    /// A uniform integer in [0, bound), without modulo bias; 0 when bound is 0.
    uint32_t Below(uint32_t bound);

    /// A uniform integer from a up to but excluding b; a when b <= a.
    int Range(int a, int b);

    /// A uniform float between a and b with both bounds included; a when the
    /// two are equal. The order of the bounds does not matter.
    float Range(float a, float b);

    /// A uniform float in [0, 1], both bounds included.
    float Value();

    /// The value Range(a, b) gives for a draw of `step` in [0, kFloatSteps]:
    /// exactly a at step 0, exactly b at kFloatSteps, and never outside the
    /// bounds. Public so that the ends of the mapping can be checked directly.
    static float RangeAtStep(float a, float b, uint32_t step);

private:
    uint64_t state_ = 0;
    uint64_t increment_ = 0;
};

} // namespace engine
