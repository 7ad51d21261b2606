// The crowd pass's stages on hand-made capsules and boxes, without a world:
// which pairs become contacts, how they are solved, what is kept for the next
// step, and the contact rules of the crowd (touching within kTouchDistance,
// kept while within kContactReach).
#include "platform/physics/PhysicsCrowd.h"
#include "platform/jobs/WorkerPool.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace engine::physics;

namespace {

constexpr float kStep = 0.02f;
constexpr float kRadius = 0.5f;

// A standing capsule of radius 0.5 and height 2 with unit mass, its collider
// slot and join id both `id`.
CrowdCapsule Standing(uint32_t id, glm::vec3 position, glm::vec3 velocity = glm::vec3(0.0f))
{
    CrowdCapsule c;
    c.position = position;
    c.half = glm::vec3(0.0f, 0.5f, 0.0f);
    c.velocity = velocity;
    c.inverseMass = 1.0f;
    c.radius = kRadius;
    c.group = 1u;
    c.mask = 0xFFFFFFFFu;
    c.joinId = id;
    c.collider = id;
    return c;
}

// The ground: a box whose top face is at y = 0, collider slot and join id 100.
CrowdBox Ground()
{
    CrowdBox box = MakeCrowdBox(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)), btVector3(50.0f, 0.5f, 50.0f));
    box.collider = 100;
    box.joinId = 100;
    box.group = 1u;
    box.mask = 0xFFFFFFFFu;
    return box;
}

// Two standing capsules side by side along x, `gap` apart surface to surface.
void Pair(CrowdPass& pass, float gap, glm::vec3 va = glm::vec3(0.0f), glm::vec3 vb = glm::vec3(0.0f))
{
    pass.capsules = {Standing(1, glm::vec3(0.0f, 1.0f, 0.0f), va), Standing(2, glm::vec3(2.0f * kRadius + gap, 1.0f, 0.0f), vb)};
}

// Runs the pass up to the contacts.
void Contacts(CrowdPass& pass)
{
    ASSERT_TRUE(pass.Gather(kStep));
    pass.GridPairs(kStep);
    pass.BoxContacts(kStep);
}

float Along(const CrowdRow& r, const float* a, const float* b)
{
    return (b[0] - a[0]) * r.nx + (b[1] - a[1]) * r.ny + (b[2] - a[2]) * r.nz;
}

} // namespace

// ---- gather ------------------------------------------------------------------------

TEST(CrowdGather, NothingToSolveWithoutCapsulesAStepOrFiniteMotion)
{
    CrowdPass pass;
    EXPECT_FALSE(pass.Gather(kStep)) << "no capsules";
    Pair(pass, 0.1f);
    EXPECT_FALSE(pass.Gather(0.0f)) << "no step";
    pass.capsules[1].position.x = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(pass.Gather(kStep)) << "a capsule out of the world";
    Pair(pass, 0.1f, glm::vec3(std::numeric_limits<float>::infinity(), 0.0f, 0.0f));
    EXPECT_FALSE(pass.Gather(kStep)) << "an endless speed";
    Pair(pass, 0.1f);
    EXPECT_TRUE(pass.Gather(kStep));
}

TEST(CrowdGather, SolvesTheVelocityTheStepWillHaveAndMarksTiltedSegments)
{
    CrowdPass pass;
    Pair(pass, 0.1f, glm::vec3(1.0f, 0.0f, 0.0f));
    pass.capsules[0].external = glm::vec3(0.0f, -0.2f, 0.5f);
    // Tipped over by 90 degrees about z: its segment lies along x.
    pass.capsules[1].half = glm::vec3(0.5f, 0.0f, 0.0f);
    ASSERT_TRUE(pass.Gather(kStep));
    EXPECT_EQ(pass.state[0].v[0], 1.0f);
    EXPECT_EQ(pass.state[0].v[1], -0.2f);
    EXPECT_EQ(pass.state[0].v[2], 0.5f);
    EXPECT_EQ(pass.state[0].w, 1.0f);
    EXPECT_EQ(pass.state[2].w, 0.0f) << "the boxes' anchor moves with nothing";
    EXPECT_EQ(pass.upright[0], 1u);
    EXPECT_EQ(pass.upright[1], 0u);
    EXPECT_FLOAT_EQ(pass.lean[1], 0.5f);
    EXPECT_FLOAT_EQ(pass.reach, 1.0f);
}

TEST(CrowdGather, SpeculationIsBoundedForFastCrowds)
{
    CrowdPass pass;
    Pair(pass, 0.1f, glm::vec3(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(pass.Gather(kStep));
    EXPECT_FLOAT_EQ(pass.travel, 2.0f * 1.0f * kStep);
    Pair(pass, 0.1f, glm::vec3(300.0f, 0.0f, 0.0f));
    ASSERT_TRUE(pass.Gather(kStep));
    EXPECT_LT(pass.travel, 1.0f) << "a bullet-fast capsule would make every pair a contact";
}

// ---- grid pairs --------------------------------------------------------------------

struct PairCase {
    const char* name;
    float gap;       // surface to surface along x
    float approach;  // speed of each towards the other
    float height;    // of the second above the first
    uint32_t maskB;  // of the second
    bool contact;
};

class CrowdGridPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(CrowdGridPairs, PairsWithinReachOrClosingInAreContacts)
{
    const PairCase c = GetParam();
    CrowdPass pass;
    Pair(pass, c.gap, glm::vec3(c.approach, 0.0f, 0.0f), glm::vec3(-c.approach, 0.0f, 0.0f));
    pass.capsules[1].position.y += c.height;
    pass.capsules[1].mask = c.maskB;
    Contacts(pass);
    ASSERT_EQ(pass.rows.size(), c.contact ? 1u : 0u);
    EXPECT_EQ(pass.between, pass.rows.size());
    if (c.contact) {
        const CrowdRow& r = pass.rows[0];
        // Along the ground, from a towards b, whatever the heights.
        EXPECT_FLOAT_EQ(r.nx, 1.0f);
        EXPECT_EQ(r.ny, 0.0f);
        EXPECT_NEAR(pass.separations[0], std::abs(c.height) > 1.0f ? std::hypot(c.gap + 1.0f, std::abs(c.height) - 1.0f) - 1.0f : c.gap, 1e-5f);
        EXPECT_EQ(pass.sides[0], std::make_pair(1u, 2u));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crowd, CrowdGridPairs,
    ::testing::Values(PairCase{"Touching", 0.0f, 0.0f, 0.0f, ~0u, true}, PairCase{"Overlapping", -0.2f, 0.0f, 0.0f, ~0u, true},
                      PairCase{"JustWithinReach", kContactReach - 0.001f, 0.0f, 0.0f, ~0u, true},
                      PairCase{"JustBeyondReach", kContactReach + 0.001f, 0.0f, 0.0f, ~0u, false},
                      PairCase{"ClosingInWithinTheStep", 0.1f, 2.5f, 0.0f, ~0u, true},
                      PairCase{"ClosingInTooSlowly", 0.1f, 1.5f, 0.0f, ~0u, false},
                      PairCase{"LayersThatDoNotMeet", 0.0f, 0.0f, 0.0f, ~1u, false},
                      PairCase{"AtDifferentHeights", 0.0f, 0.0f, 0.7f, ~0u, true},
                      PairCase{"OneAboveTheOtherNearTheEnds", -0.5f, 0.0f, 1.2f, ~0u, true}),
    [](const ::testing::TestParamInfo<PairCase>& param) { return std::string(param.param.name); });

TEST(CrowdGridPairsOfACrowd, FindEveryPairAnyTwoCapsulesFormAndEachOnce)
{
    // A few hundred capsules at random across many cells, some packed,
    // against every pair tested directly.
    CrowdPass pass;
    uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (uint32_t i = 0; i < 400; ++i) {
        pass.capsules.push_back(Standing(i + 1, glm::vec3(next() * 30.0f - 15.0f, 1.0f, next() * 20.0f)));
    }
    Contacts(pass);
    std::set<std::pair<uint32_t, uint32_t>> found;
    for (size_t i = 0; i < pass.rows.size(); ++i) {
        const auto key = std::minmax(pass.rows[i].a, pass.rows[i].b);
        EXPECT_TRUE(found.insert(key).second) << "pair " << key.first << "-" << key.second << " twice";
    }
    std::set<std::pair<uint32_t, uint32_t>> expected;
    for (uint32_t i = 0; i < pass.capsules.size(); ++i) {
        for (uint32_t j = i + 1; j < pass.capsules.size(); ++j) {
            const glm::vec3 d = pass.capsules[j].position - pass.capsules[i].position;
            if (std::hypot(d.x, d.z) - 2.0f * kRadius < kContactReach) {
                expected.insert({i, j});
            }
        }
    }
    EXPECT_GT(expected.size(), 20u) << "the crowd is packed enough to test";
    EXPECT_EQ(found, expected);
}

// ---- box contacts ------------------------------------------------------------------

struct BoxCase {
    const char* name;
    float gap;  // of the capsule's bottom above the ground
    float fall; // downward speed
    uint32_t mask;
    bool contact;
};

class CrowdBoxContacts : public ::testing::TestWithParam<BoxCase> {};

TEST_P(CrowdBoxContacts, CapsulesWithinReachOfABoxOrFallingOntoItAreContacts)
{
    const BoxCase c = GetParam();
    CrowdPass pass;
    pass.capsules = {Standing(1, glm::vec3(3.0f, 1.0f + c.gap, -2.0f), glm::vec3(0.0f, -c.fall, 0.0f))};
    pass.capsules[0].mask = c.mask;
    pass.boxes = {Ground()};
    Contacts(pass);
    ASSERT_EQ(pass.rows.size(), c.contact ? 1u : 0u);
    EXPECT_EQ(pass.between, 0u);
    if (c.contact) {
        const CrowdRow& r = pass.rows[0];
        EXPECT_EQ(r.b, 1u) << "the boxes' anchor";
        EXPECT_TRUE(glm::length(glm::vec3(r.nx, r.ny, r.nz) - glm::vec3(0.0f, -1.0f, 0.0f)) < 1e-5f) << "into the box";
        EXPECT_NEAR(pass.separations[0], c.gap, 1e-5f);
        EXPECT_EQ(pass.sides[0], std::make_pair(1u, 100u));
        EXPECT_NEAR(pass.points[0].y, c.gap * 0.5f, 1e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Crowd, CrowdBoxContacts,
                         ::testing::Values(BoxCase{"Resting", 0.0f, 0.0f, ~0u, true}, BoxCase{"SunkIn", -0.1f, 0.0f, ~0u, true},
                                           BoxCase{"JustWithinReach", kContactReach - 0.001f, 0.0f, ~0u, true},
                                           BoxCase{"JustBeyondReach", kContactReach + 0.001f, 0.0f, ~0u, false},
                                           BoxCase{"FallingOntoIt", 0.1f, 5.0f, ~0u, true}, BoxCase{"FallingTooSlowly", 0.1f, 3.0f, ~0u, false},
                                           BoxCase{"LayersThatDoNotMeet", 0.0f, 0.0f, ~1u, false}),
                         [](const ::testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

TEST(CrowdBoxContactsAmongWalls, ACrowdFindsWhatEachCapsuleFindsAlone)
{
    // Capsules among many boxes (posts, walls turned about y, a tilted ramp,
    // the ground), some hugging their sides, some fast: the crowd's box
    // contacts, found through its grid of boxes, are the ones each capsule
    // finds alone (one cell, every box), in the same order, with the same bits.
    uint32_t seed = 777u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    std::vector<CrowdBox> boxes = {Ground()};
    for (uint32_t b = 0; b < 60; ++b) {
        const btQuaternion turn(btVector3(0.0f, 1.0f, 0.0f), next() * 3.0f);
        const btQuaternion tilt = b % 7 == 0 ? btQuaternion(btVector3(1.0f, 0.0f, 0.0f), 0.4f) : btQuaternion::getIdentity();
        const btVector3 at(next() * 60.0f - 30.0f, next() * 2.0f, next() * 60.0f - 30.0f);
        boxes.push_back(MakeCrowdBox(btTransform(turn * tilt, at), btVector3(0.2f + next() * 3.0f, 0.5f + next(), 0.2f + next() * 0.5f)));
        boxes.back().collider = boxes.back().joinId = 200 + b;
        boxes.back().group = 1u;
        boxes.back().mask = ~0u;
    }
    std::vector<CrowdCapsule> crowd;
    for (uint32_t i = 0; i < 300; ++i) {
        const CrowdBox& near = boxes[1 + i % 60];
        // Half of them on the edge of a box's bounds, the rest anywhere.
        const glm::vec3 at = i % 2 == 0 ? glm::vec3(near.hi.x + 0.49f + next() * 0.05f, 1.0f, near.lo.z + next() * (near.hi.z - near.lo.z))
                                        : glm::vec3(next() * 64.0f - 32.0f, 1.0f, next() * 64.0f - 32.0f);
        const float speed = i % 10 == 0 ? 40.0f : 2.0f;
        crowd.push_back(Standing(i + 1, at, glm::vec3(-speed, -1.0f, 0.5f)));
    }
    CrowdPass all;
    all.capsules = crowd;
    all.boxes = boxes;
    Contacts(all);
    ASSERT_GT(all.boxGrid.margin, 0.0f);
    EXPECT_LT(all.boxGrid.inCell.size(), all.boxGrid.cellStart.size() * boxes.size() / 8) << "a cell lists a few boxes";
    std::vector<std::pair<uint32_t, uint32_t>> alone;
    std::vector<uint32_t> aloneBits;
    for (uint32_t i = 0; i < crowd.size(); ++i) {
        CrowdPass one;
        one.capsules = {crowd[i]};
        one.boxes = boxes;
        Contacts(one);
        for (size_t r = 0; r < one.rows.size(); ++r) {
            alone.emplace_back(i, one.sides[r].second);
            aloneBits.push_back(std::bit_cast<uint32_t>(one.separations[r]));
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> found;
    std::vector<uint32_t> foundBits;
    for (size_t r = all.between; r < all.rows.size(); ++r) {
        found.emplace_back(all.rows[r].a, all.sides[r].second);
        foundBits.push_back(std::bit_cast<uint32_t>(all.separations[r]));
    }
    EXPECT_GT(std::count_if(found.begin(), found.end(), [](const auto& f) { return f.second != 100u; }), 50) << "walls met, not only the ground";
    EXPECT_EQ(found, alone);
    EXPECT_EQ(foundBits, aloneBits);
}

// ---- the contact rules: touching and kept touching -----------------------------------

struct TouchCase {
    const char* name;
    std::vector<float> gaps; // one step each
    int begins;
};

class CrowdTouching : public ::testing::TestWithParam<TouchCase> {};

TEST_P(CrowdTouching, PairsBeginWithinTouchingDistanceAndStayInContactWithinReach)
{
    const TouchCase c = GetParam();
    CrowdPass pass;
    int begins = 0;
    for (float gap : c.gaps) {
        Pair(pass, gap);
        pass.Step(kStep);
        for (const CrowdBegin& b : pass.begins) {
            EXPECT_EQ(b.colliderA, 1u);
            EXPECT_EQ(b.colliderB, 2u);
            EXPECT_TRUE(glm::length(b.normal - glm::vec3(1.0f, 0.0f, 0.0f)) < 1e-5f);
            EXPECT_NEAR(b.point.x, kRadius + gap * 0.5f, 1e-5f);
        }
        begins += static_cast<int>(pass.begins.size());
    }
    EXPECT_EQ(begins, c.begins);
}

INSTANTIATE_TEST_SUITE_P(Crowd, CrowdTouching,
                         ::testing::Values(TouchCase{"WithinTouchingDistance", {kTouchDistance - 0.001f}, 1},
                                           TouchCase{"BeyondTouchingDistance", {kTouchDistance + 0.002f}, 0},
                                           TouchCase{"StaysTouchingWithinReach", {0.0f, kContactReach - 0.002f, kContactReach - 0.002f, 0.0f}, 1},
                                           TouchCase{"PartsBeyondReachAndBeginsAgain", {0.0f, kContactReach + 0.01f, 0.0f}, 2},
                                           TouchCase{"OutOfReachForAStep", {0.0f, 1.0f, 0.0f}, 2},
                                           TouchCase{"NearButNeverTouching", {0.012f, 0.015f, 0.012f}, 0}),
                         [](const ::testing::TestParamInfo<TouchCase>& param) { return std::string(param.param.name); });

// ---- warm start, sweeps, store impulses, write back ------------------------------------

TEST(CrowdWarmStart, APairStillInContactStartsFromPartOfItsLastImpulse)
{
    CrowdPass pass;
    // Pressed together: the first step needs an impulse to stop them.
    Pair(pass, 0.0f, glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(-1.0f, 0.0f, 0.0f));
    pass.Step(kStep);
    CrowdMemory::Entry last;
    ASSERT_TRUE(pass.Remembered(pass.pairKeys[0], last));
    ASSERT_GT(last.impulse, 0.0f);
    EXPECT_TRUE(last.touching);

    Pair(pass, 0.0f, glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(-1.0f, 0.0f, 0.0f));
    Contacts(pass);
    const float closing = Along(pass.rows[0], pass.state[0].v, pass.state[1].v);
    pass.WarmStart();
    const CrowdRow& r = pass.rows[0];
    EXPECT_GT(r.impulse, 0.5f * last.impulse);
    EXPECT_LE(r.impulse, last.impulse);
    // Applied to both, split by inverse mass (one each).
    EXPECT_NEAR(Along(r, pass.state[0].v, pass.state[1].v) - closing, 2.0f * r.impulse, 1e-5f);
    EXPECT_TRUE(pass.begins.empty()) << "touching since the last step";

    // A pair the last step did not have starts from nothing.
    CrowdPass fresh;
    Pair(fresh, 0.0f, glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(-1.0f, 0.0f, 0.0f));
    Contacts(fresh);
    fresh.WarmStart();
    EXPECT_EQ(fresh.rows[0].impulse, 0.0f);
    EXPECT_EQ(fresh.begins.size(), 1u);
}

struct SweepCase {
    const char* name;
    float gap;
    float approach; // speed of each towards the other
    float massA;
};

class CrowdSweeps : public ::testing::TestWithParam<SweepCase> {};

TEST_P(CrowdSweeps, ClosingAtMostTheGapAndOverlapsPartedWithoutPulling)
{
    const SweepCase c = GetParam();
    CrowdPass pass;
    Pair(pass, c.gap, glm::vec3(c.approach, 0.0f, 0.0f), glm::vec3(-c.approach, 0.0f, 0.0f));
    pass.capsules[0].inverseMass = 1.0f / c.massA;
    Contacts(pass);
    ASSERT_EQ(pass.rows.size(), 1u);
    pass.WarmStart();
    pass.Sweeps(kStep);
    const CrowdRow& r = pass.rows[0];
    const float parting = Along(r, pass.state[0].v, pass.state[1].v);
    EXPECT_GE(r.impulse, 0.0f);
    EXPECT_GE(r.push, 0.0f);
    // No closing by more than the gap in the step; never pulled together.
    EXPECT_GE(parting * kStep, -std::max(c.gap, 0.0f) - 1e-5f);
    EXPECT_LE(parting, std::max(0.0f, -2.0f * c.approach) + 1e-5f);
    // Overlaps beyond the slop are parted by most of their depth.
    const float parted = Along(r, pass.state[0].s, pass.state[1].s) * kStep;
    if (c.gap < -0.01f) {
        EXPECT_GT(parted, 0.5f * -c.gap);
        EXPECT_LT(parted, -c.gap);
    } else {
        EXPECT_EQ(parted, 0.0f);
    }
    // The lighter one gives way more, by the ratio of the masses.
    if (r.impulse > 0.0f) {
        EXPECT_NEAR((pass.state[0].v[0] - c.approach) * c.massA, -(pass.state[1].v[0] + c.approach), 1e-4f);
    }
    EXPECT_GE(pass.sweepsRun, 1);
}

INSTANTIATE_TEST_SUITE_P(Crowd, CrowdSweeps,
                         ::testing::Values(SweepCase{"ClosingFastOnASmallGap", 0.01f, 2.0f, 1.0f}, SweepCase{"RestingTouch", 0.0f, 0.0f, 1.0f},
                                           SweepCase{"Overlapping", -0.1f, 0.0f, 1.0f}, SweepCase{"OverlappingAndPressed", -0.1f, 1.0f, 3.0f},
                                           SweepCase{"AlreadyParting", 0.01f, -1.0f, 1.0f}, SweepCase{"HeavyAgainstLight", 0.0f, 2.0f, 4.0f}),
                         [](const ::testing::TestParamInfo<SweepCase>& param) { return std::string(param.param.name); });

namespace {

// A pressed crowd of `side` x `side` standing capsules on the ground, a
// little closer than two radii, each running towards the middle, with mixed
// masses.
void PressedCrowd(CrowdPass& pass, int side)
{
    pass.capsules.clear();
    for (int i = 0; i < side * side; ++i) {
        const glm::vec3 at(static_cast<float>(i % side) * 0.98f, 1.0f, static_cast<float>(i / side) * 0.98f);
        const glm::vec3 middle(static_cast<float>(side) * 0.49f, 1.0f, static_cast<float>(side) * 0.49f);
        pass.capsules.push_back(Standing(static_cast<uint32_t>(i + 1), at, glm::normalize(middle - at + glm::vec3(0.01f, 0.0f, 0.0f)) * 3.0f));
        pass.capsules.back().inverseMass = 1.0f / (1.0f + static_cast<float>(i % 3));
    }
    pass.boxes = {Ground()};
}

} // namespace

TEST(CrowdSweepsInBands, EachBandsPairsReachNoFurtherThanTheNextBandsFirstRow)
{
    // What lets the bands' work run side by side: a band's pairs touch its
    // own capsules and the first grid row of the next band only, and every
    // box contact is in its capsule's band, each contact once.
    CrowdPass pass;
    PressedCrowd(pass, 40);
    Contacts(pass);
    pass.WarmStart();
    pass.Sweeps(kStep);
    ASSERT_GT(pass.bands, 2u);
    ASSERT_GE(pass.bandRows, 2u);
    ASSERT_EQ(pass.bandStart.size(), pass.bands + 1u);
    EXPECT_EQ(pass.bandStart.front(), 0u);
    EXPECT_EQ(pass.bandStart.back(), pass.between);
    auto rowOf = [&](uint32_t capsule) { return static_cast<uint32_t>(pass.grid.cellOf[capsule] / pass.grid.columns); };
    for (uint32_t k = 0; k < pass.bands; ++k) {
        ASSERT_LE(pass.bandStart[k], pass.bandStart[k + 1]);
        for (uint32_t i = pass.bandStart[k]; i < pass.bandStart[k + 1]; ++i) {
            const uint32_t a = rowOf(pass.rows[i].a);
            const uint32_t b = rowOf(pass.rows[i].b);
            EXPECT_EQ(a / pass.bandRows, k) << "pair " << i;
            EXPECT_TRUE(b / pass.bandRows == k || b == (k + 1) * pass.bandRows) << "pair " << i << " reaches row " << b;
        }
    }
    std::vector<int> seen(pass.rows.size(), 0);
    for (uint32_t k = 0; k < pass.bands; ++k) {
        for (uint32_t s = pass.boxStart[k]; s < pass.boxStart[k + 1]; ++s) {
            const uint32_t i = pass.boxOrder[s];
            ASSERT_GE(i, pass.between);
            ++seen[i];
            EXPECT_EQ(rowOf(pass.rows[i].a) / pass.bandRows, k) << "box contact " << i;
        }
    }
    EXPECT_EQ(std::count(seen.begin() + static_cast<std::ptrdiff_t>(pass.between), seen.end(), 1),
              static_cast<std::ptrdiff_t>(pass.rows.size() - pass.between));
}

TEST(CrowdSweepsInBands, AnyThreadCountSolvesToTheSameBits)
{
    // The pass alone, with pools of 1 and 4 threads: the same impulses and
    // velocities bit for bit.
    engine::WorkerPool one(1);
    engine::WorkerPool four(4);
    CrowdPass a;
    CrowdPass b;
    a.pool = &one;
    b.pool = &four;
    for (CrowdPass* pass : {&a, &b}) {
        PressedCrowd(*pass, 36);
        pass->Step(kStep);
        PressedCrowd(*pass, 36); // the second step warm-started
        pass->Step(kStep);
    }
    ASSERT_GT(a.bands, 1u);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    // What the runs kept for the next step.
    ASSERT_EQ(a.recall.pairs.size(), b.recall.pairs.size());
    ASSERT_EQ(a.recall.ranges.size(), b.recall.ranges.size());
    for (size_t i = 0; i < a.recall.pairs.size(); ++i) {
        EXPECT_EQ(a.recall.pairs[i].other, b.recall.pairs[i].other);
    }
    for (size_t k = 0; k < a.recall.ranges.size(); ++k) {
        EXPECT_EQ(a.recall.ranges[k].pairsFrom, b.recall.ranges[k].pairsFrom);
        EXPECT_EQ(a.recall.ranges[k].pairsTo, b.recall.ranges[k].pairsTo);
        EXPECT_EQ(a.recall.ranges[k].boxesTo, b.recall.ranges[k].boxesTo);
    }
    ASSERT_EQ(a.begins.size(), b.begins.size());
    for (size_t i = 0; i < a.begins.size(); ++i) {
        EXPECT_EQ(std::make_pair(a.begins[i].colliderA, a.begins[i].colliderB), std::make_pair(b.begins[i].colliderA, b.begins[i].colliderB));
    }
    size_t differing = 0;
    for (size_t i = 0; i < a.rows.size(); ++i) {
        differing += std::bit_cast<uint32_t>(a.rows[i].impulse) != std::bit_cast<uint32_t>(b.rows[i].impulse) ? 1 : 0;
        differing += std::bit_cast<uint32_t>(a.rows[i].push) != std::bit_cast<uint32_t>(b.rows[i].push) ? 1 : 0;
    }
    for (size_t k = 0; k < a.capsules.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
            differing += std::bit_cast<uint32_t>(a.state[k].v[c]) != std::bit_cast<uint32_t>(b.state[k].v[c]) ? 1 : 0;
            differing += std::bit_cast<uint32_t>(a.state[k].s[c]) != std::bit_cast<uint32_t>(b.state[k].s[c]) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0u);
}

TEST(CrowdSweepsOnABox, FrictionStaysWithinItsConeAndTheGroundHolds)
{
    CrowdPass pass;
    // Sliding along the ground under gravity.
    pass.capsules = {Standing(1, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(4.0f, 0.0f, 0.0f))};
    pass.capsules[0].external = glm::vec3(0.0f, -9.81f * kStep, 0.0f);
    pass.boxes = {Ground()};
    Contacts(pass);
    ASSERT_EQ(pass.rows.size(), 1u);
    pass.WarmStart();
    pass.Sweeps(kStep);
    const CrowdRow& r = pass.rows[0];
    EXPECT_NEAR(pass.state[0].v[1], 0.0f, 1e-5f) << "the ground stops the fall";
    EXPECT_NEAR(r.impulse, 9.81f * kStep, 1e-4f);
    const float rubbed = glm::length(pass.friction[0]);
    EXPECT_GT(rubbed, 0.0f);
    EXPECT_LT(rubbed, r.impulse) << "friction is a share of the push";
    EXPECT_LT(pass.state[0].v[0], 4.0f);
    EXPECT_NEAR(pass.state[0].v[0], 4.0f - rubbed, 1e-5f);
}

TEST(CrowdStoreImpulses, EveryContactIsRememberedByItsPair)
{
    CrowdPass pass;
    pass.capsules = {Standing(7, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(1.0f, 0.0f, 0.0f)),
                     Standing(3, glm::vec3(1.0f, 1.0f, 0.0f), glm::vec3(-1.0f, 0.0f, 0.0f)),
                     Standing(5, glm::vec3(20.0f, 1.0f + kContactReach * 0.5f, 0.0f))};
    pass.boxes = {Ground()};
    pass.Step(kStep);
    ASSERT_EQ(pass.rows.size(), 4u) << "one pair, three on the ground";
    for (size_t i = 0; i < pass.rows.size(); ++i) {
        CrowdMemory::Entry e;
        ASSERT_TRUE(pass.Remembered(pass.pairKeys[i], e)) << i;
        EXPECT_EQ(e.impulse, pass.rows[i].impulse);
        EXPECT_EQ(e.touching, pass.touching[i] != 0u);
    }
    // The key names the pair whichever side found it.
    CrowdMemory::Entry e;
    EXPECT_TRUE(pass.Remembered(uint64_t(3) << 32 | 7u, e));
    EXPECT_FALSE(pass.Remembered(uint64_t(3) << 32 | 5u, e));
    // The one hovering within reach is a contact but does not touch.
    EXPECT_TRUE(pass.Remembered(uint64_t(5) << 32 | 100u, e));
    EXPECT_FALSE(e.touching);
}

TEST(CrowdStoreImpulses, TheCapsulesKeepWhatATableOfPairKeysKeeps)
{
    // Kept by capsule, found by pair: the same entry as a table of pair keys
    // filled with every contact, and nothing for pairs that were not one.
    CrowdPass pass;
    PressedCrowd(pass, 9); // join ids 1 to 81, the ground 100
    pass.Step(kStep);
    ASSERT_TRUE(pass.recall.plain);
    ASSERT_GT(pass.between, 0u);
    ASSERT_GT(pass.rows.size(), pass.between);
    CrowdMemory table;
    table.Reset(pass.rows.size());
    for (size_t i = 0; i < pass.rows.size(); ++i) {
        const glm::vec3 f = i >= pass.between ? pass.friction[i - pass.between] : glm::vec3(0.0f);
        table.Put(pass.pairKeys[i], CrowdMemory::Entry{pass.rows[i].impulse, f, pass.touching[i] != 0u});
    }
    std::vector<uint64_t> keys = pass.pairKeys;
    keys.push_back(uint64_t(1) << 32 | 81u);  // corners of the crowd
    keys.push_back(uint64_t(1) << 32 | 3u);   // two apart in a row
    keys.push_back(uint64_t(1) << 32 | 999u); // no such collider
    for (const uint64_t key : keys) {
        CrowdMemory::Entry kept;
        CrowdMemory::Entry put;
        const bool found = pass.Remembered(key, kept);
        ASSERT_EQ(found, table.Find(key, put)) << key;
        if (found) {
            EXPECT_EQ(std::bit_cast<uint32_t>(kept.impulse), std::bit_cast<uint32_t>(put.impulse)) << key;
            EXPECT_EQ(kept.friction, put.friction) << key;
            EXPECT_EQ(kept.touching, put.touching) << key;
        }
    }
}

// Join ids in list order: 1 and 2 are a pair pressed together, the others
// stand apart (two of them may share a join id).
struct RecallCase {
    const char* name;
    std::vector<uint32_t> first;
    std::vector<uint32_t> second;
    bool plain; // the first step's join ids are distinct
};

void Listed(CrowdPass& pass, const std::vector<uint32_t>& joins)
{
    pass.capsules.clear();
    for (size_t k = 0; k < joins.size(); ++k) {
        const uint32_t j = joins[k];
        if (j == 1 || j == 2) {
            pass.capsules.push_back(Standing(j, glm::vec3(j == 1 ? 0.0f : 2.0f * kRadius, 1.0f, 0.0f), glm::vec3(j == 1 ? 1.0f : -1.0f, 0.0f, 0.0f)));
        } else {
            pass.capsules.push_back(Standing(j, glm::vec3(10.0f + 3.0f * static_cast<float>(k), 1.0f, 0.0f)));
        }
    }
}

class CrowdRecalling : public ::testing::TestWithParam<RecallCase> {};

TEST_P(CrowdRecalling, APairIsWarmStartedWhicheverCapsuleKeptItAndWhereverTheyStand)
{
    const RecallCase c = GetParam();
    CrowdPass pass;
    Listed(pass, c.first);
    pass.Step(kStep);
    EXPECT_EQ(pass.recall.plain, c.plain);
    const uint64_t key = uint64_t(1) << 32 | 2u;
    CrowdMemory::Entry last;
    ASSERT_TRUE(pass.Remembered(key, last));
    ASSERT_GT(last.impulse, 0.0f);

    Listed(pass, c.second);
    Contacts(pass);
    pass.WarmStart();
    const auto at = std::find(pass.pairKeys.begin(), pass.pairKeys.end(), key);
    ASSERT_NE(at, pass.pairKeys.end());
    const CrowdRow& r = pass.rows[static_cast<size_t>(at - pass.pairKeys.begin())];
    EXPECT_GT(r.impulse, 0.5f * last.impulse);
    EXPECT_LE(r.impulse, last.impulse);
    EXPECT_TRUE(pass.begins.empty()) << "touching since the last step";
}

INSTANTIATE_TEST_SUITE_P(Crowd, CrowdRecalling,
                         ::testing::Values(RecallCase{"SameList", {1, 2}, {1, 2}, true},
                                           RecallCase{"FoundFromTheOtherSide", {2, 1}, {1, 2}, true},
                                           RecallCase{"OthersJoinAndLeave", {5, 1, 2}, {2, 6, 1, 7}, true},
                                           RecallCase{"JoinIdsHandedInTwice", {1, 7, 2, 7}, {7, 2, 1}, false}),
                         [](const ::testing::TestParamInfo<RecallCase>& param) { return std::string(param.param.name); });

TEST(CrowdWriteBack, OnlyCapsulesInContactChangeAndForcesAreLeftToTheWorld)
{
    CrowdPass pass;
    pass.capsules = {Standing(1, glm::vec3(0.0f, 1.0f, 0.0f)), Standing(2, glm::vec3(0.9f, 1.0f, 0.0f)),
                     Standing(3, glm::vec3(10.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 2.0f))};
    pass.capsules[0].external = glm::vec3(0.3f, 0.0f, 0.0f);
    pass.Step(kStep);
    ASSERT_EQ(pass.results.size(), 3u);
    EXPECT_TRUE(pass.results[0].touched);
    EXPECT_TRUE(pass.results[1].touched);
    EXPECT_FALSE(pass.results[2].touched) << "alone, it is the world's";
    for (size_t k = 0; k < 2; ++k) {
        const CrowdState& s = pass.state[k];
        EXPECT_EQ(pass.results[k].velocity, glm::vec3(s.v[0], s.v[1], s.v[2]) - pass.capsules[k].external);
        EXPECT_EQ(pass.results[k].move, glm::vec3(s.s[0], s.s[1], s.s[2]) * kStep);
    }
    // The overlap of 0.1 is pushed apart along x, each by half.
    EXPECT_LT(pass.results[0].move.x, 0.0f);
    EXPECT_NEAR(pass.results[0].move.x, -pass.results[1].move.x, 1e-6f);
}
