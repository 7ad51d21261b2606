/*
 * Pins down the engine's rotation and vector helpers by their results: yaw in degrees from +Z
 * towards +X, angles read back from quaternions, look rotations, slerps and stepping towards a
 * point. Two helpers return an AssertionResult, so a failed comparison prints both values instead
 * of a bare false. Tables of cases drive much of it. Results that pass through trigonometry are
 * compared within a tolerance, while ends, targets and the identity that must come back unchanged
 * are compared exactly.
 */
#include "platform/math/Math.h"

#include <cmath>

#include <glm/gtc/epsilon.hpp>
#include <gtest/gtest.h>

namespace engine {
namespace {

// An absolute tolerance. Some angles read back from quaternions get a looser 1e-3 or 2e-3 below,
// as turning radians into degrees multiplies an error by about 57.
constexpr float kTolerance = 1e-4f;

// Measures the length of the difference, so errors on the three axes count together. A NaN
// component makes the comparison false and the check fails.
testing::AssertionResult Near(glm::vec3 actual, glm::vec3 expected, float tolerance = kTolerance)
{
    if (glm::length(actual - expected) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Two quaternions are the same rotation when q == ±p.
testing::AssertionResult SameRotation(glm::quat actual, glm::quat expected)
{
    // The dot product of two unit quaternions is the cosine of half the angle between them, and
    // the inner abs folds q and -q together. The cosine is flat near 1, so a slack of 1e-4
    // corresponds to about 1.6 degrees.
    if (std::abs(std::abs(glm::dot(actual, expected)) - 1.0f) <= kTolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.w << ", " << actual.x << ", " << actual.y << ", " << actual.z
                                       << ") vs (" << expected.w << ", " << expected.x << ", " << expected.y << ", "
                                       << expected.z << ")";
}

TEST(Math, YawOfDirections)
{
    const float s = std::sqrt(0.5f);
    struct Case {
        glm::vec3 direction;
        float yaw;
    };
    // After the axes and diagonals come rows for height, which must not matter, and for lengths
    // other than 1. The x of -1e-7 is about -6e-6 degrees; adding 360 to that rounds to 360 in a
    // float, so the result has to wrap to 0. A direction with no horizontal part gives 0.
    const Case cases[] = {
        {{0, 0, 1}, 0.0f},       {{1, 0, 0}, 90.0f},     {{0, 0, -1}, 180.0f},  {{-1, 0, 0}, 270.0f},
        {{1, 0, 1}, 45.0f},      {{1, 0, -1}, 135.0f},   {{-1, 0, -1}, 225.0f}, {{-1, 0, 1}, 315.0f},
        {{s, 5, s}, 45.0f},      {{0, -3, 2}, 0.0f},     {{3, 0, 0}, 90.0f},    {{0.5f, 0, std::sqrt(3.0f) / 2}, 30.0f},
        {{-1e-7f, 0, 1}, 0.0f},  {{-1, 0, -1e-7f}, 270.0f},
        {{0, 0, 0}, 0.0f},       {{0, 1, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << ", " << c.direction.y << ", " << c.direction.z);
        const float yaw = Yaw(c.direction);
        EXPECT_NEAR(yaw, c.yaw, kTolerance);
        // The tolerance alone would accept -0.00001 for a yaw of 0, so the half-open range is
        // checked on its own.
        EXPECT_GE(yaw, 0.0f);
        EXPECT_LT(yaw, 360.0f);
    }
}

TEST(Math, YawStaysInRangeAllTheWayRound)
{
    // Two full turns each way in steps of a tenth of a degree. The integer counter keeps rounding
    // errors from adding up, and ASSERT stops at the first bad heading instead of reporting
    // thousands.
    for (int tenth = -7200; tenth <= 7200; ++tenth) {
        const float radians = glm::radians(static_cast<float>(tenth) / 10.0f);
        const float yaw = Yaw({std::sin(radians), 0.0f, std::cos(radians)});
        ASSERT_GE(yaw, 0.0f) << tenth;
        ASSERT_LT(yaw, 360.0f) << tenth;
    }
}

TEST(Math, YawRotationTurnsForwardTowardsRight)
{
    struct Case {
        float degrees;
        glm::vec3 forward;
    };
    const Case cases[] = {{0, {0, 0, 1}}, {90, {1, 0, 0}}, {180, {0, 0, -1}}, {270, {-1, 0, 0}}, {-90, {-1, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_TRUE(Near(Forward(YawRotation(c.degrees)), c.forward));
        // Adding 360 before fmod brings both sides into 0 to 360, so -90 and 270 compare equal:
        // (-90 + 360) mod 360 is 270.
        EXPECT_NEAR(std::fmod(YawOf(YawRotation(c.degrees)) + 360.0f, 360.0f), std::fmod(c.degrees + 360.0f, 360.0f),
                    1e-3f);
    }
}

TEST(Math, EulerDegreesReadBackTheRollAndStayInRange)
{
    // The expected triple holds the turns about x, y and z. Rolls outside one turn must come back
    // wrapped: -10 as 350 and 750 as 30.
    const struct {
        glm::quat rotation;
        glm::vec3 degrees;
    } cases[] = {
        {glm::quat(1.0f, 0.0f, 0.0f, 0.0f), {0.0f, 0.0f, 0.0f}},
        {RollRotation(51.4f), {0.0f, 0.0f, 51.4f}},
        {RollRotation(-10.0f), {0.0f, 0.0f, 350.0f}},
        {RollRotation(359.9f), {0.0f, 0.0f, 359.9f}},
        {RollRotation(720.0f + 30.0f), {0.0f, 0.0f, 30.0f}},
        {YawRotation(90.0f) * RollRotation(200.0f), {0.0f, 90.0f, 200.0f}},
        {RollRotation(-1e-5f), {0.0f, 0.0f, 0.0f}}, // rounds up to 360, which is 0
    };
    for (const auto& c : cases) {
        const glm::vec3 d = EulerDegrees(c.rotation);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(d[i], 0.0f);
            EXPECT_LT(d[i], 360.0f);
            EXPECT_NEAR(d[i], c.degrees[i], 2e-3f) << "axis " << i;
        }
    }
}

TEST(Math, LookRotationOfNoDirectionIsIdentity)
{
    const glm::quat identity(1, 0, 0, 0);
    // Each of these is shorter than 1e-5 or about equal to it; the last has a length of about
    // 8.7e-6. The next test expects a length of 2e-5 to be turned normally, so the cut-off lies
    // between.
    for (const glm::vec3 direction : {glm::vec3(0), glm::vec3(1e-5f, 0, 0), glm::vec3(0, 0, -9e-6f),
                                      glm::vec3(5e-6f, 5e-6f, 5e-6f)}) {
        EXPECT_EQ(LookRotation(direction), identity) << direction.x << ", " << direction.y << ", " << direction.z;
    }
}

TEST(Math, LookRotationFacesTheDirectionWithoutRoll)
{
    const glm::vec3 directions[] = {
        {0, 0, 1},   {0, 0, -1},  {1, 0, 0},      {-1, 0, 0},     {3, 0, 4},       {1, 2, 3},
        {-2, -1, 5}, {0, 1, 0},   {0, -1, 0},     {0, 7, 1e-4f},  {2e-5f, 0, 0},   {0.3f, -0.9f, -0.1f},
    };
    for (const glm::vec3 direction : directions) {
        SCOPED_TRACE(testing::Message() << direction.x << ", " << direction.y << ", " << direction.z);
        const glm::quat rotation = LookRotation(direction);
        EXPECT_NEAR(glm::length(rotation), 1.0f, kTolerance);
        EXPECT_TRUE(Near(Forward(rotation), glm::normalize(direction)));
        // Right stays level and up never points down: the frame has no roll.
        EXPECT_NEAR((rotation * kRight).y, 0.0f, kTolerance);
        // Looking straight up or down lays the frame's up axis level, where its y is 0 give or
        // take rounding, hence the slack below zero.
        EXPECT_GE((rotation * kUp).y, -kTolerance);
        // Near the vertical the heading rests on a tiny horizontal part or on none, so yaw is
        // compared only where that part is large enough.
        if (std::abs(direction.x) + std::abs(direction.z) > 0.1f) {
            EXPECT_NEAR(YawOf(rotation), Yaw(direction), 1e-3f);
        }
    }
}

TEST(Math, LookRotationStraightUpOrDownIsAPitchFromForward)
{
    const float quarter = glm::radians(90.0f);
    // A positive turn about the right axis tips forward downwards, so looking up is minus a
    // quarter turn.
    EXPECT_TRUE(SameRotation(LookRotation(kUp), glm::angleAxis(-quarter, kRight)));
    EXPECT_TRUE(SameRotation(LookRotation(-kUp), glm::angleAxis(quarter, kRight)));
    // With another up, a direction along it still gets a valid rotation.
    const glm::quat alongUp = LookRotation({0, 0, 2}, {0, 0, 1});
    EXPECT_TRUE(Near(Forward(alongUp), {0, 0, 1}));
}

TEST(Math, RotationSlerpClampsItsFraction)
{
    const glm::quat a = YawRotation(10.0f);
    const glm::quat b = YawRotation(110.0f);
    struct Case {
        float t;
        float yaw;
    };
    // The ends are 100 degrees apart, so the yaw is 10 + 100t: a fraction of 0.25 gives 35.
    const Case cases[] = {{-1.0f, 10.0f}, {0.0f, 10.0f}, {0.25f, 35.0f}, {0.5f, 60.0f}, {1.0f, 110.0f}, {2.0f, 110.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(YawOf(Slerp(a, b, c.t)), c.yaw, 1e-3f);
    }
    // The yaw check would let a small rounding error through; exact equality requires the end
    // itself.
    EXPECT_EQ(Slerp(a, b, -1.0f), a);
    EXPECT_EQ(Slerp(a, b, 2.0f), b);
}

TEST(Math, RotationSlerpTakesTheShorterWay)
{
    // 350 to 10 degrees is 20 degrees through 0, not 340 the other way; -b is
    // the same rotation as b and must give the same path.
    const glm::quat a = YawRotation(350.0f);
    const glm::quat b = YawRotation(10.0f);
    for (const glm::quat target : {b, -b}) {
        // Halfway is yaw 0, which may come back as slightly above 0 or slightly below 360.
        // Shifting by 180 moves the wrap away, so both land near 180.
        EXPECT_NEAR(std::fmod(YawOf(Slerp(a, target, 0.5f)) + 180.0f, 360.0f), 180.0f, 1e-3f);
        EXPECT_NEAR(YawOf(Slerp(a, target, 0.75f)), 5.0f, 1e-3f);
    }
}

TEST(Math, PositionSlerpTurnsAboutTheOriginAndBlendsLength)
{
    const glm::vec3 a(2, 0, 0);
    const glm::vec3 b(0, 0, 4);
    const float s = std::sqrt(0.5f);
    struct Case {
        float t;
        glm::vec3 expected;
    };
    // Direction and length blend separately. At a third of the way the quarter turn has covered 30
    // degrees and the length has gone from 2 to 2 + 2/3.
    const Case cases[] = {
        {0.0f, a},
        {0.5f, glm::vec3(s, 0, s) * 3.0f},
        {1.0f / 3.0f, glm::vec3(std::cos(glm::radians(30.0f)), 0, std::sin(glm::radians(30.0f))) * (2.0f + 2.0f / 3.0f)},
        {-0.5f, a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_TRUE(Near(SlerpPosition(a, b, c.t), c.expected));
    }
}

TEST(Math, PositionSlerpLandsExactlyOnItsEnds)
{
    const glm::vec3 a(1.1f, 2.3f, -0.7f);
    const glm::vec3 b(-3.3f, 0.4f, 5.9f);
    // An end rebuilt from a turned direction and a blended length could be off by a rounding step,
    // which exact equality would refuse.
    for (const float t : {1.0f, 1.0001f, 2.0f, 100.0f}) {
        EXPECT_EQ(SlerpPosition(a, b, t), b) << t;
    }
    for (const float t : {0.0f, -0.0001f, -3.0f}) {
        EXPECT_EQ(SlerpPosition(a, b, t), a) << t;
    }
}

TEST(Math, PositionSlerpOfDegenerateVectors)
{
    struct Case {
        const char* name;
        glm::vec3 a;
        glm::vec3 b;
        float t;
        glm::vec3 expected;
    };
    // A zero vector has no direction, so the other one's is kept and only the length blends: a
    // quarter of the way from 0 to 4 is 1. Opposite vectors leave the plane of the turn open, so
    // these rows fix which side the path takes.
    const Case cases[] = {
        {"from zero", {0, 0, 0}, {0, 0, 4}, 0.25f, {0, 0, 1}},
        {"to zero", {4, 0, 0}, {0, 0, 0}, 0.25f, {3, 0, 0}},
        {"same direction", {1, 0, 0}, {3, 0, 0}, 0.5f, {2, 0, 0}},
        // Opposite horizontal vectors turn through the horizontal plane.
        {"opposite", {2, 0, 0}, {-2, 0, 0}, 0.5f, {0, 0, -2}},
        {"opposite vertical", {0, 1, 0}, {0, -3, 0}, 0.5f, {0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec3 result = SlerpPosition(c.a, c.b, c.t);
        // Near fails on NaN too; this line tells a division by zero length from a merely wrong
        // direction.
        EXPECT_FALSE(glm::any(glm::isnan(result)));
        EXPECT_TRUE(Near(result, c.expected));
    }
}

TEST(Math, MoveTowardsStopsOnTheTarget)
{
    struct Case {
        glm::vec3 from;
        glm::vec3 to;
        float maxDelta;
        glm::vec3 expected;
    };
    // The distance in the second and third rows is 5, so a step of 10 must not overshoot and a
    // step of 5 must arrive. Equal points have no direction to divide out, and a negative step
    // stays put instead of backing away.
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 3.0f, {3, 0, 0}},
        {{0, 0, 0}, {0, 3, 4}, 10.0f, {0, 3, 4}},
        {{0, 0, 0}, {0, 3, 4}, 5.0f, {0, 3, 4}},
        {{1, 1, 1}, {1, 1, 1}, 1.0f, {1, 1, 1}},
        {{0, 0, 0}, {10, 0, 0}, -2.0f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(MoveTowards(c.from, c.to, c.maxDelta), c.expected));
    }
    EXPECT_EQ(MoveTowards({0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, 1.0f), glm::vec3(0.4f, 0.5f, 0.6f));
}

} // namespace
} // namespace engine
