// Capsule against box: the closest points of the capsule's segment and the
// box, in closed form, instead of Bullet's general convex (GJK) test. Every
// character standing on the ground box is such a pair, every step.
#include "platform/physics/PhysicsCapsuleBox.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include <algorithm>
#include <cmath>

namespace engine::physics {

namespace {

// Squared distance from p to the box [-e, e] and the closest point on it.
btScalar BoxDistance2(const btVector3& p, const btVector3& e, btVector3& closest)
{
    btScalar d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        btScalar c = std::clamp(p[i], -e[i], e[i]);
        closest[i] = c;
        d2 += (p[i] - c) * (p[i] - c);
    }
    return d2;
}

} // namespace

bool SegmentBoxClosest(const btVector3& a, const btVector3& b, const btVector3& e, btScalar& t, btScalar& distance2)
{
    // f(s) = squared distance of a + (b - a) s to the box: convex and
    // quadratic between the parameters where a coordinate crosses a face
    // plane, so its minimum is at a break or at the vertex of one piece.
    const btVector3 d = b - a;
    btScalar breaks[8];
    int count = 0;
    breaks[count++] = 0.0f;
    breaks[count++] = 1.0f;
    for (int i = 0; i < 3; ++i) {
        if (d[i] != 0.0f) {
            for (btScalar plane : {-e[i], e[i]}) {
                btScalar s = (plane - a[i]) / d[i];
                if (s > 0.0f && s < 1.0f) {
                    breaks[count++] = s;
                }
            }
        }
    }
    // Insertion sort: at most eight values (and std::sort on a fixed array
    // trips a false array-bounds warning of GCC 12 at -O3).
    for (int i = 1; i < count; ++i) {
        btScalar v = breaks[i];
        int j = i;
        for (; j > 0 && breaks[j - 1] > v; --j) {
            breaks[j] = breaks[j - 1];
        }
        breaks[j] = v;
    }
    btVector3 unused;
    btScalar bestT = 0.0f;
    btScalar best = BoxDistance2(a, e, unused);
    auto consider = [&](btScalar s) {
        btScalar f = BoxDistance2(a + d * s, e, unused);
        if (f < best) {
            best = f;
            bestT = s;
        }
    };
    for (int k = 0; k + 1 < count; ++k) {
        const btScalar lo = breaks[k];
        const btScalar hi = breaks[k + 1];
        consider(hi);
        if (hi - lo <= 0.0f) {
            continue;
        }
        // On this piece each coordinate is either inside its slab or beyond
        // one face throughout; the vertex of their sum of squares.
        const btVector3 mid = a + d * ((lo + hi) * 0.5f);
        btScalar qa = 0.0f;
        btScalar qb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            if (mid[i] > e[i] || mid[i] < -e[i]) {
                const btScalar plane = mid[i] > e[i] ? e[i] : -e[i];
                qa += d[i] * d[i];
                qb += d[i] * (a[i] - plane);
            }
        }
        if (qa > 0.0f) {
            const btScalar s = -qb / qa;
            if (s > lo && s < hi) {
                consider(s);
            }
        }
    }
    t = bestT;
    distance2 = best;
    return best > 0.0f;
}

CapsuleBoxContact NearestCapsuleBoxContact(const btVector3& a, const btVector3& b, const btVector3& e, btScalar radius)
{
    CapsuleBoxContact contact;
    btScalar t;
    btScalar gap2;
    if (SegmentBoxClosest(a, b, e, t, gap2) && gap2 > 1e-12f) {
        contact.onSegment = a + (b - a) * t;
        BoxDistance2(contact.onSegment, e, contact.onBox);
        const btScalar gap = std::sqrt(gap2);
        contact.normal = (contact.onSegment - contact.onBox) / gap;
        contact.separation = gap - radius;
        return contact;
    }
    // The segment reaches into the box: push out through the face that
    // needs the shortest move, as Bullet's sphere-box test does for a
    // centre inside the box.
    btScalar bestMove = SIMD_INFINITY;
    int bestAxis = 1;
    btScalar bestSign = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const btScalar up = e[i] - std::min(a[i], b[i]);
        const btScalar down = std::max(a[i], b[i]) + e[i];
        if (up < bestMove) {
            bestMove = up;
            bestAxis = i;
            bestSign = 1.0f;
        }
        if (down < bestMove) {
            bestMove = down;
            bestAxis = i;
            bestSign = -1.0f;
        }
    }
    // The deepest end along that face's normal, on the face.
    const btVector3& deepest = (a[bestAxis] * bestSign < b[bestAxis] * bestSign) ? a : b;
    for (int i = 0; i < 3; ++i) {
        contact.onBox[i] = std::clamp(deepest[i], -e[i], e[i]);
    }
    contact.onBox[bestAxis] = bestSign * e[bestAxis];
    contact.onSegment = deepest;
    contact.normal = btVector3(0.0f, 0.0f, 0.0f);
    contact.normal[bestAxis] = bestSign;
    contact.separation = -(bestMove + radius);
    contact.inside = true;
    return contact;
}

CapsuleBoxAlgorithm::CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                                         const btCollisionObjectWrapper* body1, bool swapped)
    : btActivatingCollisionAlgorithm(ci, body0, body1), manifold_(ci.m_manifold), swapped_(swapped)
{
    const btCollisionObjectWrapper* capsule = swapped ? body1 : body0;
    const btCollisionObjectWrapper* box = swapped ? body0 : body1;
    if (manifold_ == nullptr && m_dispatcher->needsCollision(capsule->getCollisionObject(), box->getCollisionObject())) {
        manifold_ = m_dispatcher->getNewManifold(capsule->getCollisionObject(), box->getCollisionObject());
        ownManifold_ = true;
    }
}

CapsuleBoxAlgorithm::~CapsuleBoxAlgorithm()
{
    if (ownManifold_ && manifold_ != nullptr) {
        m_dispatcher->releaseManifold(manifold_);
    }
}

void CapsuleBoxAlgorithm::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                           const btDispatcherInfo& /*info*/, btManifoldResult* result)
{
    if (manifold_ == nullptr) {
        return;
    }
    const btCollisionObjectWrapper* capsuleWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* boxWrap = swapped_ ? body0 : body1;
    const auto* capsule = static_cast<const btCapsuleShape*>(capsuleWrap->getCollisionShape());
    const auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
    result->setPersistentManifold(manifold_);

    const btTransform& boxPose = boxWrap->getWorldTransform();
    const btTransform& capsulePose = capsuleWrap->getWorldTransform();
    const btMatrix3x3& boxBasis = boxPose.getBasis();
    // The capsule's segment in the box's frame.
    btVector3 axis(0.0f, 0.0f, 0.0f);
    axis[capsule->getUpAxis()] = capsule->getHalfHeight();
    const btVector3 worldAxis = capsulePose.getBasis() * axis;
    const btVector3 rel = capsulePose.getOrigin() - boxPose.getOrigin();
    const btVector3 a = (rel - worldAxis) * boxBasis; // transpose(basis) × v
    const btVector3 b = (rel + worldAxis) * boxBasis;
    const btVector3 e = box->getHalfExtentsWithMargin();
    const btScalar radius = capsule->getRadius();
    const btScalar threshold = manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold;

    // A contact at a point of the segment (box frame) with its closest point
    // on the box, when the surfaces are within the threshold.
    auto report = [&](const btVector3& p, const btVector3& onBox, btScalar gap2) {
        const btScalar gap = std::sqrt(gap2);
        const btScalar depth = gap - radius;
        if (depth > threshold || gap <= 1e-6f) {
            return;
        }
        const btVector3 normal = boxBasis * ((p - onBox) / gap);
        result->addContactPoint(normal, boxPose * onBox, depth);
    };

    const CapsuleBoxContact nearest = NearestCapsuleBoxContact(a, b, e, radius);
    if (!nearest.inside) {
        const btVector3& p = nearest.onSegment;
        report(p, nearest.onBox, (p - nearest.onBox).length2());
        // The ends too, so that a capsule lying along a face rests on two points.
        for (const btVector3* end : {&a, &b}) {
            if ((*end - p).length2() > 1e-8f) {
                btVector3 q;
                const btScalar g2 = BoxDistance2(*end, e, q);
                if (g2 > 1e-12f) {
                    report(*end, q, g2);
                }
            }
        }
    } else {
        result->addContactPoint(boxBasis * nearest.normal, boxPose * nearest.onBox, nearest.separation);
    }
    if (ownManifold_ && manifold_->getNumContacts() > 0) {
        result->refreshContactPoints();
    }
}

btScalar CapsuleBoxAlgorithm::calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*)
{
    return 1.0f;
}

void CapsuleBoxAlgorithm::getAllContactManifolds(btManifoldArray& manifolds)
{
    if (manifold_ != nullptr && ownManifold_) {
        manifolds.push_back(manifold_);
    }
}

btCollisionAlgorithm* CapsuleBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                              const btCollisionObjectWrapper* body0,
                                                                              const btCollisionObjectWrapper* body1)
{
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxAlgorithm));
    return new (memory) CapsuleBoxAlgorithm(ci, body0, body1, m_swapped);
}

} // namespace engine::physics
