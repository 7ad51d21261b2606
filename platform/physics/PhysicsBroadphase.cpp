// The split broad phase (PhysicsBroadphase.h).
//
// Both halves are Bullet's own btDbvtBroadphase sharing one pair cache; the
// split only decides which trees a moved box is walked against. Bullet walks
// a box against the trees when it leaves its enlarged box in the tree (the
// leaf); this does the same, with the same test, for the trees of the other
// half. The capsules' half defers its own walks (it makes none), so a capsule
// never meets the capsules' tree: in a crowd that walk found dozens of
// neighbours a capsule, every one of them refused by the pair filter.
//
// Proxy ids tell the halves apart: the capsules' count up from kCrowdIds.
#include "platform/physics/PhysicsBroadphase.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <algorithm>

namespace engine::physics {

namespace {

constexpr int kCrowdIds = 1 << 30;

// Adds the pairs a walk finds, as Bullet's own tree collider does (the lower
// id first).
struct PairMaker : btDbvt::ICollide {
    btOverlappingPairCache* pairs = nullptr;
    int* made = nullptr;
    void Process(const btDbvtNode* a, const btDbvtNode* b) override
    {
        if (a == b) {
            return;
        }
        auto* pa = static_cast<btDbvtProxy*>(a->data);
        auto* pb = static_cast<btDbvtProxy*>(b->data);
        if (pa->m_uniqueId > pb->m_uniqueId) {
            std::swap(pa, pb);
        }
        pairs->addOverlappingPair(pa, pb);
        ++*made;
    }
};

} // namespace

CrowdBroadphase::CrowdBroadphase() : others_(&pairs_), crowd_(&pairs_)
{
    crowd_.m_deferedcollide = true;
    crowd_.m_gid = kCrowdIds;
}

CrowdBroadphase::~CrowdBroadphase() = default;

bool CrowdBroadphase::InCrowd(const btBroadphaseProxy& proxy) { return proxy.m_uniqueId > kCrowdIds; }

void CrowdBroadphase::setVelocityPrediction(btScalar prediction)
{
    others_.setVelocityPrediction(prediction);
    crowd_.setVelocityPrediction(prediction);
}

void CrowdBroadphase::Meet(btDbvtBroadphase& other, btDbvtProxy& proxy, int sets)
{
    PairMaker maker;
    maker.pairs = &pairs_;
    maker.made = &others_.m_newpairs;
    for (int set = sets - 1; set >= 0; --set) {
        btDbvt& tree = other.m_sets[set];
        tree.collideTTpersistentStack(tree.m_root, proxy.leaf, maker);
    }
}

btBroadphaseProxy* CrowdBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr, int group,
                                                int mask, btDispatcher* dispatcher)
{
    const bool capsule = isCrowd && isCrowd(*static_cast<const btCollisionObject*>(userPtr));
    btDbvtBroadphase& own = capsule ? crowd_ : others_;
    auto* proxy = static_cast<btDbvtProxy*>(own.createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher));
    Meet(capsule ? others_ : crowd_, *proxy, 2);
    return proxy;
}

void CrowdBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher)
{
    (InCrowd(*proxy) ? crowd_ : others_).destroyProxy(proxy, dispatcher);
}

namespace {

// Bullet's own rule: a leaf of the fixed tree moves to the dynamic one, and
// a box that leaves its leaf's enlarged box is inserted anew; both are
// walked against the trees.
bool Moves(const btDbvtProxy& proxy, const btVector3& aabbMin, const btVector3& aabbMax)
{
    return proxy.stage == btDbvtBroadphase::STAGECOUNT || !proxy.leaf->volume.Contain(btDbvtVolume::FromMM(aabbMin, aabbMax));
}

} // namespace

bool CrowdBroadphase::KeepBox(btBroadphaseProxy& absProxy, const btVector3& aabbMin, const btVector3& aabbMax)
{
    auto& proxy = static_cast<btDbvtProxy&>(absProxy);
    if (!InCrowd(proxy) || Moves(proxy, aabbMin, aabbMax)) {
        return false;
    }
    // All the capsules' half keeps of a box still inside its leaf (it never
    // moves leaves to a fixed tree: its collide never runs).
    proxy.m_aabbMin = aabbMin;
    proxy.m_aabbMax = aabbMax;
    return true;
}

void CrowdBroadphase::setAabb(btBroadphaseProxy* absProxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher)
{
    if (KeepBox(*absProxy, aabbMin, aabbMax)) {
        return;
    }
    auto* proxy = static_cast<btDbvtProxy*>(absProxy);
    const bool capsule = InCrowd(*proxy);
    const bool moved = Moves(*proxy, aabbMin, aabbMax);
    (capsule ? crowd_ : others_).setAabb(proxy, aabbMin, aabbMax, dispatcher);
    if (moved) {
        Meet(capsule ? others_ : crowd_, *proxy, 2);
        if (capsule) {
            others_.m_needcleanup = true;
        }
    }
}

void CrowdBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const
{
    aabbMin = proxy->m_aabbMin;
    aabbMax = proxy->m_aabbMax;
}

void CrowdBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                              const btVector3& aabbMin, const btVector3& aabbMax)
{
    others_.rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
    crowd_.rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
}

void CrowdBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback)
{
    others_.aabbTest(aabbMin, aabbMax, callback);
    crowd_.aabbTest(aabbMin, aabbMax, callback);
}

void CrowdBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher)
{
    // The capsules' tree is kept in shape as Bullet keeps its dynamic one;
    // pairs that stopped overlapping are dropped by the other half's clean-up,
    // which goes over the shared cache.
    crowd_.m_sets[0].optimizeIncremental(1);
    crowd_.m_needcleanup = false;
    others_.calculateOverlappingPairs(dispatcher);
}

btOverlappingPairCache* CrowdBroadphase::getOverlappingPairCache() { return &pairs_; }

const btOverlappingPairCache* CrowdBroadphase::getOverlappingPairCache() const { return &pairs_; }

void CrowdBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const
{
    others_.getBroadphaseAabb(aabbMin, aabbMax);
    if (crowd_.m_sets[0].empty()) {
        return;
    }
    btVector3 lo;
    btVector3 hi;
    crowd_.getBroadphaseAabb(lo, hi);
    if (others_.m_sets[0].empty() && others_.m_sets[1].empty()) {
        aabbMin = lo;
        aabbMax = hi;
        return;
    }
    aabbMin.setMin(lo);
    aabbMax.setMax(hi);
}

void CrowdBroadphase::resetPool(btDispatcher* dispatcher)
{
    others_.resetPool(dispatcher);
    crowd_.resetPool(dispatcher);
}

} // namespace engine::physics
