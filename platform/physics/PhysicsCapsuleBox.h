#pragma once

// The capsule-box narrow phase of the physics world (see PhysicsCapsuleBox.cpp).
// Only platform/physics/*.cpp include this header.

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

namespace engine::physics {

/// The parameter t in [0, 1] of the point of segment a..b nearest to the box
/// [-e, e] (the first such point for ties), and its squared distance. False
/// when the segment touches or enters the box (distance2 is then 0).
bool SegmentBoxClosest(const btVector3& a, const btVector3& b, const btVector3& e, btScalar& t, btScalar& distance2);

/// The nearest contact of a capsule, given by its segment a..b in the box's
/// frame and its radius, with the box [-e, e].
struct CapsuleBoxContact {
    btVector3 onSegment{0.0f, 0.0f, 0.0f}; // the segment's point nearest the box
    btVector3 onBox{0.0f, 0.0f, 0.0f};     // the box's point nearest the segment
    btVector3 normal{0.0f, 1.0f, 0.0f};    // out of the box, towards the capsule
    btScalar separation = 0.0f;            // of the surfaces; negative when they overlap
    bool inside = false;                   // the segment reaches into the box (pushed out through the nearest face)
};
CapsuleBoxContact NearestCapsuleBoxContact(const btVector3& a, const btVector3& b, const btVector3& e, btScalar radius);

/// Contacts of a btCapsuleShape with a btBoxShape: the nearest point of the
/// capsule's segment to the box, and both ends of the segment when they are
/// within the contact threshold too; a segment that reaches into the box is
/// pushed out through the nearest face.
class CapsuleBoxAlgorithm : public btActivatingCollisionAlgorithm {
public:
    CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, bool swapped);
    ~CapsuleBoxAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1, const btDispatcherInfo& info,
                          btManifoldResult* result) override;
    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1, const btDispatcherInfo& info,
                                   btManifoldResult* result) override;
    void getAllContactManifolds(btManifoldArray& manifolds) override;

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
    };

private:
    btPersistentManifold* manifold_ = nullptr;
    bool ownManifold_ = false;
    bool swapped_ = false;
};

} // namespace engine::physics
