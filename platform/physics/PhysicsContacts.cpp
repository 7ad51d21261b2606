// Contact bookkeeping: which collider pairs began to touch in a step, and
// their delivery to the components after the step.
#include "platform/physics/PhysicsInternal.h"

#include <algorithm>

namespace engine {

using namespace physics;

namespace {

constexpr uint32_t kMaxJoinId = 0x7FFFFFFFu;

} // namespace

namespace {

uint64_t NextPowerOfTwo(uint64_t n)
{
    uint64_t p = 64;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

size_t HashOf(uint64_t key, uint64_t mask) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 17) & mask; }

} // namespace

bool PhysicsWorld::Impl::PairTable::Contains(uint64_t key) const
{
    if (slots.empty()) {
        return false;
    }
    uint64_t mask = slots.size() - 1;
    for (size_t i = HashOf(key, mask);; i = (i + 1) & mask) {
        if (slots[i] == key) {
            return true;
        }
        if (slots[i] == 0) {
            return false;
        }
    }
}

bool PhysicsWorld::Impl::PairTable::Insert(uint64_t key)
{
    uint64_t mask = slots.size() - 1;
    for (size_t i = HashOf(key, mask);; i = (i + 1) & mask) {
        if (slots[i] == key) {
            return false;
        }
        if (slots[i] == 0) {
            slots[i] = key;
            return true;
        }
    }
}

void PhysicsWorld::Impl::PairTable::Reset(size_t capacity)
{
    // Shrinks only when far too big, so that a contact count near a power of
    // two does not reallocate step after step.
    if (slots.size() < capacity || slots.size() > 8 * capacity) {
        slots.assign(capacity, 0);
    } else {
        std::fill(slots.begin(), slots.end(), 0);
    }
}

uint32_t PhysicsWorld::Impl::ContactCarrier(const btCollisionObject* object, int child) const
{
    // Objects with a single collider carry its slot.
    int own = object->getUserIndex();
    if (own >= 0) {
        return static_cast<uint32_t>(own);
    }
    int body = object->getUserIndex3();
    if (body < 0) {
        return kNone;
    }
    const BodySlot& b = bodies[static_cast<uint32_t>(body)];
    if (b.compound == nullptr || child < 0 || static_cast<size_t>(child) >= b.carried.size()) {
        return kNone;
    }
    return b.carried[static_cast<size_t>(child)];
}

uint64_t PhysicsWorld::Impl::ContactPairKey(uint32_t c0, uint32_t c1) const
{
    if (c0 == kNone || c1 == kNone) {
        return 0;
    }
    const ColliderKey& k0 = keys[c0];
    const ColliderKey& k1 = keys[c1];
    if (k0.joinId == 0 || k1.joinId == 0 || (k0.group & k1.mask) == 0 || (k1.group & k0.mask) == 0) {
        return 0;
    }
    const bool zeroFirst = k0.joinId < k1.joinId;
    const uint32_t lo = zeroFirst ? k0.joinId : k1.joinId;
    const uint32_t hi = zeroFirst ? k1.joinId : k0.joinId;
    const bool trigger = k0.trigger || k1.trigger;
    return (uint64_t(lo) << 32) | (uint64_t(hi) << 1) | (trigger ? 1u : 0u);
}

void PhysicsWorld::Impl::BeginContact(uint64_t key, uint32_t c0, uint32_t c1, glm::vec3 point, glm::vec3 n)
{
    PairEntry e;
    e.key = key;
    const bool zeroFirst = keys[c0].joinId < keys[c1].joinId;
    e.slotA = zeroFirst ? c0 : c1;
    e.slotB = zeroFirst ? c1 : c0;
    e.point = point;
    e.normalA = zeroFirst ? n : -n;
    began.push_back(e);
}

void PhysicsWorld::Impl::BeginContact(uint64_t key, uint32_t c0, uint32_t c1, const btManifoldPoint& p)
{
    // Bullet's normal points from body 1 towards body 0.
    BeginContact(key, c0, c1, (ToGlm(p.getPositionWorldOnA()) + ToGlm(p.getPositionWorldOnB())) * 0.5f, ToGlm(p.m_normalWorldOnB));
}

void PhysicsWorld::Impl::CollectColliderPair(const btPersistentManifold& m)
{
    // One pair of colliders. A pair in contact stays so while Bullet keeps
    // any point for it; a new one needs a touching point.
    const uint32_t c0 = static_cast<uint32_t>(m.getBody0()->getUserIndex());
    const uint32_t c1 = static_cast<uint32_t>(m.getBody1()->getUserIndex());
    const uint64_t key = ContactPairKey(c0, c1);
    if (key == 0) {
        return;
    }
    if (previous.Contains(key)) {
        next.Insert(key);
        return;
    }
    for (int k = 0; k < m.getNumContacts(); ++k) {
        const btManifoldPoint& p = m.getContactPoint(k);
        if (p.getDistance() <= kTouchDistance) {
            if (next.Insert(key)) {
                BeginContact(key, c0, c1, p);
            }
            return;
        }
    }
}

void PhysicsWorld::Impl::CollectCompoundPoints(const btPersistentManifold& m)
{
    // Each point may name another pair of colliders (compound bodies).
    for (int k = 0; k < m.getNumContacts(); ++k) {
        const btManifoldPoint& p = m.getContactPoint(k);
        const uint32_t c0 = ContactCarrier(m.getBody0(), p.m_index0);
        const uint32_t c1 = ContactCarrier(m.getBody1(), p.m_index1);
        const uint64_t key = ContactPairKey(c0, c1);
        if (key == 0) {
            continue;
        }
        const bool wasInContact = previous.Contains(key);
        if ((wasInContact || p.getDistance() <= kTouchDistance) && next.Insert(key) && !wasInContact) {
            BeginContact(key, c0, c1, p);
        }
    }
}

void PhysicsWorld::Impl::CollectContacts()
{
    began.clear();
    const int count = dispatcher.getNumManifolds();
    // Each manifold names one pair of colliders, or up to four for compound
    // bodies; keep the table at most half full.
    next.Reset(NextPowerOfTwo(static_cast<uint64_t>(count) * (compoundBodies > 0 ? 8u : 2u)));
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold& m = *dispatcher.getManifoldByIndexInternal(i);
        if (m.getNumContacts() == 0) {
            continue;
        }
        if (m.getBody0()->getUserIndex() >= 0 && m.getBody1()->getUserIndex() >= 0) {
            CollectColliderPair(m);
        } else {
            CollectCompoundPoints(m);
        }
    }
    // Pairs of the crowd pass that began to touch (it keeps their count itself).
    for (const CrowdBegin& b : crowd.begins) {
        const uint64_t key = ContactPairKey(b.colliderA, b.colliderB);
        if (key != 0) {
            // `-normal`: from the other collider towards the capsule.
            BeginContact(key, b.colliderA, b.colliderB, b.point, -b.normal);
        }
    }
    std::swap(previous, next);
    // Deliver in the order the colliders joined, whatever Bullet's order.
    std::sort(began.begin(), began.end(), [](const PairEntry& a, const PairEntry& b) { return a.key < b.key; });
}

void PhysicsWorld::Impl::Deliver(Scene& scene)
{
    if (began.empty()) {
        return;
    }
    // Game code runs from here on: it may destroy, deactivate or add
    // colliders, so every delivery checks that both colliders are still the
    // ones that met.
    for (size_t i = 0; i < began.size(); ++i) {
        const PairEntry e = began[i];
        const uint32_t joinA = static_cast<uint32_t>(e.key >> 32);
        const uint32_t joinB = static_cast<uint32_t>((e.key >> 1) & kMaxJoinId);
        const bool trigger = (e.key & 1u) != 0;
        auto live = [&] { return colliders[e.slotA].joinId == joinA && colliders[e.slotB].joinId == joinB; };
        auto bodyObject = [&](uint32_t slot) -> SceneObject* {
            uint32_t body = colliders[slot].body;
            return body == kNone ? nullptr : bodies[body].object;
        };
        auto deliverTo = [&](SceneObject& target, uint32_t own, uint32_t other, glm::vec3 normal) {
            Contact c;
            c.other = colliders[other].object;
            c.otherBody = bodyObject(other);
            c.otherCollider = colliders[other].collider;
            c.ownCollider = colliders[own].collider;
            c.point = e.point;
            c.normal = normal;
            if (trigger) {
                scene.DeliverTriggerContact(target, c);
            } else {
                scene.DeliverCollisionContact(target, c);
            }
        };
        auto side = [&](uint32_t own, uint32_t other, glm::vec3 normal) {
            if (!live()) {
                return;
            }
            SceneObject* object = colliders[own].object;
            deliverTo(*object, own, other, normal);
            if (!live()) {
                return;
            }
            SceneObject* body = bodyObject(own);
            if (body != nullptr && body != colliders[own].object) {
                deliverTo(*body, own, other, normal);
            }
        };
        side(e.slotA, e.slotB, e.normalA);
        side(e.slotB, e.slotA, -e.normalA);
    }
    began.clear();
}

} // namespace engine
