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

size_t PhysicsWorld::OverlapSphere(glm::vec3 centre, float radius, std::vector<Collider*>& out, uint32_t mask) const
{
    Impl& w = *impl_;
    out.clear();
    if (!(radius >= 0.0f)) {
        return 0;
    }
    w.Flush();
    w.RefreshBounds();
    w.order.clear();
    w.found.clear();
    w.ForEachNearSphere(centre, radius, [&](const btCollisionObject& object) {
        w.ForEachCarried(object, [&](uint32_t index, int child) {
            const Impl::ColliderKey& key = w.keys[index];
            if (key.collider == nullptr || (key.group & mask) == 0) {
                return;
            }
            WorldShape shape = w.ShapeOf(key, object, child);
            if (!SphereOverlaps(shape, centre, radius)) {
                return;
            }
            glm::vec3 d = shape.centre - centre;
            // Non-negative floats order like their bit patterns.
            uint64_t distance = std::bit_cast<uint32_t>(glm::dot(d, d));
            w.order.push_back((distance << 32) | w.found.size());
            w.found.push_back(key.collider);
        });
    });
    // Sort plain integers (distance, then the order found), then put equal
    // distances in join order: ties are rare, and the tree's order is not
    // one to promise.
    SortByUpperHalf(w.order, w.orderScratch);
    out.reserve(w.order.size());
    for (size_t i = 0; i < w.order.size();) {
        size_t end = i + 1;
        while (end < w.order.size() && (w.order[end] >> 32) == (w.order[i] >> 32)) {
            ++end;
        }
        size_t first = out.size();
        for (size_t k = i; k < end; ++k) {
            out.push_back(w.found[w.order[k] & 0xFFFFFFFFu]);
        }
        if (end - i > 1) {
            std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                      [](const Collider* a, const Collider* b) { return a->sequence_ < b->sequence_; });
        }
        i = end;
    }
    return out.size();
}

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
