// The queries: overlap spheres and rays, on Bullet's broad-phase trees and
// the exact shape tests of PhysicsShapes.cpp.
#include "platform/physics/PhysicsInternal.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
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
void SortByDistance(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch, std::vector<uint32_t>& counts, float largest)
{
    const size_t n = keys.size();
    if (n < 64 || !(largest > 0.0f) || !std::isfinite(largest)) {
        SortByUpperHalf(keys, scratch);
        return;
    }
    const float scale = static_cast<float>(n) / largest;
    auto bucket = [&](uint64_t k) {
        float at = std::bit_cast<float>(static_cast<uint32_t>(k >> 32)) * scale;
        return at < static_cast<float>(n) ? static_cast<size_t>(at) : n - 1;
    };
    counts.assign(n + 1, 0u);
    for (uint64_t k : keys) {
        ++counts[bucket(k) + 1];
    }
    for (size_t b = 1; b <= n; ++b) {
        counts[b] += counts[b - 1];
    }
    scratch.resize(n);
    for (uint64_t k : keys) {
        scratch[counts[bucket(k)]++] = k;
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

template <class Fn>
void PhysicsWorld::Impl::ForEachNearSphere(glm::vec3 centre, float radius, Fn&& fn)
{
    const float r2 = radius * radius;
    auto touches = [&](const btDbvtNode* node) {
        const btVector3& lo = node->volume.Mins();
        const btVector3& hi = node->volume.Maxs();
        float d2 = 0.0f;
        for (int i = 0; i < 3; ++i) {
            float below = lo[i] - centre[i];
            float above = centre[i] - hi[i];
            float out = below > 0.0f ? below : (above > 0.0f ? above : 0.0f);
            d2 += out * out;
        }
        return d2 <= r2;
    };
    for (btDbvt& tree : broadphase.m_sets) {
        if (tree.m_root == nullptr || !touches(tree.m_root)) {
            continue;
        }
        stack.clear();
        stack.push_back(tree.m_root);
        while (!stack.empty()) {
            const btDbvtNode* node = stack.back();
            stack.pop_back();
            if (node->isinternal()) {
                // Children are tested before they are pushed.
                for (const btDbvtNode* child : node->childs) {
                    if (touches(child)) {
                        stack.push_back(child);
                    }
                }
                continue;
            }
            const auto* proxy = static_cast<const btBroadphaseProxy*>(node->data);
            fn(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
        }
    }
}

template <class Fn>
void PhysicsWorld::Impl::ForEachOnRay(glm::vec3 origin, glm::vec3 direction, float& maxDistance, Fn&& fn)
{
    glm::vec3 inverse;
    for (int i = 0; i < 3; ++i) {
        inverse[i] = direction[i] == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / direction[i];
    }
    auto hitsBox = [&](const btDbvtNode* node) {
        float tNear = 0.0f;
        float tFar = maxDistance;
        const btVector3& lo = node->volume.Mins();
        const btVector3& hi = node->volume.Maxs();
        for (int i = 0; i < 3; ++i) {
            float o = origin[i];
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
    };
    for (btDbvt& tree : broadphase.m_sets) {
        if (tree.m_root == nullptr) {
            continue;
        }
        stack.clear();
        stack.push_back(tree.m_root);
        while (!stack.empty()) {
            const btDbvtNode* node = stack.back();
            stack.pop_back();
            // maxDistance shrinks as nearer hits are found.
            if (!hitsBox(node)) {
                continue;
            }
            if (node->isinternal()) {
                stack.push_back(node->childs[0]);
                stack.push_back(node->childs[1]);
                continue;
            }
            const auto* proxy = static_cast<const btBroadphaseProxy*>(node->data);
            fn(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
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
    for (std::vector<float>* v : {&cx, &cy, &cz, &ax, &ay, &az, &abx, &aby, &abz, &len2, &radius, &reach}) {
        v->clear();
    }
    group.clear();
    index.clear();
    boxes.clear();
    boxGroup.clear();
    shape.clear();
    collider.clear();
    sequence.clear();
}

void PhysicsWorld::Impl::RefreshFlat()
{
    if (!flatStale) {
        return;
    }
    flatStale = false;
    flat.Clear();
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        const btCollisionObject& object = *objects[i];
        ForEachCarried(object, [&](uint32_t index, int child) {
            const ColliderKey& key = keys[index];
            if (key.collider == nullptr) {
                return;
            }
            const WorldShape shape = ShapeOf(key, object, child);
            const auto at = static_cast<uint32_t>(flat.collider.size());
            flat.shape.push_back(shape);
            flat.collider.push_back(key.collider);
            flat.sequence.push_back(key.sequence);
            if (shape.shape == Collider::Shape::Box) {
                flat.boxes.push_back(at);
                flat.boxGroup.push_back(key.group);
                return;
            }
            // As SphereOverlaps and ClosestOnSegment compute them; a sphere's
            // segment is its centre.
            glm::vec3 half = shape.shape == Collider::Shape::Capsule ? shape.axes[1] * shape.extents.y : glm::vec3(0.0f);
            glm::vec3 a = shape.centre - half;
            glm::vec3 ab = (shape.centre + half) - a;
            flat.cx.push_back(shape.centre.x);
            flat.cy.push_back(shape.centre.y);
            flat.cz.push_back(shape.centre.z);
            flat.ax.push_back(a.x);
            flat.ay.push_back(a.y);
            flat.az.push_back(a.z);
            flat.abx.push_back(ab.x);
            flat.aby.push_back(ab.y);
            flat.abz.push_back(ab.z);
            flat.len2.push_back(glm::dot(ab, ab));
            flat.radius.push_back(shape.extents.x);
            const float bound = shape.extents.x + (shape.shape == Collider::Shape::Capsule ? shape.extents.y : 0.0f);
            flat.reach.push_back(bound * 1.001f + 1e-3f);
            flat.group.push_back(key.group);
            flat.index.push_back(at);
        });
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
    float largest = 0.0f;
    Collider* const* found = nullptr;
    const uint32_t* sequences = nullptr;
    w.foundSequence.clear();
    auto keep = [&](const WorldShape& shape, Collider* collider, uint32_t sequence) {
        glm::vec3 d = shape.centre - centre;
        // Non-negative floats order like their bit patterns.
        float d2 = glm::dot(d, d);
        largest = std::max(largest, d2);
        uint64_t distance = std::bit_cast<uint32_t>(d2);
        w.order.push_back((distance << 32) | w.found.size());
        w.found.push_back(collider);
        w.foundSequence.push_back(sequence);
    };
    if (radius >= w.scanRadius) {
        // Large spheres hold a good share of the world: a linear scan of the
        // flat list beats walking the tree, and needs no fresh bounds.
        w.RefreshFlat();
        const Impl::FlatColliders& f = w.flat;
        const size_t n = f.index.size();
        w.order.resize(n + f.boxes.size());
        uint64_t* keys = w.order.data();
        size_t count = 0;
        const float px = centre.x;
        const float py = centre.y;
        const float pz = centre.z;
        // First every sphere and capsule by its centre against a bounding
        // radius (rounded up, so it keeps all that the exact test keeps),
        // without branches; then the exact test of SphereOverlaps, step for
        // step, on those left. Keys are written whether they are kept or not.
        w.candidates.resize(n);
        w.candidateDistances.resize(n);
        w.nearFlags.resize(n);
        uint32_t* candidates = w.candidates.data();
        float* distances = w.candidateDistances.data();
        uint32_t* nearFlags = w.nearFlags.data();
        const float* fx = f.cx.data();
        const float* fy = f.cy.data();
        const float* fz = f.cz.data();
        const float* reaches = f.reach.data();
        const uint32_t* groups = f.group.data();
        // Vectorises: no stores that depend on earlier elements.
        for (size_t i = 0; i < n; ++i) {
            const float cx = fx[i] - px;
            const float cy = fy[i] - py;
            const float cz = fz[i] - pz;
            const float d2 = cx * cx + cy * cy + cz * cz;
            const float reach = radius + reaches[i];
            distances[i] = d2;
            nearFlags[i] = static_cast<uint32_t>(d2 <= reach * reach) & static_cast<uint32_t>((groups[i] & mask) != 0);
        }
        size_t near = 0;
        for (size_t i = 0; i < n; ++i) {
            candidates[near] = static_cast<uint32_t>(i);
            near += nearFlags[i];
        }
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
            largest = std::max(largest, hit ? d2 : 0.0f);
            keys[count] = (static_cast<uint64_t>(std::bit_cast<uint32_t>(d2)) << 32) | f.index[i];
            count += hit ? 1u : 0u;
        }
        for (size_t k = 0; k < f.boxes.size(); ++k) {
            const WorldShape& shape = f.shape[f.boxes[k]];
            if ((f.boxGroup[k] & mask) != 0 && SphereOverlaps(shape, centre, radius)) {
                glm::vec3 d = shape.centre - centre;
                const float d2 = glm::dot(d, d);
                largest = std::max(largest, d2);
                keys[count++] = (static_cast<uint64_t>(std::bit_cast<uint32_t>(d2)) << 32) | f.boxes[k];
            }
        }
        w.order.resize(count);
        found = f.collider.data();
        sequences = f.sequence.data();
    } else {
        w.order.clear();
        w.RefreshBounds();
        w.ForEachNearSphere(centre, radius, [&](const btCollisionObject& object) {
            w.ForEachCarried(object, [&](uint32_t index, int child) {
                const Impl::ColliderKey& key = w.keys[index];
                if (key.collider == nullptr || (key.group & mask) == 0) {
                    return;
                }
                WorldShape shape = w.ShapeOf(key, object, child);
                if (SphereOverlaps(shape, centre, radius)) {
                    keep(shape, key.collider, key.sequence);
                }
            });
        });
    }
    if (found == nullptr) {
        found = w.found.data();
        sequences = w.foundSequence.data();
    }
    // Sort plain integers (distance, then the order found), then put equal
    // distances in join order: ties are rare, and neither the tree's order
    // nor the list's is one to promise.
    SortByDistance(w.order, w.orderScratch, w.orderCounts, largest);
    out.reserve(w.order.size());
    for (size_t i = 0; i < w.order.size();) {
        size_t end = i + 1;
        while (end < w.order.size() && (w.order[end] >> 32) == (w.order[i] >> 32)) {
            ++end;
        }
        if (end - i > 1) {
            // Join order from the packed copies, not the scattered colliders.
            std::sort(w.order.begin() + static_cast<std::ptrdiff_t>(i), w.order.begin() + static_cast<std::ptrdiff_t>(end),
                      [&](uint64_t a, uint64_t b) { return sequences[a & 0xFFFFFFFFu] < sequences[b & 0xFFFFFFFFu]; });
        }
        for (size_t k = i; k < end; ++k) {
            out.push_back(found[w.order[k] & 0xFFFFFFFFu]);
        }
        i = end;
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
    w.RefreshBounds();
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

bool PhysicsWorld::Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit, float maxDistance, uint32_t mask) const
{
    Impl& w = *impl_;
    float length = glm::length(direction);
    if (!(length > 0.0f) || !std::isfinite(length) || !(maxDistance >= 0.0f)) {
        return false;
    }
    w.Flush();
    w.RefreshBounds();
    glm::vec3 dir = direction / length;
    float reach = std::min(maxDistance, kRayReach);
    uint32_t bestSlot = kNone;
    uint32_t bestSequence = 0;
    float bestDistance = reach;
    glm::vec3 bestNormal(0.0f);
    w.ForEachOnRay(origin, dir, reach, [&](const btCollisionObject& object) {
        w.ForEachCarried(object, [&](uint32_t index, int child) {
            const Impl::ColliderKey& key = w.keys[index];
            if (key.collider == nullptr || (key.group & mask) == 0) {
                return;
            }
            float distance;
            glm::vec3 normal;
            if (!RayHits(w.ShapeOf(key, object, child), origin, dir, bestDistance, distance, normal)) {
                return;
            }
            uint32_t sequence = key.sequence;
            if (bestSlot == kNone || distance < bestDistance || (distance == bestDistance && sequence < bestSequence)) {
                bestSlot = index;
                bestSequence = sequence;
                bestDistance = distance;
                bestNormal = normal;
                reach = distance;
            }
        });
    });
    if (bestSlot == kNone) {
        return false;
    }
    const ColliderSlot& s = w.colliders[bestSlot];
    hit.collider = s.collider;
    hit.object = s.object;
    hit.body = s.body == kNone ? nullptr : w.bodies[s.body].body;
    hit.bodyObject = s.body == kNone ? s.object : w.bodies[s.body].object;
    hit.point = origin + dir * bestDistance;
    hit.normal = bestNormal;
    hit.distance = bestDistance;
    return true;
}

} // namespace engine
