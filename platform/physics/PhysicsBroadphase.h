#pragma once

// The world's broad phase (PhysicsBroadphase.cpp): Bullet's dynamic bounding
// volume tree, split in two. Upright capsules of the crowd pass live in a
// tree of their own and every other object in Bullet's usual two trees, all
// reporting to one pair cache. A box that moves is tested against the trees
// it can meet: an upright capsule against the other trees only, since its
// pairs with other upright capsules are the crowd pass's (PhysicsCrowd.h) and
// would only be refused by the pair filter; anything else against all three.
// Only platform/physics/*.cpp include this header.

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

#include <functional>

class btCollisionObject;

namespace engine::physics {

class CrowdBroadphase : public btBroadphaseInterface {
public:
    CrowdBroadphase();
    ~CrowdBroadphase() override;
    CrowdBroadphase(const CrowdBroadphase&) = delete;
    CrowdBroadphase& operator=(const CrowdBroadphase&) = delete;

    /// Whether the Bullet object a proxy is made for is an upright capsule;
    /// asked once, when the proxy is made (a body that changes kind leaves
    /// the world and enters it again).
    std::function<bool(const btCollisionObject&)> isCrowd;

    /// True if the proxy is in the capsules' tree.
    static bool InCrowd(const btBroadphaseProxy& proxy);

    void setVelocityPrediction(btScalar prediction);

    /// What setAabb does with an upright capsule's box that stays inside its
    /// leaf's enlarged box: keeps it, and returns true. False, and nothing
    /// done, for any other box. It touches that proxy alone, so boxes of
    /// different proxies may be kept on several threads at once, while
    /// nothing else uses the broad phase.
    bool KeepBox(btBroadphaseProxy& proxy, const btVector3& aabbMin, const btVector3& aabbMax);

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr, int group, int mask,
                                   btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher) override;
    void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    btOverlappingPairCache* getOverlappingPairCache() override;
    const btOverlappingPairCache* getOverlappingPairCache() const override;
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void resetPool(btDispatcher* dispatcher) override;
    void printStats() override {}

private:
    /// The pairs of `proxy`'s box (its tree leaf) with the trees of `other`.
    void Meet(btDbvtBroadphase& other, btDbvtProxy& proxy, int sets);

    btHashedOverlappingPairCache pairs_;
    btDbvtBroadphase others_; // every object but the upright capsules, as Bullet keeps them
    btDbvtBroadphase crowd_;  // the upright capsules: never tested against each other
};

} // namespace engine::physics
