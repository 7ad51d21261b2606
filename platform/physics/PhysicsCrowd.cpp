// The crowd pass: contacts of upright capsule bodies (characters, whose
// rotation is locked about x and z) with each other and with static solid
// boxes, found and solved by the world itself before each Bullet step.
//
// A crowd of enemies pressing on the player is thousands of such pairs, and
// Bullet's general pipeline (pair cache, manifolds, the constraint solver)
// spends microseconds on each. Here they are parallel arrays, a uniform grid
// over the ground plane and a few sequential-impulse sweeps over a flat
// contact list. Everything else an upright capsule meets (bodies of other
// kinds, kinematic bodies, triggers, static spheres and capsules) stays
// Bullet's, and so do integration, the broad phase and the queries. The pass
// works on the plain data of PhysicsCrowd.h; the world's side of it (what it
// hands in, what it does with the results) is at the end of this file.
//
// Capsules push each other along the ground only: the normal of a pair is the
// level part of the line between its closest points. Pushing up or down on
// each other would pile characters up, or drive one that code tipped over
// into the floor.
//
// The solve, per contact of capsule a with capsule (or box) b, unit normal n
// from a to b:
// - velocities: the relative speed along n may close at most the current gap
//   in one step (a speculative contact), so they meet without passing
//   through; impulses only push, and split between the two by inverse mass;
// - positions: an overlap deeper than kSlop is pushed apart by kPushRate of
//   its depth per step, without adding velocity (as Bullet's split impulse).
// External forces and gravity of the coming step are part of the velocities
// solved, so that a force pushing one capsule into another is resisted.
// Capsule pairs meet without friction. Boxes are a capsule that nothing moves
// (inverse mass 0); their contacts take the box's true normal and Bullet's
// friction of two default colliders. Solving both kinds in the same sweeps
// makes a crowd pressing on a wall while standing on the ground one problem
// rather than two fighting each other.
#include "platform/physics/PhysicsCrowd.h"
#include "platform/jobs/WorkerPool.h"
#include "platform/physics/PhysicsInternal.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::physics {

namespace {

// Bullet's friction of two colliders with its default friction (0.5 × 0.5).
constexpr float kCrowdFriction = 0.25f;
// Overlap left alone, and the share of the rest removed per step.
constexpr float kSlop = 0.005f;
constexpr float kPushRate = 0.8f;
// The furthest two capsules may close in on each other in one step and still
// meet as a contact of that step (metres).
constexpr float kSpeculation = 0.1f;
// Sweeps over the contacts per step. Warm-started, eight keep a pressed crowd
// of 2,000 at a median gap to the nearest neighbour of 0.93 of two radii
// (Bullet's own solver, at four iterations, lets the same crowd sink to 0.4).
constexpr int kSweeps = 8;
// A sweep whose largest change moves a capsule less than this in the step
// (metres, per unit of inverse mass) ends the solve early.
constexpr float kSettled = 1e-4f;
// The share of last step's impulse a pair still in contact starts with.
constexpr float kWarmStart = 0.85f;
// The grid has at most this many cells per capsule: a spread-out crowd gets
// larger cells instead of a huge grid.
constexpr uint64_t kCellsPerBody = 4;
// Work handed to the threads: capsules a run, and about how many bands of
// grid rows the pair finding is cut into. Both fixed, so the cut does not
// depend on the number of threads.
constexpr size_t kCapsulesARun = 512;
constexpr uint64_t kBands = 48;
// Fewer capsules than this are not worth waking the workers for.
constexpr size_t kThreadedFrom = 1024;
// The sweeps' bands of grid rows, from kThreadedFrom capsules up (one band
// below): at most kMostBands, at least two grid rows deep, so that the pairs
// of one band reach no further than the next band's first row.
constexpr uint64_t kMostBands = 64;
constexpr uint64_t kLeastBandRows = 2;

glm::vec3 Glm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }

// Closest points of segments p1-q1 and p2-q2 (Ericson, Real-Time Collision
// Detection, 5.1.9): the parameters s and t along them.
void ClosestOnSegments(glm::vec3 p1, glm::vec3 d1, glm::vec3 p2, glm::vec3 d2, float& s, float& t)
{
    const glm::vec3 r = p1 - p2;
    const float a = glm::dot(d1, d1);
    const float e = glm::dot(d2, d2);
    const float f = glm::dot(d2, r);
    constexpr float kTiny = 1e-12f;
    if (a <= kTiny && e <= kTiny) {
        s = t = 0.0f;
        return;
    }
    if (a <= kTiny) {
        s = 0.0f;
        t = std::clamp(f / e, 0.0f, 1.0f);
        return;
    }
    const float c = glm::dot(d1, r);
    if (e <= kTiny) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
        return;
    }
    const float b = glm::dot(d1, d2);
    const float denom = a * e - b * b;
    // Parallel segments (upright capsules): any closest pair will do; start
    // from the first segment's start.
    s = denom > kTiny * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
    t = (b * s + f) / e;
    if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
    } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
    }
}

// One sweep of a contact on one kind of motion of its capsule(s) (the
// velocities, or the position corrections): the impulse along the normal
// that brings their relative speed to `target` at least, added to `total`,
// what the contact has given so far, and never pulling. Returns the size of
// the change. A box stays put.
[[gnu::always_inline]] inline float RelaxOnBox(const CrowdBoxRow& r, float& x, float& y, float& z, float w, float& total, float target)
{
    const float along = -(x * r.nx + y * r.ny + z * r.nz);
    const float sum = std::max(total + (target - along) * r.share, 0.0f);
    const float delta = sum - total;
    total = sum;
    const float d = delta * w;
    x -= r.nx * d;
    y -= r.ny * d;
    z -= r.nz * d;
    return std::abs(delta);
}

} // namespace

void CrowdMemory::Reset(size_t capacity)
{
    size_t size = 64;
    while (size < 2 * capacity) {
        size <<= 1;
    }
    if (slots.size() < size || slots.size() > 8 * size) {
        slots.assign(size, Slot{});
    } else {
        for (Slot& slot : slots) {
            slot.key = 0;
        }
    }
}

namespace {

// Keys use 62 bits (two 31-bit join ids); the top bit of a slot's key holds
// whether the pair was touching.
constexpr uint64_t kTouchingBit = 1ull << 63;

size_t MemorySlot(uint64_t key, size_t mask) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask; }

} // namespace

void CrowdMemory::Prefetch(uint64_t key) const
{
    if (!slots.empty()) {
        __builtin_prefetch(&slots[MemorySlot(key, slots.size() - 1)]);
    }
}

bool CrowdMemory::Find(uint64_t key, Entry& value) const
{
    if (slots.empty()) {
        return false;
    }
    const size_t mask = slots.size() - 1;
    for (size_t i = MemorySlot(key, mask);; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if ((slot.key & ~kTouchingBit) == key) {
            value.impulse = slot.impulse;
            value.friction = glm::vec3(slot.fx, slot.fy, slot.fz);
            value.touching = (slot.key & kTouchingBit) != 0;
            return true;
        }
        if (slot.key == 0u) {
            return false;
        }
    }
}

void CrowdMemory::Put(uint64_t key, const Entry& value)
{
    const size_t mask = slots.size() - 1;
    for (size_t i = MemorySlot(key, mask);; i = (i + 1) & mask) {
        Slot& slot = slots[i];
        if ((slot.key & ~kTouchingBit) == key || slot.key == 0u) {
            slot.key = key | (value.touching ? kTouchingBit : 0u);
            slot.impulse = value.impulse;
            slot.fx = value.friction.x;
            slot.fy = value.friction.y;
            slot.fz = value.friction.z;
            return;
        }
    }
}

namespace {

constexpr uint64_t kNoJoin = ~0ull;
constexpr uint32_t kBox = CrowdRecall::kNotKept;

size_t JoinSlot(uint32_t join, size_t mask) { return static_cast<size_t>((uint64_t(join) * 0x9E3779B97F4A7C15ull) >> 24) & mask; }

} // namespace

void CrowdRecall::Clear()
{
    pairs.clear();
    onBoxes.clear();
    ranges.clear();
    byJoin.clear();
    plain = true;
}

bool CrowdRecall::Index(const std::vector<uint32_t>& joins, const std::vector<CrowdBox>& boxes)
{
    size_t size = 64;
    while (size < 2 * (joins.size() + boxes.size())) {
        size <<= 1;
    }
    byJoin.assign(size, kNoJoin);
    const size_t mask = size - 1;
    auto put = [&](uint32_t join, uint32_t index) {
        if ((join & kTouching) != 0u) {
            return false;
        }
        for (size_t i = JoinSlot(join, mask);; i = (i + 1) & mask) {
            if (byJoin[i] == kNoJoin) {
                byJoin[i] = uint64_t(join) << 32 | index;
                return true;
            }
            if (static_cast<uint32_t>(byJoin[i] >> 32) == join) {
                return false;
            }
        }
    };
    for (size_t k = 0; k < joins.size(); ++k) {
        if (!put(joins[k], static_cast<uint32_t>(k))) {
            return false;
        }
    }
    for (const CrowdBox& box : boxes) {
        if (!put(box.joinId, kBox)) {
            return false;
        }
    }
    return true;
}

uint32_t CrowdRecall::IndexOf(uint32_t join) const
{
    if (byJoin.empty()) {
        return kBox;
    }
    const size_t mask = byJoin.size() - 1;
    for (size_t i = JoinSlot(join, mask);; i = (i + 1) & mask) {
        if (byJoin[i] == kNoJoin) {
            return kBox;
        }
        if (static_cast<uint32_t>(byJoin[i] >> 32) == join) {
            return static_cast<uint32_t>(byJoin[i]);
        }
    }
}

bool CrowdRecall::PairKept(uint32_t k, uint32_t other, CrowdMemory::Entry& value) const
{
    if (k >= ranges.size()) {
        return false;
    }
    for (uint32_t i = ranges[k].pairsFrom; i < ranges[k].pairsTo; ++i) {
        if ((pairs[i].other & ~kTouching) == other) {
            value.impulse = pairs[i].impulse;
            value.friction = glm::vec3(0.0f);
            value.touching = (pairs[i].other & kTouching) != 0u;
            return true;
        }
    }
    return false;
}

bool CrowdRecall::BoxKept(uint32_t k, uint32_t other, CrowdMemory::Entry& value) const
{
    if (k >= ranges.size()) {
        return false;
    }
    for (uint32_t i = ranges[k].boxesFrom; i < ranges[k].boxesTo; ++i) {
        const KeptOnBox& e = onBoxes[i];
        if ((e.other & ~kTouching) == other) {
            value.impulse = e.impulse;
            value.friction = glm::vec3(e.fx, e.fy, e.fz);
            value.touching = (e.other & kTouching) != 0u;
            return true;
        }
    }
    return false;
}

bool CrowdRecall::Find(uint64_t key, CrowdMemory::Entry& value) const
{
    // Join ids were distinct: at most one capsule kept the pair.
    const auto x = static_cast<uint32_t>(key >> 32);
    const auto y = static_cast<uint32_t>(key);
    const uint32_t kx = IndexOf(x);
    const uint32_t ky = IndexOf(y);
    return PairKept(kx, y, value) || BoxKept(kx, y, value) || PairKept(ky, x, value) || BoxKept(ky, x, value);
}

namespace {

// A speculative contact may close its gap over the step; the position
// correction parts kPushRate of an overlap beyond kSlop per step.
CrowdRow MakeRow(uint32_t a, uint32_t b, glm::vec3 normal, float separation, float share, float inverseStep)
{
    const float depth = -separation - kSlop;
    return CrowdRow{a, b, normal.x, normal.y, normal.z, share, -std::max(separation, 0.0f) * inverseStep,
                    depth > 0.0f ? depth * kPushRate * inverseStep : 0.0f, 0.0f, 0.0f};
}

uint64_t PairKey(uint32_t ja, uint32_t jb) { return ja < jb ? (uint64_t(ja) << 32 | jb) : (uint64_t(jb) << 32 | ja); }

// Both segments vertical: the closest points are level with each other
// wherever the heights overlap, else the nearest ends.
void ClosestOnUpright(glm::vec3 pi, float halfI, glm::vec3 pj, float halfJ, glm::vec3& onI, glm::vec3& onJ)
{
    const float bottom = std::max(pi.y - halfI, pj.y - halfJ);
    const float top = std::min(pi.y + halfI, pj.y + halfJ);
    float yi;
    float yj;
    if (bottom <= top) {
        yi = yj = (bottom + top) * 0.5f;
    } else if (pi.y < pj.y) {
        yi = pi.y + halfI;
        yj = pj.y - halfJ;
    } else {
        yi = pi.y - halfI;
        yj = pj.y + halfJ;
    }
    onI = glm::vec3(pi.x, yi, pi.z);
    onJ = glm::vec3(pj.x, yj, pj.z);
}

using LaneBits = int32_t __attribute__((vector_size(16)));

// The pair finding's first test, four capsules at a time: a bound on the
// squared distance a little above the exact test's (which rounds in another
// order), so that it never turns away a pair the exact test takes.
constexpr uint32_t kLanes = 4;
constexpr float kLooser = 1.0001f;
constexpr float kLooserBy = 1e-6f;

// One sweep of one contact between two capsules: the velocities (lanes 0 and
// 1 of `ground`) and the position corrections (lanes 2 and 3) side by side,
// each as RelaxOnBox does it, along the level normal. Every contact takes part
// in both: one that does not overlap asks for no parting, but keeps other
// corrections from pushing its two capsules into each other.
float SweepPair(CrowdPairRow& r, CrowdSweepState& a, CrowdSweepState& b)
{
    const CrowdLanes n = {r.nx, r.nz, r.nx, r.nz};
    const CrowdLanes d = (b.ground - a.ground) * n;
    // Each along in two lanes: lanes 0 and 1 the velocities', 2 and 3 the corrections'.
    const CrowdLanes along = d + __builtin_shufflevector(d, d, 1, 0, 3, 2);
    const CrowdLanes goal = {r.target, r.target, r.wanted, r.wanted};
    const CrowdLanes total = {r.impulse, r.impulse, r.push, r.push};
    CrowdLanes sum = total + (goal - along) * r.share;
    // Never pulling: max(sum, 0) lane by lane.
    sum = std::bit_cast<CrowdLanes>(std::bit_cast<LaneBits>(sum) & ~(sum < 0.0f));
    const CrowdLanes delta = sum - total;
    r.impulse = sum[0];
    r.push = sum[2];
    a.ground -= n * (delta * a.w);
    b.ground += n * (delta * b.w);
    return std::max(std::abs(delta[0]), std::abs(delta[2]));
}

// The friction impulse `t` a box contact asks for (what it gave so far plus
// what stops the sliding now), kept within the cone and applied to the
// velocity `v`. Returns the size of the change, weighed as the others are.
[[gnu::always_inline]] inline float Rub(CrowdBoxRow& r, glm::vec3 t, float w, float& vx, float& vy, float& vz)
{
    const float most = kCrowdFriction * r.impulse;
    const float size2 = t.x * t.x + t.y * t.y + t.z * t.z;
    if (size2 > most * most) {
        const float scale = most / std::sqrt(size2);
        t.x *= scale;
        t.y *= scale;
        t.z *= scale;
    }
    const float slideX = (t.x - r.fx) * w;
    const float slideY = (t.y - r.fy) * w;
    const float slideZ = (t.z - r.fz) * w;
    r.fx = t.x;
    r.fy = t.y;
    r.fz = t.z;
    vx += slideX;
    vy += slideY;
    vz += slideZ;
    return (std::abs(slideX) + std::abs(slideY) + std::abs(slideZ)) * r.share;
}

// SweepBox on a level floor (the normal straight down, into the box): the
// same sums with the terms that are 0 left out, so the same values.
float SweepFloor(CrowdBoxRow& r, CrowdSweepState& a)
{
    const float w = a.w;
    // Pressed: along the normal, the height's speed upwards.
    const float sum = std::max(r.impulse + (r.target - a.vy) * r.share, 0.0f);
    const float pressed = sum - r.impulse;
    r.impulse = sum;
    a.vy += pressed * w;
    float vx = a.ground[0];
    float vz = a.ground[1];
    const float rubbed = Rub(r, glm::vec3(r.fx - vx * r.share, r.fy, r.fz - vz * r.share), w, vx, a.vy, vz);
    const float push = std::max(r.push + (r.wanted - a.sy) * r.share, 0.0f);
    const float parted = push - r.push;
    r.push = push;
    a.sy += parted * w;
    a.ground = CrowdLanes{vx, vz, a.ground[2], a.ground[3]};
    return std::max(std::max(std::abs(pressed), rubbed), std::abs(parted));
}

// The same against a box, which stays put, with friction: the impulse along
// the surface that stops the capsule sliding, within the cone.
float SweepBox(CrowdBoxRow& r, CrowdSweepState& a)
{
    if (r.nx == 0.0f && r.nz == 0.0f && r.ny == -1.0f) {
        return SweepFloor(r, a);
    }
    float vx = a.ground[0];
    float vy = a.vy;
    float vz = a.ground[1];
    float sx = a.ground[2];
    float sz = a.ground[3];
    const float pressed = RelaxOnBox(r, vx, vy, vz, a.w, r.impulse, r.target);
    // What is left of the velocity along the surface, taken away by the
    // friction impulse so far plus this one.
    const float into = vx * r.nx + vy * r.ny + vz * r.nz;
    const glm::vec3 wanted(r.fx - (vx - r.nx * into) * r.share, r.fy - (vy - r.ny * into) * r.share, r.fz - (vz - r.nz * into) * r.share);
    const float rubbed = Rub(r, wanted, a.w, vx, vy, vz);
    a.vy = vy;
    const float parted = RelaxOnBox(r, sx, a.sy, sz, a.w, r.push, r.wanted);
    a.ground = CrowdLanes{vx, vz, sx, sz};
    return std::max(std::max(pressed, rubbed), parted);
}

// A contact's impulse on one of its capsules: `sign` -1 for a, 1 for b.
void PushAlong(const CrowdRow& r, CrowdState& c, float sign)
{
    c.v[0] += sign * (r.nx * r.impulse * c.w);
    c.v[1] += sign * (r.ny * r.impulse * c.w);
    c.v[2] += sign * (r.nz * r.impulse * c.w);
}

void AddFriction(const glm::vec3& f, CrowdState& c)
{
    c.v[0] += f.x * c.w;
    c.v[1] += f.y * c.w;
    c.v[2] += f.z * c.w;
}

// Of each contact in WarmStart (CrowdPass::known_): it was a contact last
// step, and it touched then.
constexpr uint8_t kKnown = 1u;
constexpr uint8_t kWasTouching = 2u;

// The impulse table is far larger than the caches and the keys land anywhere
// in it: the walks over it ask for the slot this many contacts ahead.
constexpr size_t kAhead = 8;

} // namespace

CrowdBox MakeCrowdBox(const btTransform& pose, const btVector3& half)
{
    CrowdBox box;
    box.pose = pose;
    box.half = half;
    btVector3 lo;
    btVector3 hi;
    btBoxShape(half).getAabb(pose, lo, hi);
    box.lo = Glm(lo);
    box.hi = Glm(hi);
    return box;
}

void CrowdPass::Forget()
{
    rows.clear();
    begins.clear();
    results.clear();
    ForgetImpulses();
}

void CrowdPass::ForgetImpulses()
{
    recall.Clear();
    memory.Reset(0);
}

bool CrowdPass::Remembered(uint64_t key, CrowdMemory::Entry& value) const
{
    return recall.plain ? recall.Find(key, value) : memory.Find(key, value);
}

void CrowdPass::Step(float step)
{
    if (!Gather(step)) {
        if (capsules.empty() || !(step > 0.0f)) {
            ForgetImpulses();
        }
        return;
    }
    GridPairs(step);
    BoxContacts(step);
    if (rows.empty()) {
        ForgetImpulses();
        return;
    }
    WarmStart();
    Sweeps(step);
    StoreImpulses();
    WriteBack();
}

bool CrowdPass::Gather(float step)
{
    rows.clear();
    separations.clear();
    points.clear();
    sides.clear();
    pairKeys.clear();
    begins.clear();
    results.clear();
    between = 0;
    sweepsRun = 0;
    const size_t n = capsules.size();
    if (n == 0 || !(step > 0.0f)) {
        return false;
    }
    stepLength = step;
    inverseStep = 1.0f / step;
    position.resize(n);
    half.resize(n);
    radius.resize(n);
    upright.resize(n);
    lean.resize(n);
    joinOf_.resize(n);
    external_.resize(n);
    state.resize(n + 1);
    state[n] = CrowdState{{0.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}, 0.0f};
    // Each run's reach, fastest speed and bounds, then the largest of them
    // (largest and smallest do not depend on the order they are taken in).
    std::vector<std::array<float, 6>> runs(WorkerPool::ChunkCount(n, kCapsulesARun));
    Each(n, kCapsulesARun, [&](size_t run, size_t begin, size_t end) { GatherRun(begin, end, runs[run].data()); });
    constexpr float kInf = std::numeric_limits<float>::infinity();
    reach = 0.0f;
    fastest = 0.0f;
    glm::vec2 lo(kInf);
    glm::vec2 hi(-kInf);
    for (const auto& r : runs) {
        reach = std::max(reach, r[0]);
        fastest = std::max(fastest, r[1]);
        lo = glm::min(lo, glm::vec2(r[2], r[3]));
        hi = glm::max(hi, glm::vec2(r[4], r[5]));
    }
    lowX = lo.x;
    lowZ = lo.y;
    highX = hi.x;
    highZ = hi.y;
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) || !std::isfinite(hi.y) || !std::isfinite(fastest)) {
        return false; // a body far out of the world; Bullet alone handles this step
    }
    // A pair closing in faster than kSpeculation in the step is left to the
    // position correction.
    travel = std::min(2.0f * fastest * step, kSpeculation);
    return true;
}

bool CrowdPass::OnOneThread() const { return pool == nullptr || capsules.size() < kThreadedFrom || pool->Threads() == 1; }

void CrowdPass::Each(size_t count, size_t grain, const std::function<void(size_t, size_t, size_t)>& body)
{
    if (!OnOneThread()) {
        pool->For(count, grain, body);
        return;
    }
    for (size_t chunk = 0; chunk * grain < count; ++chunk) {
        body(chunk, chunk * grain, std::min(count, (chunk + 1) * grain));
    }
}

void CrowdPass::GatherRun(size_t begin, size_t end, float* bounds)
{
    float runReach = 0.0f;
    float runFastest = 0.0f;
    glm::vec2 lo(std::numeric_limits<float>::infinity());
    glm::vec2 hi(-std::numeric_limits<float>::infinity());
    for (size_t k = begin; k < end; ++k) {
        const CrowdCapsule& c = capsules[k];
        position[k] = c.position;
        half[k] = c.half;
        upright[k] = c.half.x == 0.0f && c.half.z == 0.0f ? 1u : 0u;
        radius[k] = c.radius;
        joinOf_[k] = c.joinId;
        external_[k] = c.external;
        const glm::vec3 v = c.velocity + c.external;
        state[k] = CrowdState{{v.x, v.y, v.z}, c.inverseMass, {0.0f, 0.0f, 0.0f}, 0.0f};
        runFastest = std::max(runFastest, std::sqrt(v.x * v.x + v.z * v.z));
        lean[k] = std::sqrt(c.half.x * c.half.x + c.half.z * c.half.z);
        runReach = std::max(runReach, c.radius + lean[k]);
        lo = glm::min(lo, glm::vec2(c.position.x, c.position.z));
        hi = glm::max(hi, glm::vec2(c.position.x, c.position.z));
    }
    bounds[0] = runReach;
    bounds[1] = runFastest;
    bounds[2] = lo.x;
    bounds[3] = lo.y;
    bounds[4] = hi.x;
    bounds[5] = hi.y;
}

void CrowdPass::Join(const std::vector<CrowdContacts>& parts, size_t count)
{
    // Each of the first `count` parts into its own stretch of the lists, in
    // order. (The parts keep their room from step to step.)
    std::vector<size_t> at(count + 1, rows.size());
    for (size_t p = 0; p < count; ++p) {
        at[p + 1] = at[p] + parts[p].found.size();
    }
    rows.resize(at.back());
    separations.resize(at.back());
    points.resize(at.back());
    sides.resize(at.back());
    pairKeys.resize(at.back());
    Each(count, 1, [&](size_t p, size_t, size_t) {
        size_t i = at[p];
        for (const CrowdContacts::Found& f : parts[p].found) {
            rows[i] = f.row;
            separations[i] = f.separation;
            points[i] = f.point;
            sides[i] = {f.colliderA, f.colliderB};
            pairKeys[i] = f.pairKey;
            ++i;
        }
    });
}

void CrowdPass::BuildGrid()
{
    const size_t n = capsules.size();
    // Cells at least as wide as two capsules within reach of each other,
    // counting what both may travel in this step; a spread-out crowd gets
    // larger cells instead of a huge grid.
    CrowdGrid& g = grid;
    g.x0 = lowX;
    g.z0 = lowZ;
    g.cell = std::max(2.0f * reach + kContactReach + travel, 1e-3f);
    for (;;) {
        g.columns = static_cast<uint64_t>((highX - lowX) / g.cell) + 1;
        g.rows = static_cast<uint64_t>((highZ - lowZ) / g.cell) + 1;
        if (g.columns * g.rows <= kCellsPerBody * n + 16) {
            break;
        }
        g.cell *= std::sqrt(static_cast<float>(g.columns * g.rows) / static_cast<float>(kCellsPerBody * n));
        g.cell *= 1.01f;
    }
    const size_t cells = static_cast<size_t>(g.columns * g.rows);
    g.cellOf.resize(n);
    g.cellStart.assign(cells + 1, 0u);
    for (size_t k = 0; k < n; ++k) {
        const auto x = std::min(static_cast<uint64_t>((position[k].x - lowX) / g.cell), g.columns - 1);
        const auto z = std::min(static_cast<uint64_t>((position[k].z - lowZ) / g.cell), g.rows - 1);
        g.cellOf[k] = static_cast<uint32_t>(z * g.columns + x);
        ++g.cellStart[g.cellOf[k] + 1];
    }
    for (size_t i = 0; i < cells; ++i) {
        g.cellStart[i + 1] += g.cellStart[i];
    }
    // Each cell's capsules in index order, so that the walk, and with it the
    // solve, runs in the same order on every run. Filling from the back moves
    // each cell's end to its start: cellStart[i + 1] ends up as the start of
    // cell i, and one shift puts it in place.
    g.inCell.resize(n);
    for (size_t k = n; k-- > 0;) {
        g.inCell[--g.cellStart[g.cellOf[k] + 1]] = static_cast<uint32_t>(k);
    }
    for (size_t i = 0; i < cells; ++i) {
        g.cellStart[i] = g.cellStart[i + 1];
    }
    g.cellStart[cells] = static_cast<uint32_t>(n);
}

void CrowdPass::GridPairs(float step)
{
    BuildGrid();
    PlaceForPairs();
    // Bands of grid rows, each into a list of its own, joined in band order:
    // the same contacts in the same order as one walk over the whole grid.
    // One thread walks the bands in order, so it makes its contacts where
    // they end up.
    direct_ = OnOneThread();
    const size_t rowsABand = static_cast<size_t>((grid.rows + kBands - 1) / kBands);
    const size_t pairBands = WorkerPool::ChunkCount(static_cast<size_t>(grid.rows), rowsABand);
    if (pairParts_.size() < pairBands) {
        pairParts_.resize(pairBands);
    }
    Each(static_cast<size_t>(grid.rows), rowsABand, [&](size_t band, size_t begin, size_t end) {
        CrowdContacts& out = pairParts_[band];
        out.found.clear();
        for (size_t z = begin; z < end; ++z) {
            for (uint64_t x = 0; x < grid.columns; ++x) {
                PairsOfCell(out, x, z, step);
            }
        }
    });
    if (!direct_) {
        Join(pairParts_, pairBands);
    }
    between = rows.size();
}

void CrowdPass::PlaceForPairs()
{
    // Where each capsule's neighbours are tested: x, z and how far it
    // reaches (radius and lean), in grid order, padded to whole lanes.
    const size_t n = capsules.size();
    const size_t padded = n + kLanes;
    nearX_.resize(padded);
    nearZ_.resize(padded);
    nearReach_.resize(padded);
    plain_.resize(n);
    Each(n, kCapsulesARun, [&](size_t, size_t begin, size_t end) {
        for (size_t p = begin; p < end; ++p) {
            const uint32_t k = grid.inCell[p];
            nearX_[p] = position[k].x;
            nearZ_[p] = position[k].z;
            nearReach_[p] = radius[k] + lean[k];
            plain_[p] = upright[k] != 0u && radius[k] >= 0.0f ? 1u : 0u;
        }
    });
    std::fill(nearX_.begin() + static_cast<std::ptrdiff_t>(n), nearX_.end(), 0.0f);
    std::fill(nearZ_.begin() + static_cast<std::ptrdiff_t>(n), nearZ_.end(), 0.0f);
    std::fill(nearReach_.begin() + static_cast<std::ptrdiff_t>(n), nearReach_.end(), 0.0f);
}

void CrowdPass::PairsOfCell(CrowdContacts& out, uint64_t x, uint64_t z, float step)
{
    // Each capsule against the rest of its cell and four neighbours (the
    // other four see it from their side): in grid order the rest of its cell
    // and the next cell of the row follow each other, and so do the three
    // cells of the next row.
    const CrowdGrid& g = grid;
    const size_t here = static_cast<size_t>(z * g.columns + x);
    const uint32_t begin = g.cellStart[here];
    const uint32_t end = g.cellStart[here + 1];
    const uint32_t rowEnd = x + 1 < g.columns ? g.cellStart[here + 2] : end;
    uint32_t nextBegin = 0;
    uint32_t nextEnd = 0;
    if (z + 1 < g.rows) {
        const size_t below = here + static_cast<size_t>(g.columns);
        nextBegin = g.cellStart[x > 0 ? below - 1 : below];
        nextEnd = g.cellStart[x + 1 < g.columns ? below + 2 : below + 1];
    }
    for (uint32_t p = begin; p < end; ++p) {
        PairsInRange(out, p, p + 1, rowEnd, step);
        PairsInRange(out, p, nextBegin, nextEnd, step);
    }
}

void CrowdPass::PairsInRange(CrowdContacts& out, uint32_t p, uint32_t from, uint32_t to, float step)
{
    // A cheap first test: can the two be a contact at all (centres within
    // both radii, the reach, the travel and how far tilted segments lean)?
    // Four at a time on a bound a little looser than the exact one, which
    // then decides. Between two upright capsules Consider's own test is the
    // stricter (the same sums, the closest points' gap at least the centres'
    // along the ground), so the exact one is left to it.
    const uint32_t i = grid.inCell[p];
    const bool plain = plain_[p] != 0u;
    auto mayMeet = [&](uint32_t j) {
        const float dx = position[j].x - position[i].x;
        const float dz = position[j].z - position[i].z;
        const float limit = radius[i] + radius[j] + kContactReach + travel + lean[i] + lean[j];
        return dx * dx + dz * dz < limit * limit;
    };
    const CrowdLanes px = CrowdLanes{} + nearX_[p];
    const CrowdLanes pz = CrowdLanes{} + nearZ_[p];
    const CrowdLanes pl = CrowdLanes{} + (nearReach_[p] + kContactReach + travel);
    for (uint32_t q = from; q < to; q += kLanes) {
        CrowdLanes qx;
        CrowdLanes qz;
        CrowdLanes ql;
        std::memcpy(&qx, &nearX_[q], sizeof qx);
        std::memcpy(&qz, &nearZ_[q], sizeof qz);
        std::memcpy(&ql, &nearReach_[q], sizeof ql);
        const CrowdLanes dx = qx - px;
        const CrowdLanes dz = qz - pz;
        const CrowdLanes limit = pl + ql;
        const LaneBits near = dx * dx + dz * dz < limit * limit * kLooser + kLooserBy;
        if ((near[0] | near[1] | near[2] | near[3]) == 0) {
            continue;
        }
        for (uint32_t l = 0; l < kLanes && q + l < to; ++l) {
            if (near[l] != 0 && ((plain && plain_[q + l] != 0u) || mayMeet(grid.inCell[q + l]))) {
                Consider(out, i, grid.inCell[q + l], step);
            }
        }
    }
}

void CrowdPass::Consider(CrowdContacts& out, uint32_t i, uint32_t j, float step)
{
    const glm::vec3 d = position[j] - position[i];
    // Pairs that may meet during this step are contacts already (speculative
    // ones, which let the solve stop them at the surface): the reach grows by
    // how fast the two close in along the ground.
    const float apart = std::sqrt(d.x * d.x + d.z * d.z);
    float closing = 0.0f;
    if (apart > 1e-6f) {
        const CrowdState& vi = state[i];
        const CrowdState& vj = state[j];
        closing = std::max(0.0f, ((vi.v[0] - vj.v[0]) * d.x + (vi.v[2] - vj.v[2]) * d.z) / apart);
    }
    const float together = radius[i] + radius[j] + kContactReach + std::min(closing * step, travel);
    const CrowdCapsule& ci = capsules[i];
    const CrowdCapsule& cj = capsules[j];
    if ((ci.group & cj.mask) == 0 || (cj.group & ci.mask) == 0) {
        return;
    }
    glm::vec3 onI;
    glm::vec3 onJ;
    if (upright[i] != 0u && upright[j] != 0u) {
        ClosestOnUpright(position[i], std::abs(half[i].y), position[j], std::abs(half[j].y), onI, onJ);
    } else {
        const glm::vec3 pi = position[i] - half[i];
        const glm::vec3 pj = position[j] - half[j];
        float s = 0.0f;
        float t = 0.0f;
        ClosestOnSegments(pi, 2.0f * half[i], pj, 2.0f * half[j], s, t);
        onI = pi + 2.0f * half[i] * s;
        onJ = pj + 2.0f * half[j] * t;
    }
    const glm::vec3 gap = onJ - onI;
    const float distance2 = glm::dot(gap, gap);
    if (distance2 >= together * together) {
        return;
    }
    const float distance = std::sqrt(distance2);
    // Along the ground: the level part of the gap between the closest points,
    // else of the gap between the centres (segments crossing).
    glm::vec3 level(gap.x, 0.0f, gap.z);
    float len = glm::length(level);
    if (!(len > 1e-6f)) {
        level = glm::vec3(d.x, 0.0f, d.z);
        len = glm::length(level);
    }
    const glm::vec3 normal = len > 1e-6f ? level / len : glm::vec3(1.0f, 0.0f, 0.0f);
    const float w = state[i].w + state[j].w;
    AddRow(out, i, j, normal, distance - radius[i] - radius[j], w > 0.0f ? 1.0f / w : 0.0f,
           (onI + normal * radius[i] + onJ - normal * radius[j]) * 0.5f, cj.collider, cj.joinId);
}

void CrowdPass::AddRow(CrowdContacts& out, uint32_t a, uint32_t b, glm::vec3 normal, float separation, float share, glm::vec3 point,
                       uint32_t colliderB, uint32_t joinB)
{
    const CrowdRow row = MakeRow(a, b, normal, separation, share, inverseStep);
    const uint64_t key = PairKey(capsules[a].joinId, joinB);
    if (direct_) {
        rows.push_back(row);
        separations.push_back(separation);
        points.push_back(point);
        sides.emplace_back(capsules[a].collider, colliderB);
        pairKeys.push_back(key);
        return;
    }
    out.found.push_back(CrowdContacts::Found{row, separation, point, capsules[a].collider, colliderB, key});
}

void CrowdPass::BoxContacts(float step)
{
    // Runs of capsules in index order, each into a list of its own, joined
    // in order.
    const size_t n = capsules.size();
    const size_t runs = WorkerPool::ChunkCount(n, kCapsulesARun);
    if (boxes.empty()) {
        return;
    }
    BuildBoxGrid();
    direct_ = OnOneThread();
    if (boxParts_.size() < runs) {
        boxParts_.resize(runs);
    }
    Each(n, kCapsulesARun, [&](size_t run, size_t begin, size_t end) {
        CrowdContacts& out = boxParts_[run];
        out.found.clear();
        for (size_t k = begin; k < end; ++k) {
            BoxContactsOf(out, k, step);
        }
    });
    if (!direct_) {
        Join(boxParts_, runs);
    }
}

namespace {

// The cell along one axis of a grid that starts at `origin`: rounding keeps
// the order of the coordinates, so a coordinate between two others lands in
// a cell between theirs.
uint64_t CellAlong(float v, float origin, float cell, uint64_t count)
{
    const float q = (v - origin) / cell;
    if (!(q > 0.0f)) {
        return 0;
    }
    return q >= static_cast<float>(count) ? count - 1 : std::min(static_cast<uint64_t>(q), count - 1);
}

[[gnu::always_inline]] inline bool BoundsMeet(const glm::vec3& low, const glm::vec3& high, const CrowdBox& box)
{
    return !(low.x > box.hi.x || high.x < box.lo.x || low.y > box.hi.y || high.y < box.lo.y || low.z > box.hi.z || high.z < box.lo.z);
}

[[gnu::always_inline]] inline bool LayersMeet(const CrowdCapsule& c, const CrowdBox& box)
{
    return (c.group & box.mask) != 0 && (box.group & c.mask) != 0;
}

// Box grids: at most this many cells a side, each at least this wide (metres).
constexpr uint64_t kBoxCellsASide = 32;
constexpr float kLeastBoxCell = 2.0f;
// How far a capsule may reach out along the ground (beyond its radius and
// lean) and still use the box grid; and the slack the grid adds around each
// box, far more than any rounding of the coordinates it is used for.
constexpr float kBoxReachOut = 0.25f;
constexpr float kBoxSlack = 1.0f;
constexpr float kBoxGridRange = 1e5f;
// Fewer boxes than this are tested one by one: a level's ground and walls.
constexpr size_t kBoxGridFrom = 16;

} // namespace

void CrowdPass::BuildBoxGrid()
{
    CrowdBoxGrid& g = boxGrid;
    g.x0 = lowX;
    g.z0 = lowZ;
    g.margin = reach + kContactReach + kBoxReachOut;
    const float wide = std::max(highX - lowX, highZ - lowZ);
    g.cell = std::max(kLeastBoxCell, wide / static_cast<float>(kBoxCellsASide));
    g.columns = CellAlong(highX, lowX, g.cell, kBoxCellsASide) + 1;
    g.rows = CellAlong(highZ, lowZ, g.cell, kBoxCellsASide) + 1;
    if (boxes.size() < kBoxGridFrom) {
        g.margin = -1.0f; // a few boxes: testing each costs less than finding them
    }
    if (!(std::max(std::abs(lowX), std::abs(highX)) < kBoxGridRange && std::max(std::abs(lowZ), std::abs(highZ)) < kBoxGridRange)) {
        g.margin = -1.0f; // too far out for the slack: every capsule tests every box
    }
    for (const CrowdBox& box : boxes) {
        if (!(box.lo.x <= box.hi.x && box.lo.z <= box.hi.z)) {
            g.margin = -1.0f; // bounds that are not a box (not a number): the same
        }
    }
    if (g.margin < 0.0f) {
        g.columns = g.rows = 1;
    }
    const size_t cells = static_cast<size_t>(g.columns * g.rows);
    g.cellStart.assign(cells + 1, 0u);
    g.inCell.clear();
    const float out = g.margin + kBoxSlack;
    // Counted, then filled in box order: cell by cell, each box of a cell
    // once, in box order.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t b = 0; b < boxes.size() && g.margin >= 0.0f; ++b) {
            const CrowdBox& box = boxes[b];
            const uint64_t x0 = CellAlong(box.lo.x - out, g.x0, g.cell, g.columns);
            const uint64_t x1 = CellAlong(box.hi.x + out, g.x0, g.cell, g.columns);
            const uint64_t z0 = CellAlong(box.lo.z - out, g.z0, g.cell, g.rows);
            const uint64_t z1 = CellAlong(box.hi.z + out, g.z0, g.cell, g.rows);
            for (uint64_t z = z0; z <= z1; ++z) {
                for (uint64_t x = x0; x <= x1; ++x) {
                    const size_t c = static_cast<size_t>(z * g.columns + x);
                    if (pass == 0) {
                        ++g.cellStart[c + 1];
                    } else {
                        g.inCell[g.cellStart[c]++] = b;
                    }
                }
            }
        }
        if (pass == 0) {
            for (size_t c = 0; c < cells; ++c) {
                g.cellStart[c + 1] += g.cellStart[c];
            }
            g.inCell.resize(g.cellStart[cells]);
        } else {
            // Filling moved each cell's start to its end: shift back.
            for (size_t c = cells; c > 0; --c) {
                g.cellStart[c] = g.cellStart[c - 1];
            }
            g.cellStart[0] = 0;
        }
    }
}

void CrowdPass::BoxContactsOf(CrowdContacts& out, size_t k, float step)
{
    const CrowdState& v = state[k];
    const float speed = std::sqrt(v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2]);
    if (!std::isfinite(speed)) {
        return;
    }
    const glm::vec3 ends = glm::abs(half[k]) + glm::vec3(radius[k] + kContactReach + speed * step);
    const glm::vec3 low = position[k] - ends;
    const glm::vec3 high = position[k] + ends;
    const CrowdCapsule& c = capsules[k];
    const CrowdBoxGrid& g = boxGrid;
    if (ends.x <= g.margin && ends.z <= g.margin && std::isfinite(position[k].x) && std::isfinite(position[k].z)) {
        // Every box whose bounds this capsule's reach overlaps is listed in
        // the capsule's cell, in box order.
        const size_t cell = static_cast<size_t>(CellAlong(position[k].z, g.z0, g.cell, g.rows) * g.columns +
                                                CellAlong(position[k].x, g.x0, g.cell, g.columns));
        for (uint32_t q = g.cellStart[cell]; q < g.cellStart[cell + 1]; ++q) {
            const CrowdBox& box = boxes[g.inCell[q]];
            if (BoundsMeet(low, high, box) && LayersMeet(c, box)) {
                BoxContact(out, static_cast<uint32_t>(k), box, step);
            }
        }
        return;
    }
    for (const CrowdBox& box : boxes) {
        if (BoundsMeet(low, high, box) && LayersMeet(c, box)) {
            BoxContact(out, static_cast<uint32_t>(k), box, step);
        }
    }
}

void CrowdPass::BoxContact(CrowdContacts& out, uint32_t k, const CrowdBox& box, float step)
{
    // The nearest points, in the box's frame.
    const btMatrix3x3& basis = box.pose.getBasis();
    const btVector3 rel = btVector3(position[k].x, position[k].y, position[k].z) - box.pose.getOrigin();
    const btVector3 h(half[k].x, half[k].y, half[k].z);
    const btVector3 a = (rel - h) * basis; // transpose(basis) × v: into the box's frame
    const btVector3 b = (rel + h) * basis;
    const CapsuleBoxContact nearest = NearestCapsuleBoxContact(a, b, box.half, radius[k]);
    const glm::vec3 outwards = Glm(basis * nearest.normal);
    // Speculative, as between capsules, for whatever speed: a fall onto the
    // ground stops at its surface.
    const CrowdState& v = state[k];
    const float closing = std::max(0.0f, -(v.v[0] * outwards.x + v.v[1] * outwards.y + v.v[2] * outwards.z));
    if (nearest.separation >= kContactReach + closing * step) {
        return;
    }
    AddRow(out, k, static_cast<uint32_t>(capsules.size()), -outwards, nearest.separation, v.w > 0.0f ? 1.0f / v.w : 0.0f,
           Glm(box.pose * nearest.onBox) + outwards * (nearest.separation * 0.5f), box.collider, box.joinId);
}

void CrowdPass::WarmStart()
{
    // A pair that was in contact in the last step begins with most of the
    // impulse it ended that step with, as Bullet's solver does; a crowd that
    // presses on from step to step then settles in few sweeps. And the
    // contact bookkeeping of the same pairs: a pair touches when its surfaces
    // are within kTouchDistance, and keeps touching while within
    // kContactReach; the world reports the pairs that began.
    // The look-ups run by runs of contacts; the impulses are then added to
    // the capsules, each capsule taking its contacts in contact order.
    const size_t count = rows.size();
    friction.assign(count - between, glm::vec3(0.0f));
    touching.resize(count);
    known_.resize(count);
    const bool plain = recall.plain;
    if (plain) {
        previous_.resize(capsules.size());
        Each(capsules.size(), kCapsulesARun, [&](size_t, size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) {
                previous_[k] = recall.IndexOf(joinOf_[k]);
            }
        });
    }
    Each(count, kCapsulesARun * 4, [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (!plain && i + kAhead < end) {
                memory.Prefetch(pairKeys[i + kAhead]);
            }
            CrowdMemory::Entry last;
            const bool known = plain ? Recalled(i, last) : memory.Find(pairKeys[i], last);
            const bool was = known && last.touching;
            const float separation = separations[i];
            known_[i] = (known ? kKnown : 0u) | (was ? kWasTouching : 0u);
            touching[i] = (was && separation < kContactReach) || separation <= kTouchDistance ? 1u : 0u;
            if (known) {
                WarmStartRow(i, last);
            }
        }
    });
    CutBands();
    const bool inBands = bands > 1 && pool != nullptr && pool->Threads() > 1;
    for (size_t i = 0; i < count; ++i) {
        const bool was = (known_[i] & kWasTouching) != 0u;
        if (touching[i] != 0u && !was) {
            const CrowdRow& r = rows[i];
            begins.push_back(CrowdBegin{sides[i].first, sides[i].second, points[i], glm::vec3(r.nx, r.ny, r.nz)});
        }
        if (known_[i] != 0u && !inBands) {
            PushAlong(rows[i], state[rows[i].a], -1.0f);
            PushAlong(rows[i], state[rows[i].b], 1.0f);
            if (i >= between) {
                AddFriction(friction[i - between], state[rows[i].a]);
            }
        }
    }
    if (inBands) {
        AddWarmStartsInBands();
    }
}

bool CrowdPass::Recalled(size_t i, CrowdMemory::Entry& value) const
{
    // CrowdRecall::Find by the capsules' own indices, the likely places
    // first: a pair kept by the capsule that finds it now, else by the other
    // (found from its other side); a box contact by its capsule. Then the
    // other kind (a collider that was a box and is a capsule now, or the
    // other way round), which a plain step keeps only for one pair at most.
    const CrowdRow& r = rows[i];
    const auto high = static_cast<uint32_t>(pairKeys[i] >> 32);
    const auto low = static_cast<uint32_t>(pairKeys[i]);
    const uint32_t own = joinOf_[r.a];
    const uint32_t other = high == own ? low : high;
    const uint32_t mine = previous_[r.a];
    if (i < between) {
        const uint32_t theirs = previous_[r.b];
        return recall.PairKept(mine, other, value) || recall.PairKept(theirs, own, value) || recall.BoxKept(mine, other, value) ||
               recall.BoxKept(theirs, own, value);
    }
    if (recall.BoxKept(mine, other, value)) {
        return true;
    }
    const uint32_t theirs = recall.IndexOf(other);
    return recall.PairKept(mine, other, value) || recall.PairKept(theirs, own, value) || recall.BoxKept(theirs, own, value);
}

void CrowdPass::WarmStartRow(size_t i, const CrowdMemory::Entry& last)
{
    CrowdRow& r = rows[i];
    r.impulse = last.impulse * kWarmStart;
    if (i >= between) {
        // Friction along the ground as it is now.
        const glm::vec3 normal(r.nx, r.ny, r.nz);
        glm::vec3 f = last.friction * kWarmStart;
        f -= normal * glm::dot(f, normal);
        friction[i - between] = f;
    }
}

void CrowdPass::AddWarmStartsInBands()
{
    // Band k's pairs touch its capsules and the first grid row of band k + 1,
    // which takes band k's pairs before its own. So: every band's pairs on
    // all they touch but their own first row, side by side; then every
    // band's pairs on their own first row; then the box contacts, which come
    // after the pairs, by runs that keep each capsule's contacts together.
    const size_t n = capsules.size();
    rowOf_.resize(n);
    Each(n, kCapsulesARun, [&](size_t, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            rowOf_[k] = static_cast<uint32_t>(grid.cellOf[k] / grid.columns);
        }
    });
    for (const bool firstRows : {false, true}) {
        pool->For(bands, 1, [&](size_t band, size_t, size_t) {
            const uint32_t first = static_cast<uint32_t>(band) * bandRows;
            for (uint32_t i = bandStart[band]; i < bandStart[band + 1]; ++i) {
                const CrowdRow& r = rows[i];
                if (known_[i] == 0u) {
                    continue;
                }
                if ((rowOf_[r.a] == first) == firstRows) {
                    PushAlong(r, state[r.a], -1.0f);
                }
                if ((rowOf_[r.b] == first) == firstRows) {
                    PushAlong(r, state[r.b], 1.0f);
                }
            }
        });
    }
    const size_t boxCount = rows.size() - between;
    pool->For(boxCount, kCapsulesARun * 4, [&](size_t, size_t begin, size_t end) {
        // A capsule's contacts belong to the run its first one is in.
        size_t i = between + begin;
        while (begin > 0 && i < between + boxCount && rows[i].a == rows[between + begin - 1].a) {
            ++i;
        }
        for (; i < between + boxCount && (i < between + end || rows[i].a == rows[i - 1].a); ++i) {
            if (known_[i] != 0u) {
                PushAlong(rows[i], state[rows[i].a], -1.0f);
                AddFriction(friction[i - between], state[rows[i].a]);
            }
        }
    });
}

void CrowdPass::CutBands()
{
    // Bands of grid rows, from the capsule count and the grid alone; the
    // capsule pairs, which walk the grid row by row, band by band.
    const size_t n = capsules.size();
    const uint64_t deep = n < kThreadedFrom ? grid.rows : std::max(kLeastBandRows, (grid.rows + kMostBands - 1) / kMostBands);
    bandRows = static_cast<uint32_t>(deep);
    bands = static_cast<uint32_t>((grid.rows + deep - 1) / deep);
    const uint64_t cellsABand = grid.columns * bandRows;
    bandStart.assign(bands + 1, static_cast<uint32_t>(between));
    for (size_t i = between; i-- > 0;) {
        bandStart[grid.cellOf[rows[i].a] / cellsABand] = static_cast<uint32_t>(i);
    }
    for (uint32_t k = bands; k-- > 0;) {
        bandStart[k] = std::min(bandStart[k], bandStart[k + 1]);
    }
}

void CrowdPass::Sweeps(float step)
{
    // The solve's result depends on the order its contacts are taken in:
    // every capsule meets its contacts in contact order, one sweep after the
    // other, however the work is shared out (see SweepInWaves).
    Arrange();
    if (bands > 1) {
        SweepInWaves();
    } else {
        sweepsRun = 0;
        for (int sweep = 0; sweep < kSweeps; ++sweep) {
            ++sweepsRun;
            // The pairs first, then the boxes (two statements: the order of
            // a call's arguments is not fixed).
            const float pairs = SweepPairs<true>(0, between);
            const float largest = std::max(pairs, SweepBoxes<true>(0, boxRows_.size()));
            // Settled: no impulse of the sweep moved a capsule by a visible amount.
            if (largest * step < kSettled) {
                break;
            }
        }
    }
    Restore();
}

void CrowdPass::Arrange()
{
    const size_t n = capsules.size();
    // The sweeps' state in grid order: a band's capsules lie side by side.
    placeOf_.resize(n);
    placed_.resize(n);
    Each(n, kCapsulesARun, [&](size_t, size_t begin, size_t end) {
        for (size_t p = begin; p < end; ++p) {
            placeOf_[grid.inCell[p]] = static_cast<uint32_t>(p);
            const CrowdState& c = state[grid.inCell[p]];
            placed_[p] = CrowdSweepState{CrowdLanes{c.v[0], c.v[2], c.s[0], c.s[2]}, c.v[1], c.s[1], c.w, 0.0f};
        }
    });
    ArrangeRows();
}

void CrowdPass::ArrangeRows()
{
    // The capsule pairs stay in contact order, which walks the grid row by
    // row: each band's pairs follow each other. The box contacts go band by
    // band (a stable sort, which keeps each capsule's own order).
    const uint64_t cellsABand = grid.columns * bandRows;
    auto bandOf = [&](uint32_t capsule) { return static_cast<uint32_t>(grid.cellOf[capsule] / cellsABand); };
    boxStart.assign(bands + 1, 0u);
    for (size_t i = between; i < rows.size(); ++i) {
        ++boxStart[bandOf(rows[i].a) + 1];
    }
    for (uint32_t k = 0; k < bands; ++k) {
        boxStart[k + 1] += boxStart[k];
    }
    boxOrder.resize(rows.size() - between);
    next_.assign(boxStart.begin(), boxStart.end() - 1);
    for (size_t i = between; i < rows.size(); ++i) {
        boxOrder[next_[bandOf(rows[i].a)]++] = static_cast<uint32_t>(i);
    }
    pairRows_.resize(between);
    boxRows_.resize(rows.size() - between);
    Each(rows.size(), kCapsulesARun * 4, [&](size_t, size_t begin, size_t end) {
        for (size_t s = begin; s < end; ++s) {
            if (s < between) {
                const CrowdRow& r = rows[s];
                pairRows_[s] = CrowdPairRow{placeOf_[r.a], placeOf_[r.b], r.nx, r.nz, r.share, r.target, r.wanted, r.impulse, r.push};
                continue;
            }
            const size_t i = boxOrder[s - between];
            const CrowdRow& r = rows[i];
            const glm::vec3& f = friction[i - between];
            boxRows_[s - between] = CrowdBoxRow{placeOf_[r.a], r.nx, r.ny, r.nz, r.share, r.target, r.wanted, r.impulse, r.push, f.x, f.y, f.z};
        }
    });
}

void CrowdPass::SweepInWaves()
{
    // Band k's pairs (task P(s, k) of sweep s) touch its capsules and the
    // first grid row of band k + 1; its boxes (B(s, k)) its capsules only. One
    // thread takes, sweep by sweep, P(s, 0..) then B(s, 0..). Any order that
    // keeps that order between tasks touching the same capsules gives the same
    // bits: P(s, k) after P(s, k - 1), B(s - 1, k) and B(s - 1, k + 1);
    // B(s, k) after P(s, k). Tasks are listed by wave (P(s, k): 3s + k,
    // B(s, k): 3s + k + 1), each after all it waits for. All sweeps run: the
    // next one starts before the last has ended.
    sweepsRun = kSweeps;
    const uint32_t k = bands;
    if (pool == nullptr || pool->Threads() == 1) {
        for (int sweep = 0; sweep < kSweeps; ++sweep) {
            SweepPairs<false>(0, between);
            SweepBoxes<false>(0, boxRows_.size());
        }
        return;
    }
    if (waveBands_ != k) {
        waveBands_ = k;
        waves_.clear();
        for (uint32_t wave = 0; wave < 3 * (kSweeps - 1) + k + 1; ++wave) {
            for (uint32_t sweep = 0; sweep < static_cast<uint32_t>(kSweeps); ++sweep) {
                for (uint32_t kind = 0; kind < 2; ++kind) {
                    const int64_t band = static_cast<int64_t>(wave) - 3 * static_cast<int64_t>(sweep) - kind;
                    if (band >= 0 && band < static_cast<int64_t>(k)) {
                        waves_.push_back(WaveTask{sweep, static_cast<uint32_t>(band), kind});
                    }
                }
            }
        }
        pairsDone_ = std::make_unique<std::atomic<uint32_t>[]>(k);
        boxesDone_ = std::make_unique<std::atomic<uint32_t>[]>(k);
    }
    for (uint32_t b = 0; b < k; ++b) {
        pairsDone_[b].store(0, std::memory_order_relaxed);
        boxesDone_[b].store(0, std::memory_order_relaxed);
    }
    pool->For(waves_.size(), 1, [&](size_t task, size_t, size_t) { RunWaveTask(waves_[task]); });
}

void CrowdPass::RunWaveTask(const WaveTask& t)
{
    if (t.kind == 0) {
        if (t.band > 0) {
            WorkerPool::AwaitCount(pairsDone_[t.band - 1], t.sweep + 1);
        }
        if (t.sweep > 0) {
            WorkerPool::AwaitCount(boxesDone_[t.band], t.sweep);
            if (t.band + 1 < bands) {
                WorkerPool::AwaitCount(boxesDone_[t.band + 1], t.sweep);
            }
        }
        SweepPairs<false>(bandStart[t.band], bandStart[t.band + 1]);
        pairsDone_[t.band].store(t.sweep + 1, std::memory_order_release);
    } else {
        WorkerPool::AwaitCount(pairsDone_[t.band], t.sweep + 1);
        SweepBoxes<false>(boxStart[t.band], boxStart[t.band + 1]);
        boxesDone_[t.band].store(t.sweep + 1, std::memory_order_release);
    }
}

// Measured: the largest change of the sweep (which ends a sweep early);
// unmeasured, the compiler drops what only that needs.
template <bool kMeasured> float CrowdPass::SweepPairs(size_t begin, size_t end)
{
    CrowdSweepState* s = placed_.data();
    float largest = 0.0f;
    for (size_t i = begin; i < end; ++i) {
        CrowdPairRow& r = pairRows_[i];
        const float change = SweepPair(r, s[r.a], s[r.b]);
        if constexpr (kMeasured) {
            largest = std::max(largest, change);
        }
    }
    return largest;
}

template <bool kMeasured> float CrowdPass::SweepBoxes(size_t begin, size_t end)
{
    CrowdSweepState* s = placed_.data();
    float largest = 0.0f;
    for (size_t i = begin; i < end; ++i) {
        CrowdBoxRow& r = boxRows_[i];
        const float change = SweepBox(r, s[r.a]);
        if constexpr (kMeasured) {
            largest = std::max(largest, change);
        }
    }
    return largest;
}

void CrowdPass::Restore()
{
    const size_t n = capsules.size();
    Each(n, kCapsulesARun, [&](size_t, size_t begin, size_t end) {
        for (size_t p = begin; p < end; ++p) {
            const CrowdSweepState& c = placed_[p];
            CrowdState& to = state[grid.inCell[p]];
            to.v[0] = c.ground[0];
            to.v[1] = c.vy;
            to.v[2] = c.ground[1];
            to.s[0] = c.ground[2];
            to.s[1] = c.sy;
            to.s[2] = c.ground[3];
        }
    });
    Each(rows.size(), kCapsulesARun * 4, [&](size_t, size_t begin, size_t end) {
        for (size_t s = begin; s < end; ++s) {
            if (s < between) {
                rows[s].impulse = pairRows_[s].impulse;
                rows[s].push = pairRows_[s].push;
                continue;
            }
            const size_t i = boxOrder[s - between];
            const CrowdBoxRow& b = boxRows_[s - between];
            rows[i].impulse = b.impulse;
            rows[i].push = b.push;
            friction[i - between] = glm::vec3(b.fx, b.fy, b.fz);
        }
    });
}

void CrowdPass::StoreImpulses()
{
    // Each contact where it stands in contact order, under its capsule a:
    // the grid finds each capsule's pairs one after the other, and its box
    // contacts too, so each capsule's contacts of a kind are one run. The
    // runs of contacts write their own entries; a capsule's range is set by
    // the contacts at its ends.
    recall.plain = recall.Index(joinOf_, boxes);
    if (!recall.plain) {
        KeepInTable();
        return;
    }
    memory.Reset(0);
    const size_t count = rows.size();
    recall.ranges.assign(capsules.size(), CrowdRecall::Range{});
    recall.pairs.resize(between);
    recall.onBoxes.resize(count - between);
    Each(count, kCapsulesARun * 4, [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            KeepContact(i);
        }
    });
}

void CrowdPass::KeepContact(size_t i)
{
    const size_t count = rows.size();
    const uint32_t a = rows[i].a;
    const auto high = static_cast<uint32_t>(pairKeys[i] >> 32);
    const auto low = static_cast<uint32_t>(pairKeys[i]);
    const uint32_t other = (high == joinOf_[a] ? low : high) | (touching[i] != 0u ? CrowdRecall::kTouching : 0u);
    const bool first = i == 0 || i == between || rows[i - 1].a != a;
    const bool last = i + 1 == between || i + 1 == count || rows[i + 1].a != a;
    CrowdRecall::Range& range = recall.ranges[a];
    if (i < between) {
        recall.pairs[i] = CrowdRecall::Kept{other, rows[i].impulse};
        if (first) {
            range.pairsFrom = static_cast<uint32_t>(i);
        }
        if (last) {
            range.pairsTo = static_cast<uint32_t>(i + 1);
        }
        return;
    }
    const size_t j = i - between;
    const glm::vec3& f = friction[j];
    recall.onBoxes[j] = CrowdRecall::KeptOnBox{other, rows[i].impulse, f.x, f.y, f.z};
    if (first) {
        range.boxesFrom = static_cast<uint32_t>(j);
    }
    if (last) {
        range.boxesTo = static_cast<uint32_t>(j + 1);
    }
}

void CrowdPass::KeepInTable()
{
    // Join ids handed in twice, or too large for the ranges: a table of pair
    // keys, filled in contact order (where two contacts share a key, the last
    // is kept).
    const size_t count = rows.size();
    recall.ranges.clear();
    memory.Reset(count);
    for (size_t i = 0; i < count; ++i) {
        const glm::vec3 f = i >= between ? friction[i - between] : glm::vec3(0.0f);
        memory.Put(pairKeys[i], CrowdMemory::Entry{rows[i].impulse, f, touching[i] != 0u});
    }
}

void CrowdPass::WriteBack()
{
    const size_t n = capsules.size();
    results.assign(n + 1, CrowdResult{});
    for (const CrowdRow& r : rows) {
        results[r.a].touched = results[r.b].touched = true;
    }
    results.resize(n);
    Each(n, kCapsulesARun, [&](size_t, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            if (results[k].touched) {
                const CrowdState& st = state[k];
                results[k].velocity = glm::vec3(st.v[0], st.v[1], st.v[2]) - external_[k];
                results[k].move = glm::vec3(st.s[0], st.s[1], st.s[2]) * stepLength;
            }
        }
    });
}

} // namespace engine::physics

// ---- the world's side -------------------------------------------------------------

namespace engine {

using namespace physics;

void PhysicsWorld::Impl::RefreshCrowdLists()
{
    if (crowdBoxesStale) {
        crowdBoxesStale = false;
        crowd.boxes.clear();
        for (uint32_t i = 0; i < colliders.size(); ++i) {
            const ColliderSlot& s = colliders[i];
            if (s.collider == nullptr || s.role != Role::Static || s.state.shape != Collider::Shape::Box || s.state.trigger) {
                continue;
            }
            CrowdBox box = MakeCrowdBox(s.solo->getWorldTransform(), ToBt(s.extents));
            box.collider = i;
            box.joinId = keys[i].joinId;
            box.group = keys[i].group;
            box.mask = keys[i].mask;
            crowd.boxes.push_back(box);
        }
    }
    if (crowdBodiesStale) {
        crowdBodiesStale = false;
        crowdBodies.clear();
        crowdEntries.clear();
        for (uint32_t i = 0; i < bodies.size(); ++i) {
            const BodySlot& b = bodies[i];
            if (b.body == nullptr || !b.inWorld || !b.upright) {
                continue;
            }
            // A change of the capsule's fields or of the body's mass rebuilds
            // the body, which makes the list stale.
            const uint32_t slot = b.carried[0];
            const ColliderKey& key = keys[slot];
            crowdBodies.push_back(i);
            crowdEntries.push_back(CrowdEntry{b.rigid.get(), i, slot, key.extents.x, key.extents.y, b.rigid->getInvMass(), key.group, key.mask,
                                              key.joinId});
        }
    }
}

void PhysicsWorld::Impl::ForCapsules(const std::function<void(size_t)>& body)
{
    const size_t n = crowdBodies.size();
    if (n < kThreadedFrom) {
        for (size_t k = 0; k < n; ++k) {
            body(k);
        }
        return;
    }
    pool.For(n, kCapsulesARun, [&](size_t, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            body(k);
        }
    });
}

void PhysicsWorld::Impl::GatherCrowd(float step)
{
    crowd.capsules.resize(crowdBodies.size());
    ForCapsules([&](size_t k) { GatherCapsule(k, step); });
}

namespace {

// Capsules ahead whose Bullet bodies the crowd's gather and apply ask for.
constexpr size_t kCapsulesAhead = 8;

} // namespace

void PhysicsWorld::Impl::GatherCapsule(size_t k, float step)
{
    if (k + kCapsulesAhead < crowdEntries.size()) {
        const btRigidBody& ahead = *crowdEntries[k + kCapsulesAhead].rigid;
        __builtin_prefetch(&ahead.getWorldTransform().getBasis());
        __builtin_prefetch(&ahead.getWorldTransform().getOrigin());
        __builtin_prefetch(&ahead.getGravity());
        __builtin_prefetch(&ahead.getTotalForce());
    }
    const CrowdEntry& e = crowdEntries[k];
    const btRigidBody& rigid = *e.rigid;
    const btTransform& pose = rigid.getWorldTransform();
    CrowdCapsule& c = crowd.capsules[k];
    c.position = ToGlm(pose.getOrigin());
    c.half = ToGlm(pose.getBasis().getColumn(1)) * e.halfHeight;
    // The mirror holds the Bullet body's velocity once CheckBodies and the
    // build have pushed what code set.
    c.velocity = mirror[e.body].velocity;
    c.external = ToGlm((rigid.getTotalForce() * e.inverseMass + rigid.getGravity()) * step);
    c.inverseMass = e.inverseMass;
    c.radius = e.radius;
    c.group = e.group;
    c.mask = e.mask;
    c.joinId = e.joinId;
    c.collider = e.collider;
}

void PhysicsWorld::Impl::ApplyCrowd()
{
    if (crowd.results.empty()) {
        return;
    }
    // Each capsule's own body: the runs touch nothing in common.
    const size_t n = crowdEntries.size();
    ForCapsules([&](size_t k) {
        if (k + kCapsulesAhead < n && crowd.results[k + kCapsulesAhead].touched) {
            const btRigidBody& ahead = *crowdEntries[k + kCapsulesAhead].rigid;
            __builtin_prefetch(&ahead.getWorldTransform().getBasis());
            __builtin_prefetch(&ahead.getWorldTransform().getOrigin());
            __builtin_prefetch(&ahead.getInterpolationWorldTransform().getOrigin());
            __builtin_prefetch(&ahead.getLinearVelocity());
        }
        const CrowdResult& result = crowd.results[k];
        if (!result.touched) {
            return;
        }
        btRigidBody& rigid = *crowdEntries[k].rigid;
        rigid.setLinearVelocity(ToBt(result.velocity));
        if (result.move != glm::vec3(0.0f)) {
            btTransform pose = rigid.getWorldTransform();
            pose.setOrigin(pose.getOrigin() + ToBt(result.move));
            rigid.setWorldTransform(pose);
            rigid.setInterpolationWorldTransform(pose);
        }
    });
}

void PhysicsWorld::Impl::SolveCrowd(float step)
{
    if (!crowdPassOn) {
        crowd.Forget();
        return;
    }
    RefreshCrowdLists();
    crowd.pool = &pool;
    GatherCrowd(step);
    crowd.Step(step);
    ApplyCrowd();
}

} // namespace engine
