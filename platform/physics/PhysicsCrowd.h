#pragma once

// The crowd pass (PhysicsCrowd.cpp): contacts of upright capsules with each
// other and with static solid boxes, found and solved on plain data. The
// world hands it the capsules and boxes before a step (CrowdPass::capsules,
// CrowdPass::boxes), runs CrowdPass::Step, then applies CrowdPass::results to
// its bodies and reports CrowdPass::begins with its other contacts. Nothing
// here reads the world. Only platform/physics/*.cpp and the physics tests
// include this header.

#include <LinearMath/btTransform.h>

#include <glm/vec3.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <utility>
#include <vector>

namespace engine {
class WorkerPool;
}

namespace engine::physics {

/// A contact point at most this far apart counts as touching: a pair of
/// colliders begins a contact at this distance. Once touching, a pair stays in
/// contact while Bullet keeps any point for it (or, for a pair of the crowd
/// pass, while it is within kContactReach), which gives resting contacts the
/// hysteresis they need.
inline constexpr float kTouchDistance = 0.005f;
/// An upright capsule this close (surface to surface) to another or to a box
/// is a contact of the crowd pass: about Bullet's own contact breaking distance.
inline constexpr float kContactReach = 0.02f;

/// One upright capsule as the world hands it to the pass.
struct CrowdCapsule {
    glm::vec3 position{0.0f}; // centre
    glm::vec3 half{0.0f};     // half of the segment between the cap centres
    glm::vec3 velocity{0.0f}; // now
    glm::vec3 external{0.0f}; // what forces and gravity add to it in the coming step
    float inverseMass = 0.0f;
    float radius = 0.0f;
    uint32_t group = 0; // the collider's layers
    uint32_t mask = 0;
    uint32_t joinId = 0;   // of its collider: names the pair across steps
    uint32_t collider = 0; // slot, handed back in `CrowdBegin`
};

/// A static solid box as the pass sees it.
struct CrowdBox {
    uint32_t collider = 0; // slot
    uint32_t joinId = 0;
    uint32_t group = 0;
    uint32_t mask = 0;
    btTransform pose = btTransform::getIdentity();
    btVector3 half{0.0f, 0.0f, 0.0f};
    glm::vec3 lo{0.0f}; // world bounds
    glm::vec3 hi{0.0f};
};

/// A box of `half` extents at `pose`, with its world bounds.
CrowdBox MakeCrowdBox(const btTransform& pose, const btVector3& half);

/// A pair of the pass that began to touch in the step.
struct CrowdBegin {
    uint32_t colliderA = 0; // the capsule's
    uint32_t colliderB = 0; // the other capsule's or the box's
    glm::vec3 point{0.0f};  // midway between the surfaces
    glm::vec3 normal{0.0f}; // from a towards b
};

/// What the pass changed of a capsule it touched.
struct CrowdResult {
    bool touched = false; // false: velocity and pose are the world's own
    glm::vec3 velocity{0.0f}; // to set, without the coming step's forces and gravity
    glm::vec3 move{0.0f};     // the position correction of the step
};

/// A capsule in the sweeps: velocity, inverse mass, position correction.
struct alignas(32) CrowdState {
    float v[3];
    float w;
    float s[3];
    float unused;
};

/// A pair of upright capsules, or an upright capsule and a box, within reach
/// of each other before a step: a contact as the sweeps take it.
struct CrowdRow {
    uint32_t a; // capsule indices (b: the boxes' anchor, the capsule count, for a box)
    uint32_t b;
    float nx, ny, nz; // normal, from a towards b
    float share;      // 1 / (inverse mass of a + of b)
    float target;     // relative speed along the normal to reach at least
    float wanted;     // parting speed the position correction asks for
    float impulse;    // accumulated
    float push;       // accumulated correction
};

/// Four floats side by side (the compiler's vector type, which maps onto the
/// machine's 4-wide registers).
using CrowdLanes = float __attribute__((vector_size(16)));

/// A capsule in the sweeps, laid out for them: `ground` holds the velocity's
/// and the correction's parts along the ground (vx, vz, sx, sz), which both
/// kinds of contact move; box contacts move the heights too.
struct alignas(32) CrowdSweepState {
    CrowdLanes ground;
    float vy;
    float sy;
    float w;
    float unused;
};

/// A pair of capsules as the sweeps take it: both by their place in grid
/// order (CrowdGrid::inCell), the normal along the ground (its y is 0).
struct CrowdPairRow {
    uint32_t a;
    uint32_t b;
    float nx, nz;
    float share;
    float target;
    float wanted;
    float impulse;
    float push;
};

/// A capsule on a box as the sweeps take it: the capsule by its place in grid
/// order, the box's normal, the friction impulse so far.
struct CrowdBoxRow {
    uint32_t a;
    float nx, ny, nz;
    float share;
    float target;
    float wanted;
    float impulse;
    float push;
    float fx, fy, fz;
};

/// The impulses of the pass's contacts at the end of a step, by pair of
/// collider join ids: an open-addressed table (key 0 marks an empty slot).
struct CrowdMemory {
    struct Entry {
        float impulse = 0.0f;
        glm::vec3 friction{0.0f};
        bool touching = false; // in contact, as the contact events count it
    };
    struct Slot {
        uint64_t key = 0; // 0: empty
        float impulse = 0.0f;
        float fx = 0.0f;
        float fy = 0.0f;
        float fz = 0.0f;
    };
    std::vector<Slot> slots; // key and values side by side: one cache line a probe
    /// Empties the table, sized for `capacity` pairs (at most half full).
    void Reset(size_t capacity);
    bool Find(uint64_t key, Entry& value) const;
    /// Starts loading the slot of `key` into the cache.
    void Prefetch(uint64_t key) const;
    /// Needs room: Reset with at least the number of pairs to be put.
    void Put(uint64_t key, const Entry& value);
};

/// The impulses of the pass's contacts at the end of a step, kept by capsule
/// in contact order: the contacts each capsule found (as side a of a pair,
/// and on boxes) under the join id of the other side, and which capsule of
/// the step had which join id. A pair is looked up among the contacts of the
/// capsules of both its join ids; the next step finds its contacts in about
/// the same order, so it reads these about in order, where a table of pair
/// keys far larger than the caches is read at random. A step whose capsules
/// and boxes do not have distinct join ids below kTouching keeps its
/// impulses in a CrowdMemory instead (`plain` false).
struct CrowdRecall {
    static constexpr uint32_t kTouching = 1u << 31; // in `other`: the pair touched
    struct Kept {
        uint32_t other; // join id, with kTouching
        float impulse;
    };
    struct KeptOnBox {
        uint32_t other;
        float impulse;
        float fx, fy, fz; // friction
    };
    struct Range {
        uint32_t pairsFrom = 0; // into pairs
        uint32_t pairsTo = 0;
        uint32_t boxesFrom = 0; // into onBoxes
        uint32_t boxesTo = 0;
    };
    std::vector<Kept> pairs;
    std::vector<KeptOnBox> onBoxes;
    std::vector<Range> ranges;    // of each capsule of the step
    std::vector<uint64_t> byJoin; // open-addressed: join id << 32 | capsule index (kBox for a box); all ones: empty
    bool plain = true;

    /// Keeps nothing (as after a step without capsules).
    void Clear();
    /// Fills byJoin with the step's join ids; false (plain) when two are the
    /// same or one does not fit below kTouching.
    bool Index(const std::vector<uint32_t>& joins, const std::vector<CrowdBox>& boxes); // joins: of each capsule
    /// What was kept for the pair of join ids of `key` (PairKey's order).
    bool Find(uint64_t key, CrowdMemory::Entry& value) const;
    /// The capsule of the step with this join id; kNotKept for none or a box.
    uint32_t IndexOf(uint32_t join) const;
    /// What that capsule kept for its pair with the capsule of join id
    /// `other`, or for its contact with the box of join id `other`.
    bool PairKept(uint32_t capsule, uint32_t other, CrowdMemory::Entry& value) const;
    bool BoxKept(uint32_t capsule, uint32_t other, CrowdMemory::Entry& value) const;
    static constexpr uint32_t kNotKept = 0xFFFFFFFFu;
};

/// Contacts as the pair finding makes them, in the order it makes them: one
/// list for each band of grid rows or run of capsules, joined in order.
struct CrowdContacts {
    struct Found {
        CrowdRow row;
        float separation;
        glm::vec3 point;
        uint32_t colliderA;
        uint32_t colliderB;
        uint64_t pairKey;
    };
    std::vector<Found> found;
};

/// A uniform grid over the ground plane; each cell lists its capsules in
/// index order.
struct CrowdGrid {
    float x0 = 0.0f; // the corner of cell 0
    float z0 = 0.0f;
    float cell = 1.0f; // width
    uint64_t columns = 1;
    uint64_t rows = 1;
    std::vector<uint32_t> cellOf;    // of each capsule
    std::vector<uint32_t> cellStart; // of each cell, into inCell; one past the last cell: the count
    std::vector<uint32_t> inCell;
};

/// The boxes on a grid over the ground plane: each cell lists, in box order,
/// every box that reaches within `margin` (and some slack) of it along the
/// ground. A capsule that reaches no further than `margin` from its centre
/// along the ground meets only the boxes of its own cell.
struct CrowdBoxGrid {
    float x0 = 0.0f; // the corner of cell 0
    float z0 = 0.0f;
    float cell = 1.0f;
    float margin = -1.0f; // negative: no capsule uses the grid
    uint64_t columns = 1;
    uint64_t rows = 1;
    std::vector<uint32_t> cellStart; // of each cell, into inCell; then the size
    std::vector<uint32_t> inCell;    // box indices
};

/// The pass. Its stages, run in this order by Step, each a function of its
/// own so that tests can run them one by one on hand-made data:
///   Gather        the capsules into parallel arrays, the grid's cell size;
///   GridPairs     the grid, and every capsule pair within reach (contacts);
///   BoxContacts   every capsule within reach of a box (the boxes on a grid
///                 of their own, so a capsule tests only those near it);
///   WarmStart     which pairs touch (and began to), last step's impulses,
///                 the sweeps' bands;
///   Sweeps        sequential impulses on velocities and corrections;
///   StoreImpulses the pairs' impulses and touching, for the next step, by
///                 capsule (CrowdRecall);
///   WriteBack     the results of each touched capsule.
///
/// With a pool of worker threads (`pool`), Gather and WriteBack run by runs of
/// capsules, GridPairs by bands of grid rows and BoxContacts by runs of
/// capsules, each into a list of its own, joined in order: the contacts come
/// out exactly as one thread makes them. The bands depend on the grid only (a
/// fixed number of them) and the runs on the capsule count. WarmStart's
/// look-ups run by runs too, and its impulses are added by the sweeps' bands
/// (below), each capsule taking its contacts in contact order; the pairs that
/// began are listed on the caller. StoreImpulses keeps the contacts by runs
/// (each where it stands in contact order).
///
/// The Sweeps solve the contacts in the same order on any thread count: each
/// capsule meets its contacts in contact order, sweep after sweep. From 1,024
/// capsules up they cut the grid into bands of at least two grid rows (the
/// cut depends on the grid only). A band's capsule pairs touch its capsules
/// and the next band's first row, its box contacts its capsules only; each
/// task (one band's pairs or boxes in one sweep) waits for the tasks before it
/// in that order that touch the same capsules, so the next sweep starts on the
/// first bands while the last is still on the others ("waves"). Every sweep
/// runs then (with fewer capsules, a sweep that changes nothing visible ends
/// the solve early).
class CrowdPass {
public:
    // ---- handed in by the world --------------------------------------------
    std::vector<CrowdCapsule> capsules;
    std::vector<CrowdBox> boxes;

    /// Runs the stages on its threads; none: the caller's thread alone.
    WorkerPool* pool = nullptr;

    // ---- handed back ---------------------------------------------------------
    std::vector<CrowdResult> results; // of each capsule; empty after a step with nothing to solve
    std::vector<CrowdBegin> begins;

    /// Every stage in turn. `step` is the step's length in seconds.
    void Step(float step);

    /// Forgets every pair (as a world without capsules does).
    void Forget();

    // ---- the stages ----------------------------------------------------------
    /// False when there is nothing to solve: no capsules, no positive step,
    /// or positions or speeds that are not finite (Bullet alone has the step).
    bool Gather(float step);
    void GridPairs(float step);
    void BoxContacts(float step);
    void WarmStart();
    void Sweeps(float step);
    void StoreImpulses();
    void WriteBack();

    // ---- the working data, read by tests ---------------------------------------
    std::vector<glm::vec3> position; // of each capsule (index n: none)
    std::vector<glm::vec3> half;
    std::vector<float> radius;
    std::vector<uint8_t> upright; // 1: the segment is exactly vertical
    std::vector<float> lean;      // how far the segment's ends reach out sideways
    float reach = 0.0f;           // the largest radius plus lean
    float fastest = 0.0f;         // the largest speed along the ground
    float travel = 0.0f;          // the furthest a pair may close in and still be a contact
    float lowX = 0.0f;            // the capsules' centres' bounds on the ground
    float lowZ = 0.0f;
    float highX = 0.0f;
    float highZ = 0.0f;
    CrowdGrid grid;
    CrowdBoxGrid boxGrid;
    std::vector<CrowdState> state; // the sweeps' working set (index n: the boxes, which nothing moves)
    std::vector<CrowdRow> rows;    // capsule pairs first, then capsule-box contacts
    size_t between = 0;            // the count of capsule pairs among rows
    std::vector<float> separations; // of each contact: surface gap before the step, negative when overlapping
    std::vector<glm::vec3> points;  // of each contact, midway between the surfaces
    std::vector<std::pair<uint32_t, uint32_t>> sides; // of each contact: the collider slots of a and b
    std::vector<uint64_t> pairKeys; // of each contact: its key in the impulse table
    std::vector<glm::vec3> friction; // of each contact with a box: accumulated friction impulse
    std::vector<uint8_t> touching;   // of each contact: 1 if the pair touches
    int sweepsRun = 0;               // by the last Sweeps
    float stepLength = 0.0f;         // of the step being solved, and its inverse
    float inverseStep = 0.0f;
    CrowdRecall recall;              // of the last step
    CrowdMemory memory;              // of the last step, if it was not plain (CrowdRecall)

    /// What the last step kept for the pair of join ids of `key`.
    bool Remembered(uint64_t key, CrowdMemory::Entry& value) const;
    // The sweeps' layout (Sweeps): bands of grid rows.
    uint32_t bands = 1;
    uint32_t bandRows = 1;            // grid rows a band
    std::vector<uint32_t> bandStart;  // of each band, into rows: its capsule pairs; then `between`
    std::vector<uint32_t> boxOrder;   // the box contacts (indices into rows), band by band
    std::vector<uint32_t> boxStart;   // of each band, into boxOrder; then its size

private:
    void Each(size_t count, size_t grain, const std::function<void(size_t chunk, size_t begin, size_t end)>& body);
    void GatherRun(size_t begin, size_t end, float* bounds);
    void BuildGrid();
    void Join(const std::vector<CrowdContacts>& parts, size_t count);
    void PlaceForPairs();
    void PairsOfCell(CrowdContacts& out, uint64_t x, uint64_t z, float step);
    void PairsInRange(CrowdContacts& out, uint32_t p, uint32_t from, uint32_t to, float step);
    void Consider(CrowdContacts& out, uint32_t i, uint32_t j, float step);
    void BuildBoxGrid();
    void BoxContactsOf(CrowdContacts& out, size_t k, float step);
    void BoxContact(CrowdContacts& out, uint32_t k, const CrowdBox& box, float step);
    void AddRow(CrowdContacts& out, uint32_t a, uint32_t b, glm::vec3 normal, float separation, float share, glm::vec3 point,
                uint32_t colliderB, uint32_t joinB);
    void WarmStartRow(size_t i, const CrowdMemory::Entry& last);
    void CutBands();
    void AddWarmStartsInBands();
    struct WaveTask {
        uint32_t sweep;
        uint32_t band;
        uint32_t kind; // 0: the band's pairs, 1: its boxes
    };
    void Arrange();
    void ArrangeRows();
    void SweepInWaves();
    void RunWaveTask(const WaveTask& task);
    template <bool kMeasured> float SweepPairs(size_t begin, size_t end);
    template <bool kMeasured> float SweepBoxes(size_t begin, size_t end);
    void Restore();
    void ForgetImpulses();
    void KeepContact(size_t i);
    void KeepInTable();
    bool Recalled(size_t i, CrowdMemory::Entry& value) const;

    bool OnOneThread() const;
    bool direct_ = false;                   // contacts go straight into rows and the lists beside it (one thread)
    std::vector<CrowdContacts> pairParts_;  // of the pair finding, by band
    std::vector<CrowdContacts> boxParts_;   // of the box contacts, by run
    std::vector<uint8_t> known_;            // of each contact: 1 if it was a contact last step, | 2 if it touched then
    std::vector<uint32_t> placeOf_;         // of each capsule: its place in grid order
    std::vector<float> nearX_;              // of each place in grid order (PlaceForPairs), padded
    std::vector<float> nearZ_;
    std::vector<float> nearReach_;          // radius and lean
    std::vector<uint8_t> plain_;            // 1: upright, radius not negative
    std::vector<uint32_t> joinOf_;          // of each capsule
    std::vector<glm::vec3> external_;       // of each capsule (WriteBack)
    std::vector<uint32_t> previous_;        // of each capsule: its index in the last step (CrowdRecall::IndexOf)
    std::vector<uint32_t> rowOf_;           // of each capsule: its grid row (AddWarmStartsInBands)
    std::vector<CrowdSweepState> placed_;   // the sweeps' state in grid order
    std::vector<CrowdPairRow> pairRows_;    // the sweeps' capsule pairs, in contact order
    std::vector<CrowdBoxRow> boxRows_;      // the sweeps' box contacts, in boxOrder
    std::vector<uint32_t> next_;            // (ArrangeRows)
    std::vector<WaveTask> waves_;           // the sweeps' tasks, wave by wave, for `waveBands_` bands
    uint32_t waveBands_ = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> pairsDone_; // of each band: sweeps of its pairs done
    std::unique_ptr<std::atomic<uint32_t>[]> boxesDone_; // and of its boxes
};

} // namespace engine::physics
