// The queries: overlap spheres and rays, on Bullet's broad-phase trees and
// the exact shape tests of PhysicsShapes.cpp.
#include "platform/physics/PhysicsInternal.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine {

using namespace physics;

namespace {

// Rays of unlimited length stop here (metres).
constexpr float kRayReach = 1.0e5f;

// Sorts keys by their upper 32 bits, keeping the order of equal ones: the
// same order as sorting the whole keys when the lower bits ascend as found.
// Four stable byte passes, each skipped when every key has the same byte.
void SortByUpperHalf(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch)
{
    if (keys.size() < 64) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    scratch.resize(keys.size());
    uint32_t counts[4][256] = {};
    for (uint64_t k : keys) {
        for (int pass = 0; pass < 4; ++pass) {
            ++counts[pass][(k >> (32 + 8 * pass)) & 0xFFu];
        }
    }
    for (int pass = 0; pass < 4; ++pass) {
        uint32_t* count = counts[pass];
        const uint64_t first = (keys.front() >> (32 + 8 * pass)) & 0xFFu;
        if (count[first] == keys.size()) {
            continue;
        }
        uint32_t offset = 0;
        for (int b = 0; b < 256; ++b) {
            const uint32_t n = count[b];
            count[b] = offset;
            offset += n;
        }
        for (uint64_t k : keys) {
            scratch[count[(k >> (32 + 8 * pass)) & 0xFFu]++] = k;
        }
        keys.swap(scratch);
    }
}

// The same order by bucketing on the distance itself: keys go to one of
// keys.size() buckets by their upper half read as a non-negative float (a
// mapping that never decreases as the key grows), then an insertion pass
// puts each bucket in order. Distances inside a sphere spread evenly enough
// that buckets hold one or two keys, so this is three passes where the radix
// sort needs five. Falls back to it for distances without a finite bound.
void SortByDistance(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch, std::vector<uint32_t>& counts, std::vector<uint32_t>& buckets,
                    float largest)
{
    const size_t n = keys.size();
    if (n < 64 || !(largest > 0.0f) || !std::isfinite(largest)) {
        SortByUpperHalf(keys, scratch);
        return;
    }
    const float scale = static_cast<float>(n) / largest;
    const auto last = static_cast<float>(n - 1);
    // Each key's bucket, worked out once: a NaN or anything past the last
    // bucket goes to the last.
    buckets.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const float at = std::bit_cast<float>(static_cast<uint32_t>(keys[i] >> 32)) * scale;
        buckets[i] = static_cast<uint32_t>(at < last ? at : last);
    }
    counts.assign(n + 1, 0u);
    for (size_t i = 0; i < n; ++i) {
        ++counts[buckets[i] + 1];
    }
    for (size_t b = 1; b <= n; ++b) {
        counts[b] += counts[b - 1];
    }
    scratch.resize(n);
    for (size_t i = 0; i < n; ++i) {
        scratch[counts[buckets[i]]++] = keys[i];
    }
    for (size_t i = 1; i < n; ++i) {
        uint64_t k = scratch[i];
        size_t j = i;
        while (j > 0 && scratch[j - 1] > k) {
            scratch[j] = scratch[j - 1];
            --j;
        }
        scratch[j] = k;
    }
    keys.swap(scratch);
}

// From this many Bullet objects up, on more than one thread, FindLoose runs
// on the pool, in runs of this many objects.
constexpr size_t kLooseThreadedFrom = 1024;
constexpr size_t kLooseARun = 512;

// How much the capsule boxes of ShapeBounds are widened for rounding: a
// share of the extent and of the distance from the origin.
constexpr btScalar kBoundsWiden = 1.0e-5f;
constexpr btScalar kBoundsSlack = 1.0e-6f;

// A box that holds the shape of `object` where it is now. For a capsule
// (the characters, nearly every object of a battle) it is worked out here:
// the segment widened by the radius, and a hair more for rounding, in a
// fraction of the virtual call's work. Anything else takes Bullet's own box.
// FindLoose only asks whether the shape is still inside its box in the tree
// and, if not, keeps this box to test it by; the queries then test the shape
// itself, so any box that holds the shape gives the same results.
void ShapeBounds(const btCollisionObject& object, btVector3& lo, btVector3& hi)
{
    const btCollisionShape& shape = *object.getCollisionShape();
    const btTransform& pose = object.getWorldTransform();
    if (shape.getShapeType() != CAPSULE_SHAPE_PROXYTYPE) {
        shape.getAabb(pose, lo, hi);
        return;
    }
    const auto& capsule = static_cast<const btCapsuleShape&>(shape);
    const btVector3 axis = pose.getBasis().getColumn(capsule.getUpAxis());
    const btVector3& centre = pose.getOrigin();
    const btScalar half = capsule.getHalfHeight();
    const btScalar radius = capsule.getRadius();
    for (int i = 0; i < 3; ++i) {
        const btScalar reach = std::abs(axis[i]) * half + radius;
        const btScalar extent = reach + kBoundsWiden * reach + kBoundsSlack * (1.0f + std::abs(centre[i]));
        lo[i] = centre[i] - extent;
        hi[i] = centre[i] + extent;
    }
}

} // namespace

// ---- queries --------------------------------------------------------------------

template <class Fn>
void PhysicsWorld::Impl::ForEachCarried(const btCollisionObject& object, Fn&& fn) const
{
    int own = object.getUserIndex();
    if (own >= 0) {
        fn(static_cast<uint32_t>(own), -1);
        return;
    }
    int body = object.getUserIndex3();
    if (body < 0) {
        return;
    }
    const BodySlot& b = bodies[static_cast<uint32_t>(body)];
    if (b.compound != nullptr) {
        for (size_t i = 0; i < b.carried.size(); ++i) {
            if (b.carried[i] != kNone) {
                fn(b.carried[i], static_cast<int>(i));
            }
        }
    }
}

WorldShape PhysicsWorld::Impl::ShapeOf(const ColliderKey& key, const btCollisionObject& object, int child) const
{
    btTransform x = object.getWorldTransform();
    if (child >= 0) {
        const BodySlot& b = bodies[static_cast<uint32_t>(object.getUserIndex3())];
        x = x * b.compound->getChildTransform(child);
    }
    WorldShape w;
    w.shape = key.shape;
    w.centre = ToGlm(x.getOrigin());
    const btMatrix3x3& basis = x.getBasis();
    if (key.shape == Collider::Shape::Capsule) {
        w.axes[1] = ToGlm(basis.getColumn(1));
    } else if (key.shape == Collider::Shape::Box) {
        for (int i = 0; i < 3; ++i) {
            w.axes[i] = ToGlm(basis.getColumn(i));
        }
    }
    w.extents = key.extents;
    return w;
}

void PhysicsWorld::Impl::FindLoose()
{
    if (!looseStale) {
        return;
    }
    looseStale = false;
    loose.clear();
    looseLow.clear();
    looseHigh.clear();
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    const auto count = static_cast<size_t>(objects.size());
    looseMark.assign(count, 0u);
    // Each run marks its own objects and lists its loose ones; the lists are
    // joined in run order, as one walk finds them.
    const bool threaded = pool.Threads() > 1 && count >= kLooseThreadedFrom;
    const size_t runs = threaded ? WorkerPool::ChunkCount(count, kLooseARun) : 1;
    if (looseRuns.size() < runs) {
        looseRuns.resize(runs);
    }
    if (threaded) {
        pool.For(count, kLooseARun, [&](size_t run, size_t begin, size_t end) { FindLooseRun(begin, end, looseRuns[run]); });
    } else {
        FindLooseRun(0, count, looseRuns[0]);
    }
    for (size_t run = 0; run < runs; ++run) {
        for (uint32_t i : looseRuns[run]) {
            btVector3 lo;
            btVector3 hi;
            ShapeBounds(*objects[static_cast<int>(i)], lo, hi);
            loose.push_back(objects[static_cast<int>(i)]);
            looseLow.push_back(lo);
            looseHigh.push_back(hi);
        }
    }
}

void PhysicsWorld::Impl::FindLooseRun(size_t begin, size_t end, std::vector<uint32_t>& marked)
{
    marked.clear();
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    for (size_t i = begin; i < end; ++i) {
        const btCollisionObject& object = *objects[static_cast<int>(i)];
        // Static objects move only in a step (SyncIn), which boxes them anew.
        const auto* proxy = static_cast<const btDbvtProxy*>(object.getBroadphaseHandle());
        if (object.isStaticObject() || proxy == nullptr) {
            continue;
        }
        btVector3 lo;
        btVector3 hi;
        ShapeBounds(object, lo, hi);
        if (!proxy->leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi))) {
            looseMark[i] = 1u;
            marked.push_back(static_cast<uint32_t>(i));
        }
    }
}

bool PhysicsWorld::Impl::IsLoose(const btCollisionObject& object) const
{
    const int i = object.getWorldArrayIndex();
    return i >= 0 && static_cast<size_t>(i) < looseMark.size() && looseMark[static_cast<size_t>(i)] != 0u;
}

namespace {

// The enlarged box the broad phase's tree keeps of a proxy (it holds the
// object where the last step left it, unless the object is loose).
const btDbvtVolume& TreeBox(const btBroadphaseProxy& proxy) { return static_cast<const btDbvtProxy&>(proxy).leaf->volume; }

bool BoxNearSphere(const btVector3& lo, const btVector3& hi, glm::vec3 centre, float r2)
{
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float below = lo[i] - centre[i];
        const float above = centre[i] - hi[i];
        const float out = below > 0.0f ? below : (above > 0.0f ? above : 0.0f);
        d2 += out * out;
    }
    return d2 <= r2;
}

} // namespace

template <class Fn>
void PhysicsWorld::Impl::ForEachNearSphere(glm::vec3 centre, float radius, Fn&& fn)
{
    // The broad phase's own box query over the sphere's bounds, and the loose
    // objects; each box is then tested against the sphere itself.
    struct Visit : btBroadphaseAabbCallback {
        const Impl* world;
        glm::vec3 centre;
        float r2;
        Fn* fn;
        bool process(const btBroadphaseProxy* proxy) override
        {
            const auto& object = *static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const btDbvtVolume& box = TreeBox(*proxy);
            if (BoxNearSphere(box.Mins(), box.Maxs(), centre, r2) && !world->IsLoose(object)) {
                (*fn)(object);
            }
            return true;
        }
    };
    Visit visit;
    visit.world = this;
    visit.centre = centre;
    visit.r2 = radius * radius;
    visit.fn = &fn;
    broadphase.aabbTest(ToBt(centre - glm::vec3(radius)), ToBt(centre + glm::vec3(radius)), visit);
    for (size_t k = 0; k < loose.size(); ++k) {
        if (BoxNearSphere(looseLow[k], looseHigh[k], centre, visit.r2)) {
            fn(*loose[k]);
        }
    }
}

template <class Fn>
void PhysicsWorld::Impl::ForEachOnRay(glm::vec3 origin, glm::vec3 direction, float& maxDistance, Fn&& fn)
{
    // The broad phase's own ray query up to the reach; each proxy's box is
    // then tested against the ray up to the nearest hit found so far
    // (maxDistance shrinks as nearer hits are found).
    struct Visit : btBroadphaseRayCallback {
        const Impl* world;
        glm::vec3 origin;
        glm::vec3 direction;
        glm::vec3 inverse;
        float* maxDistance;
        Fn* fn;
        bool HitsBox(const btVector3& lo, const btVector3& hi) const
        {
            float tNear = 0.0f;
            float tFar = *maxDistance;
            for (int i = 0; i < 3; ++i) {
                const float o = origin[i];
                if (direction[i] == 0.0f) {
                    if (o < lo[i] || o > hi[i]) {
                        return false;
                    }
                    continue;
                }
                float t1 = (lo[i] - o) * inverse[i];
                float t2 = (hi[i] - o) * inverse[i];
                if (t1 > t2) {
                    std::swap(t1, t2);
                }
                tNear = std::max(tNear, t1);
                tFar = std::min(tFar, t2);
                if (tNear > tFar) {
                    return false;
                }
            }
            return true;
        }
        bool process(const btBroadphaseProxy* proxy) override
        {
            const auto& object = *static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const btDbvtVolume& box = TreeBox(*proxy);
            if (HitsBox(box.Mins(), box.Maxs()) && !world->IsLoose(object)) {
                (*fn)(object);
            }
            return true;
        }
    };
    Visit visit;
    visit.world = this;
    visit.origin = origin;
    visit.direction = direction;
    visit.maxDistance = &maxDistance;
    visit.fn = &fn;
    for (int i = 0; i < 3; ++i) {
        visit.inverse[i] = direction[i] == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / direction[i];
        // What the tree's walk reads: the inverse (large, not infinite, for
        // an axis the ray does not move along) and its signs.
        visit.m_rayDirectionInverse[i] = direction[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : visit.inverse[i];
        visit.m_signs[i] = visit.m_rayDirectionInverse[i] < 0.0f ? 1u : 0u;
    }
    visit.m_lambda_max = maxDistance;
    broadphase.rayTest(ToBt(origin), ToBt(origin + direction * maxDistance), visit);
    for (size_t k = 0; k < loose.size(); ++k) {
        if (visit.HitsBox(looseLow[k], looseHigh[k])) {
            fn(*loose[k]);
        }
    }
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(glm::vec3 centre, float radius, uint32_t mask) const
{
    std::vector<Collider*> out;
    OverlapSphere(centre, radius, out, mask);
    return out;
}

void PhysicsWorld::Impl::FlatColliders::Clear()
{
    for (std::vector<float>* v : {&halfLength, &cx, &cy, &cz, &ax, &ay, &az, &abx, &aby, &abz, &len2, &radius, &reach}) {
        v->clear();
    }
    object.clear();
    child.clear();
    group.clear();
    index.clear();
    boxObject.clear();
    boxChild.clear();
    boxExtents.clear();
    boxShape.clear();
    boxes.clear();
    boxGroup.clear();
    collider.clear();
    sequence.clear();
    magnitude = 0.0f;
}

void PhysicsWorld::Impl::RebuildFlatLayout()
{
    // Objects join the world at the end of its list and leave it by taking
    // the last one's place, and a collider changes its shape, layers or
    // body only by leaving and joining again: while none left, the objects
    // laid out keep their entries, and the new ones are appended.
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    const auto count = static_cast<size_t>(objects.size());
    if (flatRemoved || flatObjects > count) {
        flat.Clear();
        flatObjects = 0;
        flatRemoved = false;
    }
    for (int i = static_cast<int>(flatObjects); i < objects.size(); ++i) {
        const btCollisionObject& object = *objects[i];
        ForEachCarried(object, [&](uint32_t index, int child) {
            const ColliderKey& key = keys[index];
            if (key.collider == nullptr) {
                return;
            }
            const auto at = static_cast<uint32_t>(flat.collider.size());
            flat.collider.push_back(key.collider);
            flat.sequence.push_back(key.sequence);
            if (key.shape == Collider::Shape::Box) {
                flat.boxObject.push_back(&object);
                flat.boxChild.push_back(child);
                flat.boxExtents.push_back(key.extents);
                flat.boxes.push_back(at);
                flat.boxGroup.push_back(key.group);
                return;
            }
            const bool capsule = key.shape == Collider::Shape::Capsule;
            flat.object.push_back(&object);
            flat.child.push_back(child);
            flat.halfLength.push_back(capsule ? key.extents.y : 0.0f);
            flat.radius.push_back(key.extents.x);
            const float bound = key.extents.x + (capsule ? key.extents.y : 0.0f);
            flat.reach.push_back(bound * 1.001f + 1e-3f);
            flat.group.push_back(key.group);
            flat.index.push_back(at);
        });
    }
    flatObjects = count;
    const size_t n = flat.object.size();
    for (std::vector<float>* v : {&flat.cx, &flat.cy, &flat.cz, &flat.ax, &flat.ay, &flat.az, &flat.abx, &flat.aby, &flat.abz, &flat.len2}) {
        v->resize(n);
    }
    flat.boxShape.resize(flat.boxObject.size());
}

namespace {

// From this many spheres and capsules up, on more than one thread, their
// poses are read on the pool, in runs of this many.
constexpr size_t kFlatThreadedFrom = 1024;
constexpr size_t kFlatARun = 512;

// The pose of a collider's object, times its child's frame in the compound
// shape, as ShapeOf forms it.
btTransform FlatPose(const PhysicsWorld::Impl& w, const btCollisionObject& object, int child)
{
    btTransform x = object.getWorldTransform();
    if (child >= 0) {
        x = x * w.bodies[static_cast<uint32_t>(object.getUserIndex3())].compound->getChildTransform(child);
    }
    return x;
}

// The poses of spheres and capsules [begin, end) of the flat list; returns
// the largest of their magnitudes (FlatColliders::magnitude), or infinity if
// any is not finite. Writes their own entries only.
float RefreshFlatRun(const PhysicsWorld::Impl& w, PhysicsWorld::Impl::FlatColliders& f, size_t begin, size_t end)
{
    // The objects lie apart in memory: ask for the poses a few ahead.
    constexpr size_t kAhead = 8;
    float magnitude = 0.0f;
    bool finite = true;
    for (size_t i = begin; i < end; ++i) {
        if (i + kAhead < end) {
            const auto* ahead = reinterpret_cast<const char*>(&f.object[i + kAhead]->getWorldTransform());
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(btTransform) - 1);
        }
        const btTransform x = FlatPose(w, *f.object[i], f.child[i]);
        // As SphereOverlaps and ClosestOnSegment compute them; a sphere's
        // segment is its centre.
        const glm::vec3 centre = ToGlm(x.getOrigin());
        const glm::vec3 half = f.halfLength[i] > 0.0f ? ToGlm(x.getBasis().getColumn(1)) * f.halfLength[i] : glm::vec3(0.0f);
        const glm::vec3 a = centre - half;
        const glm::vec3 ab = (centre + half) - a;
        f.cx[i] = centre.x;
        f.cy[i] = centre.y;
        f.cz[i] = centre.z;
        f.ax[i] = a.x;
        f.ay[i] = a.y;
        f.az[i] = a.z;
        f.abx[i] = ab.x;
        f.aby[i] = ab.y;
        f.abz[i] = ab.z;
        f.len2[i] = glm::dot(ab, ab);
        const float size = std::abs(centre.x) + std::abs(centre.y) + std::abs(centre.z) + f.radius[i] + std::abs(ab.x) + std::abs(ab.y) + std::abs(ab.z);
        finite = finite && size <= std::numeric_limits<float>::max();
        magnitude = std::max(magnitude, size);
    }
    return finite ? magnitude : std::numeric_limits<float>::infinity();
}

} // namespace

void PhysicsWorld::Impl::RefreshFlatPoses()
{
    FlatColliders& f = flat;
    const size_t n = f.object.size();
    if (pool.Threads() > 1 && n >= kFlatThreadedFrom) {
        // The largest of the runs' magnitudes is the largest of all.
        std::vector<float> runs(WorkerPool::ChunkCount(n, kFlatARun), 0.0f);
        pool.For(n, kFlatARun, [&](size_t run, size_t begin, size_t end) { runs[run] = RefreshFlatRun(*this, f, begin, end); });
        f.magnitude = *std::max_element(runs.begin(), runs.end());
    } else {
        f.magnitude = RefreshFlatRun(*this, f, 0, n);
    }
    for (size_t k = 0; k < f.boxObject.size(); ++k) {
        const btTransform x = FlatPose(*this, *f.boxObject[k], f.boxChild[k]);
        WorldShape& shape = f.boxShape[k];
        shape.shape = Collider::Shape::Box;
        shape.centre = ToGlm(x.getOrigin());
        for (int i = 0; i < 3; ++i) {
            shape.axes[i] = ToGlm(x.getBasis().getColumn(i));
        }
        shape.extents = f.boxExtents[k];
    }
}

void PhysicsWorld::Impl::RefreshFlat()
{
    if (flatLayoutStale) {
        flatLayoutStale = false;
        RebuildFlatLayout();
        flatStale = true;
    }
    if (flatStale) {
        flatStale = false;
        RefreshFlatPoses();
    }
}

size_t PhysicsWorld::Impl::ScanRound(glm::vec3 centre, float radius, uint32_t mask, size_t& near, float& farthest)
{
    const FlatColliders& f = flat;
    const size_t n = f.index.size();
    uint64_t* sortKeys = order.data();
    size_t count = 0;
    const float px = centre.x;
    const float py = centre.y;
    const float pz = centre.z;
    // Every sphere and capsule by its centre's distance, without
    // branches, against two radii: beyond the bounding one (rounded up)
    // it is out; nearer than the sphere's radius plus its own, less what
    // rounding could move the exact test by (`slack`, many times that), the
    // exact test keeps it for sure, as its segment passes through the
    // centre. Only those between take the exact test of SphereOverlaps,
    // step for step (ScanExact). Without finite sizes no collider is in for sure.
    const float slack = 1e-5f * (std::abs(px) + std::abs(py) + std::abs(pz) + radius + f.magnitude);
    candidates.resize(n);
    candidateDistances.resize(n);
    nearFlags.resize(n);
    uint32_t* picked = candidates.data();
    float* distances = candidateDistances.data();
    uint32_t* flags = nearFlags.data();
    const float* fx = f.cx.data();
    const float* fy = f.cy.data();
    const float* fz = f.cz.data();
    const float* radii = f.radius.data();
    const float* reaches = f.reach.data();
    const uint32_t* groups = f.group.data();
    // Vectorises: no stores that depend on earlier elements. Flags: 0
    // out, 1 for the exact test, 2 in. The farthest of those in, as the
    // bits of a non-negative float, which order like the floats.
    uint32_t farthestIn = 0;
    for (size_t i = 0; i < n; ++i) {
        const float cx = fx[i] - px;
        const float cy = fy[i] - py;
        const float cz = fz[i] - pz;
        const float d2 = cx * cx + cy * cy + cz * cz;
        const float reach = radius + reaches[i];
        const float inner = radius + radii[i] - slack;
        const uint32_t kept = static_cast<uint32_t>((groups[i] & mask) != 0);
        const uint32_t in = static_cast<uint32_t>(inner > 0.0f) & static_cast<uint32_t>(d2 < inner * inner);
        distances[i] = d2;
        flags[i] = (kept & static_cast<uint32_t>(d2 <= reach * reach)) + (kept & in);
        farthestIn = std::max(farthestIn, std::bit_cast<uint32_t>(d2) & (0u - (kept & in)));
    }
    // Keys of those in, then of those the exact test keeps, then boxes:
    // the sort orders them by the whole key, so the order they come in
    // does not matter.
    near = 0;
    farthest = std::bit_cast<float>(farthestIn);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t flag = flags[i];
        sortKeys[count] = (static_cast<uint64_t>(std::bit_cast<uint32_t>(distances[i])) << 32) | f.index[i];
        picked[near] = static_cast<uint32_t>(i);
        count += flag >> 1;
        near += flag & 1u;
    }
    return count;
}

size_t PhysicsWorld::Impl::ScanExact(glm::vec3 centre, float radius, size_t near, size_t count, float& farthest)
{
    const FlatColliders& f = flat;
    uint64_t* sortKeys = order.data();
    const float* distances = candidateDistances.data();
    const float px = centre.x;
    const float py = centre.y;
    const float pz = centre.z;
    for (size_t k = 0; k < near; ++k) {
        const uint32_t i = candidates[k];
        const float len2 = f.len2[i];
        const float ux = px - f.ax[i];
        const float uy = py - f.ay[i];
        const float uz = pz - f.az[i];
        const float along = ux * f.abx[i] + uy * f.aby[i] + uz * f.abz[i];
        // std::clamp as min and max, which give the same for every input
        // (a NaN included) and need no branch.
        const bool segment = len2 > 0.0f;
        const float clamped = std::min(std::max(along / (segment ? len2 : 1.0f), 0.0f), 1.0f);
        const float t = segment ? clamped : 0.0f;
        const float qx = f.ax[i] + f.abx[i] * t;
        const float qy = f.ay[i] + f.aby[i] * t;
        const float qz = f.az[i] + f.abz[i] * t;
        const float dx = px - qx;
        const float dy = py - qy;
        const float dz = pz - qz;
        const float r = radius + f.radius[i];
        const bool hit = dx * dx + dy * dy + dz * dz <= r * r;
        const float d2 = distances[i];
        farthest = std::max(farthest, hit ? d2 : 0.0f);
        sortKeys[count] = (static_cast<uint64_t>(std::bit_cast<uint32_t>(d2)) << 32) | f.index[i];
        count += hit ? 1u : 0u;
    }
    return count;
}

float PhysicsWorld::Impl::ScanOverlaps(glm::vec3 centre, float radius, uint32_t mask)
{
    // Large spheres hold a good share of the world: a linear scan of the
    // flat list beats walking the tree, and needs no fresh bounds.
    RefreshFlat();
    const FlatColliders& f = flat;
    order.resize(f.index.size() + f.boxes.size());
    size_t near = 0;
    float largest = 0.0f;
    size_t count = ScanRound(centre, radius, mask, near, largest);
    count = ScanExact(centre, radius, near, count, largest);
    for (size_t k = 0; k < f.boxes.size(); ++k) {
        const WorldShape& shape = f.boxShape[k];
        if ((f.boxGroup[k] & mask) != 0 && SphereOverlaps(shape, centre, radius)) {
            glm::vec3 d = shape.centre - centre;
            const float d2 = glm::dot(d, d);
            largest = std::max(largest, d2);
            order[count++] = (static_cast<uint64_t>(std::bit_cast<uint32_t>(d2)) << 32) | f.boxes[k];
        }
    }
    order.resize(count);
    return largest;
}

float PhysicsWorld::Impl::TreeOverlaps(glm::vec3 centre, float radius, uint32_t mask)
{
    float largest = 0.0f;
    order.clear();
    FindLoose();
    ForEachNearSphere(centre, radius, [&](const btCollisionObject& object) {
        ForEachCarried(object, [&](uint32_t index, int child) {
            const ColliderKey& key = keys[index];
            if (key.collider == nullptr || (key.group & mask) == 0) {
                return;
            }
            WorldShape shape = ShapeOf(key, object, child);
            if (!SphereOverlaps(shape, centre, radius)) {
                return;
            }
            glm::vec3 d = shape.centre - centre;
            // Non-negative floats order like their bit patterns.
            float d2 = glm::dot(d, d);
            largest = std::max(largest, d2);
            uint64_t distance = std::bit_cast<uint32_t>(d2);
            order.push_back((distance << 32) | found.size());
            found.push_back(key.collider);
            foundSequence.push_back(key.sequence);
        });
    });
    return largest;
}

void PhysicsWorld::Impl::OrderOverlaps(std::vector<Collider*>& out, Collider* const* from, const uint32_t* sequences, float largest)
{
    // Sort plain integers (distance, then the order found), then put equal
    // distances in join order: ties are rare, and neither the tree's order
    // nor the list's is one to promise.
    SortByDistance(order, orderScratch, orderCounts, orderBuckets, largest);
    const size_t hits = order.size();
    uint64_t* sorted = order.data();
    out.resize(hits);
    Collider** to = out.data();
    for (size_t i = 0; i < hits; ++i) {
        to[i] = from[sorted[i] & 0xFFFFFFFFu];
    }
    for (size_t i = 1; i < hits; ++i) {
        if ((sorted[i] >> 32) != (sorted[i - 1] >> 32)) {
            continue;
        }
        const size_t start = i - 1;
        size_t end = i + 1;
        while (end < hits && (sorted[end] >> 32) == (sorted[start] >> 32)) {
            ++end;
        }
        // Join order from the packed copies, not the scattered colliders.
        std::sort(sorted + start, sorted + end,
                  [&](uint64_t a, uint64_t b) { return sequences[a & 0xFFFFFFFFu] < sequences[b & 0xFFFFFFFFu]; });
        for (size_t k = start; k < end; ++k) {
            to[k] = from[sorted[k] & 0xFFFFFFFFu];
        }
        i = end;
    }
}

size_t PhysicsWorld::OverlapSphere(glm::vec3 centre, float radius, std::vector<Collider*>& out, uint32_t mask) const
{
    Impl& w = *impl_;
    out.clear();
    if (!(radius >= 0.0f)) {
        return 0;
    }
    w.Flush();
    w.found.clear();
    w.foundSequence.clear();
    if (radius >= w.scanRadius) {
        const float largest = w.ScanOverlaps(centre, radius, mask);
        w.OrderOverlaps(out, w.flat.collider.data(), w.flat.sequence.data(), largest);
    } else {
        const float largest = w.TreeOverlaps(centre, radius, mask);
        w.OrderOverlaps(out, w.found.data(), w.foundSequence.data(), largest);
    }
    return out.size();
}

void PhysicsWorld::SetOverlapScanRadius(float radius) { impl_->scanRadius = radius; }

float PhysicsWorld::OverlapScanRadius() const { return impl_->scanRadius; }

bool PhysicsWorld::CheckSphere(glm::vec3 centre, float radius, uint32_t mask) const
{
    Impl& w = *impl_;
    if (!(radius >= 0.0f)) {
        return false;
    }
    w.Flush();
    // A mask of no layers finds nothing: no need for the loose objects.
    if (mask == 0) {
        return false;
    }
    w.FindLoose();
    bool found = false;
    w.ForEachNearSphere(centre, radius, [&](const btCollisionObject& object) {
        if (found) {
            return;
        }
        w.ForEachCarried(object, [&](uint32_t index, int child) {
            const Impl::ColliderKey& key = w.keys[index];
            if (!found && key.collider != nullptr && (key.group & mask) != 0 && SphereOverlaps(w.ShapeOf(key, object, child), centre, radius)) {
                found = true;
            }
        });
    });
    return found;
}

namespace {

// A ray's nearest hit so far, and the test each collider the ray may meet
// takes: the nearest entry wins, equal distances by join order, so the
// order colliders come in does not change the answer.
struct RayQuery {
    const PhysicsWorld::Impl* world = nullptr;
    glm::vec3 origin{0.0f};
    glm::vec3 dir{0.0f};
    uint32_t mask = kAllLayers;
    float reach = 0.0f; // the nearest hit's distance once there is one
    uint32_t bestSlot = kNone;
    uint32_t bestSequence = 0;
    glm::vec3 bestNormal{0.0f};

    void Test(uint32_t index, const btCollisionObject& object, int child)
    {
        const PhysicsWorld::Impl::ColliderKey& key = world->keys[index];
        if (key.collider == nullptr || (key.group & mask) == 0) {
            return;
        }
        float distance;
        glm::vec3 normal;
        if (!RayHits(world->ShapeOf(key, object, child), origin, dir, reach, distance, normal)) {
            return;
        }
        if (bestSlot == kNone || distance < reach || (distance == reach && key.sequence < bestSequence)) {
            bestSlot = index;
            bestSequence = key.sequence;
            reach = distance;
            bestNormal = normal;
        }
    }
};

// Widening of the flat list's bounding spheres for the ray's arithmetic: a
// share of the sizes and distances involved, many times what rounding can
// move the closest approach by.
constexpr float kRaySlack = 1.0e-5f;

// Which spheres and capsules of the flat list the ray may meet within
// `reach`: those whose bounding sphere, widened by `slack`, comes that close
// to the segment. Keys go to `w.order`, nearest first: the bits of where the
// ray can first reach the bounding sphere (0 if at once; non-negative floats
// order like their bits) and the index.
void FlatNearRay(PhysicsWorld::Impl& w, glm::vec3 origin, glm::vec3 dir, float reach, uint32_t mask, float slack)
{
    const PhysicsWorld::Impl::FlatColliders& f = w.flat;
    const size_t n = f.index.size();
    // Whole blocks of eight flags, the last filled up with zeros.
    const size_t blocks = (n + 7) / 8;
    w.nearFlags.resize(blocks * 8);
    uint32_t* flags = w.nearFlags.data();
    std::fill(flags + n, flags + blocks * 8, 0u);
    const float* fx = f.cx.data();
    const float* fy = f.cy.data();
    const float* fz = f.cz.data();
    const float* reaches = f.reach.data();
    const glm::vec3 end = origin + dir * reach;
    const glm::vec3 mid = 0.5f * (origin + end);
    const glm::vec3 half = 0.5f * glm::abs(end - origin) + glm::vec3(slack);
    // Vectorises, with no stores that depend on earlier elements: bounding
    // spheres that reach into the segment's box (widened by a little more
    // than `slack`, for the rounding of `end` and `mid`).
    for (size_t i = 0; i < n; ++i) {
        const float b = reaches[i] + slack;
        flags[i] = static_cast<uint32_t>(std::abs(fx[i] - mid.x) - b <= half.x) & static_cast<uint32_t>(std::abs(fy[i] - mid.y) - b <= half.y) &
                   static_cast<uint32_t>(std::abs(fz[i] - mid.z) - b <= half.z);
    }
    // Of those, eight flags at a time, the ones whose bounding sphere comes
    // near the segment itself.
    std::vector<uint64_t>& keys = w.order;
    keys.clear();
    for (size_t block = 0; block < blocks; ++block) {
        uint64_t eight[4];
        std::memcpy(eight, flags + block * 8, sizeof(eight));
        if ((eight[0] | eight[1] | eight[2] | eight[3]) == 0u) {
            continue;
        }
        for (size_t i = block * 8; i < std::min(block * 8 + 8, n); ++i) {
            if (flags[i] == 0u || (f.group[i] & mask) == 0) {
                continue;
            }
            const glm::vec3 c = glm::vec3(fx[i], fy[i], fz[i]) - origin;
            const float along = glm::dot(c, dir);
            const glm::vec3 q = c - dir * std::min(std::max(along, 0.0f), reach);
            const float bound = reaches[i] + slack;
            if (glm::dot(q, q) <= bound * bound) {
                keys.push_back(static_cast<uint64_t>(std::bit_cast<uint32_t>(std::max(along - bound, 0.0f))) << 32 | i);
            }
        }
    }
    std::sort(keys.begin(), keys.end());
}

// The colliders of the flat list the ray may meet, each as fn(object,
// child): the spheres and capsules of FlatNearRay, nearest entry first, as
// long as their entry is not beyond `limit` (the caller's nearest hit so
// far: none after it can be nearer), then every box. False, with nothing
// called, when the list's sizes are not finite; the tree then answers. No
// walk of the tree, and no search for objects that left their boxes there.
template <class Fn>
bool ForEachFlatOnRay(PhysicsWorld::Impl& w, glm::vec3 origin, glm::vec3 dir, float reach, uint32_t mask, const float& limit, Fn&& fn)
{
    w.RefreshFlat();
    const PhysicsWorld::Impl::FlatColliders& f = w.flat;
    const float slack = kRaySlack * (std::abs(origin.x) + std::abs(origin.y) + std::abs(origin.z) + reach + f.magnitude);
    if (!std::isfinite(slack)) {
        return false;
    }
    FlatNearRay(w, origin, dir, reach, mask, slack);
    for (uint64_t key : w.order) {
        if (std::bit_cast<float>(static_cast<uint32_t>(key >> 32)) > limit) {
            break;
        }
        const auto i = static_cast<size_t>(key & 0xFFFFFFFFu);
        fn(*f.object[i], f.child[i]);
    }
    for (size_t k = 0; k < f.boxObject.size(); ++k) {
        if ((f.boxGroup[k] & mask) != 0) {
            fn(*f.boxObject[k], f.boxChild[k]);
        }
    }
    return true;
}

} // namespace

bool PhysicsWorld::Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit, float maxDistance, uint32_t mask) const
{
    Impl& w = *impl_;
    float length = glm::length(direction);
    if (!(length > 0.0f) || !std::isfinite(length) || !(maxDistance >= 0.0f)) {
        return false;
    }
    w.Flush();
    RayQuery ray;
    ray.world = &w;
    ray.origin = origin;
    ray.dir = direction / length;
    ray.mask = mask;
    ray.reach = std::min(maxDistance, kRayReach);
    // Rays as long as the large overlap spheres scan the flat list; shorter
    // ones, and any the list cannot answer, walk the tree. Both find the same.
    const bool scanned = ray.reach >= w.scanRadius &&
                         ForEachFlatOnRay(w, origin, ray.dir, ray.reach, mask, ray.reach, [&](const btCollisionObject& object, int child) {
                             const int own = object.getUserIndex();
                             const uint32_t index =
                                 child < 0 ? static_cast<uint32_t>(own)
                                           : w.bodies[static_cast<uint32_t>(object.getUserIndex3())].carried[static_cast<size_t>(child)];
                             if (index != kNone) {
                                 ray.Test(index, object, child);
                             }
                         });
    if (!scanned) {
        w.FindLoose();
        w.ForEachOnRay(origin, ray.dir, ray.reach, [&](const btCollisionObject& object) {
            w.ForEachCarried(object, [&](uint32_t index, int child) { ray.Test(index, object, child); });
        });
    }
    if (ray.bestSlot == kNone) {
        return false;
    }
    const ColliderSlot& s = w.colliders[ray.bestSlot];
    hit.collider = s.collider;
    hit.object = s.object;
    hit.body = s.body == kNone ? nullptr : w.bodies[s.body].body;
    hit.bodyObject = s.body == kNone ? s.object : w.bodies[s.body].object;
    hit.point = origin + ray.dir * ray.reach;
    hit.normal = ray.bestNormal;
    hit.distance = ray.reach;
    return true;
}

} // namespace engine
