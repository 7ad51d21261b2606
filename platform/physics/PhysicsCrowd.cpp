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
// Bullet's, and so do integration, the broad phase and the queries.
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
#include "platform/physics/PhysicsInternal.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

using namespace physics;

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

// One sweep of one contact on one kind of motion of its two capsules (the
// velocities, or the position corrections): the impulse along the normal
// that brings their relative speed to `target` at least, added to `total`,
// what the contact has given so far, and never pulling. Returns the size of
// the change. A box is a capsule that nothing moves (inverse mass 0).
[[gnu::always_inline]] inline float Relax(const CrowdRow& r, float* a, float wa, float* b, float wb, float& total, float target)
{
    const float along = (b[0] - a[0]) * r.nx + (b[1] - a[1]) * r.ny + (b[2] - a[2]) * r.nz;
    const float sum = std::max(total + (target - along) * r.share, 0.0f);
    const float delta = sum - total;
    total = sum;
    const float da = delta * wa;
    const float db = delta * wb;
    a[0] -= r.nx * da;
    a[1] -= r.ny * da;
    a[2] -= r.nz * da;
    b[0] += r.nx * db;
    b[1] += r.ny * db;
    b[2] += r.nz * db;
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

void PhysicsWorld::Impl::SolveCrowd(float step)
{
    Crowd& c = crowd;
    c.rows.clear();
    c.separations.clear();
    c.points.clear();
    c.sides.clear();
    c.begins.clear();
    if (c.boxesStale) {
        c.boxesStale = false;
        c.boxes.clear();
        for (uint32_t i = 0; i < colliders.size(); ++i) {
            const ColliderSlot& s = colliders[i];
            if (s.collider == nullptr || s.role != Role::Static || s.state.shape != Collider::Shape::Box || s.state.trigger) {
                continue;
            }
            CrowdBox box;
            box.collider = i;
            box.pose = s.solo->getWorldTransform();
            box.half = ToBt(s.extents);
            btVector3 lo;
            btVector3 hi;
            btBoxShape(box.half).getAabb(box.pose, lo, hi);
            box.lo = Glm(lo);
            box.hi = Glm(hi);
            c.boxes.push_back(box);
        }
    }
    if (c.stale) {
        c.stale = false;
        c.bodies.clear();
        for (uint32_t i = 0; i < bodies.size(); ++i) {
            if (bodies[i].body != nullptr && bodies[i].inWorld && bodies[i].upright) {
                c.bodies.push_back(i);
            }
        }
    }
    const size_t n = c.bodies.size();
    if (n == 0 || !(step > 0.0f)) {
        c.memory.Reset(0);
        return;
    }

    // Gather: where each capsule is and how it will move in this step.
    c.position.resize(n);
    c.half.resize(n);
    // Index n is the world's anchor: static boxes, which nothing moves.
    c.velocity.resize(n + 1);
    c.velocity[n] = CrowdMotion{};
    c.radius.resize(n);
    c.collider.resize(n);
    c.group.resize(n);
    c.mask.resize(n);
    c.upright.resize(n);
    c.lean.resize(n);
    c.cellOf.resize(n);
    float reach = 0.0f;
    float fastest = 0.0f;
    glm::vec2 lo(std::numeric_limits<float>::infinity());
    glm::vec2 hi(-std::numeric_limits<float>::infinity());
    for (size_t k = 0; k < n; ++k) {
        const BodySlot& b = bodies[c.bodies[k]];
        const btRigidBody& rigid = *b.rigid;
        const btTransform& pose = rigid.getWorldTransform();
        const uint32_t slot = b.carried[0];
        const glm::vec3 extents = keys[slot].extents;
        c.collider[k] = slot;
        c.group[k] = keys[slot].group;
        c.mask[k] = keys[slot].mask;
        c.position[k] = Glm(pose.getOrigin());
        c.half[k] = Glm(pose.getBasis().getColumn(1)) * extents.y;
        c.upright[k] = c.half[k].x == 0.0f && c.half[k].z == 0.0f ? 1u : 0u;
        c.radius[k] = extents.x;
        const btVector3 v = rigid.getLinearVelocity() + (rigid.getTotalForce() * rigid.getInvMass() + rigid.getGravity()) * step;
        c.velocity[k] = CrowdMotion{v.x(), v.y(), v.z(), rigid.getInvMass()};
        fastest = std::max(fastest, std::sqrt(v.x() * v.x() + v.z() * v.z()));
        const glm::vec3 h = c.half[k];
        c.lean[k] = std::sqrt(h.x * h.x + h.z * h.z);
        reach = std::max(reach, extents.x + c.lean[k]);
        lo = glm::min(lo, glm::vec2(c.position[k].x, c.position[k].z));
        hi = glm::max(hi, glm::vec2(c.position[k].x, c.position[k].z));
    }
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) || !std::isfinite(hi.y)) {
        return; // a body far out of the world; Bullet alone handles this step
    }

    // The grid: cells at least as wide as two capsules within reach of each
    // other, counting what both may travel in this step.
    if (!std::isfinite(fastest)) {
        return;
    }
    // (at most kSpeculation: a faster pair is left to the position correction).
    const float travel = std::min(2.0f * fastest * step, kSpeculation);
    float cell = std::max(2.0f * reach + kContactReach + travel, 1e-3f);
    uint64_t columns = 1;
    uint64_t rows = 1;
    for (;;) {
        columns = static_cast<uint64_t>((hi.x - lo.x) / cell) + 1;
        rows = static_cast<uint64_t>((hi.y - lo.y) / cell) + 1;
        if (columns * rows <= kCellsPerBody * n + 16) {
            break;
        }
        cell *= std::sqrt(static_cast<float>(columns * rows) / static_cast<float>(kCellsPerBody * n));
        cell *= 1.01f;
    }
    const size_t cells = static_cast<size_t>(columns * rows);
    c.cellStart.assign(cells + 1, 0u);
    for (size_t k = 0; k < n; ++k) {
        const auto x = std::min(static_cast<uint64_t>((c.position[k].x - lo.x) / cell), columns - 1);
        const auto z = std::min(static_cast<uint64_t>((c.position[k].z - lo.y) / cell), rows - 1);
        c.cellOf[k] = static_cast<uint32_t>(z * columns + x);
        ++c.cellStart[c.cellOf[k] + 1];
    }
    for (size_t i = 0; i < cells; ++i) {
        c.cellStart[i + 1] += c.cellStart[i];
    }
    // Each cell's capsules in body slot order, so that the walk below, and
    // with it the solve, runs in the same order on every run. Filling from
    // the back moves each cell's end to its start: cellStart[i + 1] ends up
    // as the start of cell i, and one shift puts it in place.
    c.inCell.resize(n);
    for (size_t k = n; k-- > 0;) {
        c.inCell[--c.cellStart[c.cellOf[k] + 1]] = static_cast<uint32_t>(k);
    }
    for (size_t i = 0; i < cells; ++i) {
        c.cellStart[i] = c.cellStart[i + 1];
    }
    c.cellStart[cells] = static_cast<uint32_t>(n);

    // Pairs: each capsule against the rest of its cell and four neighbours
    // (the other four see it from their side).
    // A cheap first test, inlined in the walk: can the two be a contact at
    // all (centres within both radii, the reach and the travel)?
    auto mayMeet = [&](uint32_t i, uint32_t j) {
        const float dx = c.position[j].x - c.position[i].x;
        const float dz = c.position[j].z - c.position[i].z;
        // A tilted capsule's segment ends lean out sideways from its centre.
        const float limit = c.radius[i] + c.radius[j] + kContactReach + travel + c.lean[i] + c.lean[j];
        return dx * dx + dz * dz < limit * limit;
    };
    // A contact, as the sweeps take it: the closing speed it allows (the
    // gap over the step) and the parting speed the position correction asks
    // for (the overlap beyond kSlop, kPushRate of it per step).
    const float inverseStep = 1.0f / step;
    auto addRow = [&](uint32_t a, uint32_t b, glm::vec3 normal, float separation, float share, glm::vec3 point, uint32_t colliderA,
                      uint32_t colliderB) {
        const float depth = -separation - kSlop;
        c.rows.push_back(CrowdRow{a, b, normal.x, normal.y, normal.z, share, -std::max(separation, 0.0f) * inverseStep,
                                  depth > 0.0f ? depth * kPushRate * inverseStep : 0.0f, 0.0f, 0.0f});
        c.separations.push_back(separation);
        c.points.push_back(point);
        c.sides.emplace_back(colliderA, colliderB);
    };
    auto consider = [&](uint32_t i, uint32_t j) {
        const glm::vec3 d = c.position[j] - c.position[i];
        // Pairs that may meet during this step are contacts already
        // (speculative ones, which let the solve stop them at the surface):
        // the reach grows by how fast the two close in along the ground.
        const float apart = std::sqrt(d.x * d.x + d.z * d.z);
        float closing = 0.0f;
        if (apart > 1e-6f) {
            const CrowdMotion& vi = c.velocity[i];
            const CrowdMotion& vj = c.velocity[j];
            closing = std::max(0.0f, ((vi.x - vj.x) * d.x + (vi.z - vj.z) * d.z) / apart);
        }
        const float together = c.radius[i] + c.radius[j] + kContactReach + std::min(closing * step, travel);
        if ((c.group[i] & c.mask[j]) == 0 || (c.group[j] & c.mask[i]) == 0) {
            return;
        }
        glm::vec3 onI;
        glm::vec3 onJ;
        if (c.upright[i] != 0u && c.upright[j] != 0u) {
            // Both segments vertical: the closest points are level with each
            // other wherever the heights overlap, else the nearest ends.
            const float halfI = std::abs(c.half[i].y);
            const float halfJ = std::abs(c.half[j].y);
            const float bottom = std::max(c.position[i].y - halfI, c.position[j].y - halfJ);
            const float top = std::min(c.position[i].y + halfI, c.position[j].y + halfJ);
            float yi;
            float yj;
            if (bottom <= top) {
                yi = yj = (bottom + top) * 0.5f;
            } else if (c.position[i].y < c.position[j].y) {
                yi = c.position[i].y + halfI;
                yj = c.position[j].y - halfJ;
            } else {
                yi = c.position[i].y - halfI;
                yj = c.position[j].y + halfJ;
            }
            onI = glm::vec3(c.position[i].x, yi, c.position[i].z);
            onJ = glm::vec3(c.position[j].x, yj, c.position[j].z);
        } else {
            const glm::vec3 pi = c.position[i] - c.half[i];
            const glm::vec3 pj = c.position[j] - c.half[j];
            float s = 0.0f;
            float t = 0.0f;
            ClosestOnSegments(pi, 2.0f * c.half[i], pj, 2.0f * c.half[j], s, t);
            onI = pi + 2.0f * c.half[i] * s;
            onJ = pj + 2.0f * c.half[j] * t;
        }
        glm::vec3 gap = onJ - onI;
        float distance2 = glm::dot(gap, gap);
        if (distance2 >= together * together) {
            return;
        }
        float distance = std::sqrt(distance2);
        // Along the ground: the level part of the gap between the closest
        // points, else of the gap between the centres (segments crossing).
        glm::vec3 level(gap.x, 0.0f, gap.z);
        float len = glm::length(level);
        if (!(len > 1e-6f)) {
            level = glm::vec3(d.x, 0.0f, d.z);
            len = glm::length(level);
        }
        const glm::vec3 normal = len > 1e-6f ? level / len : glm::vec3(1.0f, 0.0f, 0.0f);
        const float w = c.velocity[i].inverseMass + c.velocity[j].inverseMass;
        addRow(i, j, normal, distance - c.radius[i] - c.radius[j], w > 0.0f ? 1.0f / w : 0.0f,
               (onI + normal * c.radius[i] + onJ - normal * c.radius[j]) * 0.5f, c.collider[i], c.collider[j]);
    };
    for (uint64_t z = 0; z < rows; ++z) {
        for (uint64_t x = 0; x < columns; ++x) {
            const size_t here = static_cast<size_t>(z * columns + x);
            const uint32_t begin = c.cellStart[here];
            const uint32_t end = c.cellStart[here + 1];
            if (begin == end) {
                continue;
            }
            for (uint32_t p = begin; p < end; ++p) {
                const uint32_t i = c.inCell[p];
                for (uint32_t q = p + 1; q < end; ++q) {
                    if (mayMeet(i, c.inCell[q])) {
                        consider(i, c.inCell[q]);
                    }
                }
                const int64_t around[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
                for (const auto& o : around) {
                    const int64_t nx = static_cast<int64_t>(x) + o[0];
                    const int64_t nz = static_cast<int64_t>(z) + o[1];
                    if (nx < 0 || nz < 0 || nx >= static_cast<int64_t>(columns) || nz >= static_cast<int64_t>(rows)) {
                        continue;
                    }
                    const size_t there = static_cast<size_t>(nz) * columns + static_cast<size_t>(nx);
                    for (uint32_t q = c.cellStart[there]; q < c.cellStart[there + 1]; ++q) {
                        if (mayMeet(i, c.inCell[q])) {
                            consider(i, c.inCell[q]);
                        }
                    }
                }
            }
        }
    }
    const size_t between = c.rows.size();

    // Capsules against static boxes: the nearest points, in the box's frame.
    for (size_t k = 0; k < n && !c.boxes.empty(); ++k) {
        const CrowdMotion& v = c.velocity[k];
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (!std::isfinite(speed)) {
            continue;
        }
        const glm::vec3 ends = glm::abs(c.half[k]) + glm::vec3(c.radius[k] + kContactReach + speed * step);
        const glm::vec3 low = c.position[k] - ends;
        const glm::vec3 high = c.position[k] + ends;
        for (const CrowdBox& box : c.boxes) {
            if (low.x > box.hi.x || high.x < box.lo.x || low.y > box.hi.y || high.y < box.lo.y || low.z > box.hi.z || high.z < box.lo.z) {
                continue;
            }
            const ColliderKey& boxKey = keys[box.collider];
            if ((c.group[k] & boxKey.mask) == 0 || (boxKey.group & c.mask[k]) == 0) {
                continue;
            }
            const btMatrix3x3& basis = box.pose.getBasis();
            const btVector3 rel = ToBt(c.position[k]) - box.pose.getOrigin();
            const btVector3 half = ToBt(c.half[k]);
            const btVector3 a = (rel - half) * basis; // transpose(basis) × v: into the box's frame
            const btVector3 b = (rel + half) * basis;
            const CapsuleBoxContact nearest = NearestCapsuleBoxContact(a, b, box.half, c.radius[k]);
            const glm::vec3 outwards = Glm(basis * nearest.normal);
            // Speculative, as between capsules, for whatever speed: a fall
            // onto the ground stops at its surface.
            const float closing = std::max(0.0f, -(v.x * outwards.x + v.y * outwards.y + v.z * outwards.z));
            if (nearest.separation >= kContactReach + closing * step) {
                continue;
            }
            addRow(static_cast<uint32_t>(k), static_cast<uint32_t>(n), -outwards, nearest.separation,
                   v.inverseMass > 0.0f ? 1.0f / v.inverseMass : 0.0f, Glm(box.pose * nearest.onBox) + outwards * (nearest.separation * 0.5f),
                   c.collider[k], box.collider);
        }
    }
    const size_t count = c.rows.size();
    if (count == 0) {
        c.memory.Reset(0);
        return;
    }

    // Solve. The sweeps' working set: each capsule's velocity and position
    // correction side by side (index n: the boxes, which nothing moves).
    c.state.resize(n + 1);
    for (size_t k = 0; k <= n; ++k) {
        const CrowdMotion& v = c.velocity[k];
        c.state[k] = CrowdState{{v.x, v.y, v.z}, v.inverseMass, {0.0f, 0.0f, 0.0f}, 0.0f};
    }
    c.friction.assign(count - between, glm::vec3(0.0f));
    // Warm start: a pair that was in contact in the last step begins with
    // most of the impulse it ended that step with, as Bullet's solver does;
    // a crowd that presses on from step to step then settles in few sweeps.
    auto pairOf = [this](const std::pair<uint32_t, uint32_t>& sides) {
        const uint32_t ja = keys[sides.first].joinId;
        const uint32_t jb = keys[sides.second].joinId;
        return ja < jb ? (uint64_t(ja) << 32 | jb) : (uint64_t(jb) << 32 | ja);
    };
    // The contact bookkeeping of the same pairs: a pair touches when its
    // surfaces are within kTouchDistance, and keeps touching while within
    // kContactReach; CollectContacts reports the pairs that began.
    c.remembered.Reset(count);
    c.touching.resize(count);
    c.pairKeys.resize(count);
    for (size_t i = 0; i < count; ++i) {
        c.pairKeys[i] = pairOf(c.sides[i]);
    }
    // The table is far larger than the caches and the keys land anywhere in
    // it: ask for the slot a few contacts ahead while working on this one.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            c.memory.Prefetch(c.pairKeys[i + kAhead]);
        }
        CrowdMemory::Entry last;
        const bool known = c.memory.Find(c.pairKeys[i], last);
        const float separation = c.separations[i];
        const bool was = known && last.touching;
        const bool now = (was && separation < kContactReach) || separation <= kTouchDistance;
        c.touching[i] = now ? 1u : 0u;
        if (now && !was) {
            c.begins.push_back(static_cast<uint32_t>(i));
        }
        if (!known) {
            continue;
        }
        CrowdRow& r = c.rows[i];
        r.impulse = last.impulse * kWarmStart;
        CrowdState& a = c.state[r.a];
        CrowdState& b = c.state[r.b];
        a.v[0] -= r.nx * r.impulse * a.w;
        a.v[1] -= r.ny * r.impulse * a.w;
        a.v[2] -= r.nz * r.impulse * a.w;
        b.v[0] += r.nx * r.impulse * b.w;
        b.v[1] += r.ny * r.impulse * b.w;
        b.v[2] += r.nz * r.impulse * b.w;
        if (i >= between) {
            // Friction along the ground as it is now.
            const glm::vec3 normal(r.nx, r.ny, r.nz);
            glm::vec3 f = last.friction * kWarmStart;
            f -= normal * glm::dot(f, normal);
            c.friction[i - between] = f;
            a.v[0] += f.x * a.w;
            a.v[1] += f.y * a.w;
            a.v[2] += f.z * a.w;
        }
    }
    // One sweep of one contact between two capsules: the velocities, then
    // the position corrections. Every contact takes part in both: one that
    // does not overlap asks for no parting, but keeps other corrections from
    // pushing its two capsules into each other.
    auto between2 = [](CrowdRow& r, CrowdState& a, CrowdState& b) {
        return std::max(Relax(r, a.v, a.w, b.v, b.w, r.impulse, r.target), Relax(r, a.s, a.w, b.s, b.w, r.push, r.wanted));
    };
    // The same against a box, which stays put, with friction: the impulse
    // along the surface that stops the capsule sliding, within the cone.
    auto onBox = [](CrowdRow& r, CrowdState& a, glm::vec3& rubbed) {
        float still[3] = {0.0f, 0.0f, 0.0f};
        const float pressed = Relax(r, a.v, a.w, still, 0.0f, r.impulse, r.target);
        const glm::vec3 v(a.v[0], a.v[1], a.v[2]);
        const glm::vec3 normal(r.nx, r.ny, r.nz);
        glm::vec3 total = rubbed - (v - normal * glm::dot(v, normal)) * r.share;
        const float most = kCrowdFriction * r.impulse;
        const float size2 = glm::dot(total, total);
        if (size2 > most * most) {
            total *= most / std::sqrt(size2);
        }
        const glm::vec3 slide = (total - rubbed) * a.w;
        rubbed = total;
        a.v[0] += slide.x;
        a.v[1] += slide.y;
        a.v[2] += slide.z;
        const float parted = Relax(r, a.s, a.w, still, 0.0f, r.push, r.wanted);
        return std::max({pressed, (std::abs(slide.x) + std::abs(slide.y) + std::abs(slide.z)) * r.share, parted});
    };
    CrowdState* state = c.state.data();
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        float largest = 0.0f;
        for (size_t i = 0; i < between; ++i) {
            CrowdRow& r = c.rows[i];
            largest = std::max(largest, between2(r, state[r.a], state[r.b]));
        }
        for (size_t i = between; i < c.rows.size(); ++i) {
            CrowdRow& r = c.rows[i];
            largest = std::max(largest, onBox(r, state[r.a], c.friction[i - between]));
        }
        // Settled: no impulse of the sweep moved a capsule by a visible amount.
        if (largest * step < kSettled) {
            break;
        }
    }

    // What the next step starts from.
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            c.remembered.Prefetch(c.pairKeys[i + kAhead]);
        }
        const glm::vec3 f = i >= between ? c.friction[i - between] : glm::vec3(0.0f);
        c.remembered.Put(c.pairKeys[i], CrowdMemory::Entry{c.rows[i].impulse, f, c.touching[i] != 0u});
    }
    std::swap(c.memory, c.remembered);

    // Write back what the contacts changed.
    c.touched.assign(n + 1, 0u);
    for (const CrowdRow& r : c.rows) {
        c.touched[r.a] = c.touched[r.b] = 1u;
    }
    for (size_t k = 0; k < n; ++k) {
        if (c.touched[k] == 0u) {
            continue;
        }
        btRigidBody& rigid = *bodies[c.bodies[k]].rigid;
        const glm::vec3 external = Glm((rigid.getTotalForce() * rigid.getInvMass() + rigid.getGravity()) * step);
        const CrowdState& st = c.state[k];
        rigid.setLinearVelocity(ToBt(glm::vec3(st.v[0], st.v[1], st.v[2]) - external));
        const glm::vec3 move = glm::vec3(st.s[0], st.s[1], st.s[2]) * step;
        if (move != glm::vec3(0.0f)) {
            btTransform pose = rigid.getWorldTransform();
            pose.setOrigin(pose.getOrigin() + ToBt(move));
            rigid.setWorldTransform(pose);
            rigid.setInterpolationWorldTransform(pose);
        }
    }
}

} // namespace engine
