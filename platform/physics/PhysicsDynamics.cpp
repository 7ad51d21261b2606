// The dynamics world's short path for upright capsules (PhysicsDynamics.h).
#include "platform/physics/PhysicsDynamics.h"

#include <bit>
#include <cstdint>

namespace engine::physics {

namespace {

// The nine elements of two rotations have the same bits (the rows' unused
// fourth lanes aside).
bool SameBits(const btMatrix3x3& a, const btMatrix3x3& b)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (std::bit_cast<uint32_t>(a[r][c]) != std::bit_cast<uint32_t>(b[r][c])) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

CrowdWorld::CrowdWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                       btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config)
{
}

bool CrowdWorld::Plain(const btRigidBody& body, btScalar timeStep) const
{
    if (!isCrowd || !isCrowd(body) || !body.getAngularVelocity().isZero()) {
        return false;
    }
    // Bullet sweeps a body that moves further than its threshold in a step.
    const btScalar threshold = body.getCcdSquareMotionThreshold();
    return threshold == btScalar(0) || body.getLinearVelocity().length2() * timeStep * timeStep <= threshold;
}

bool CrowdWorld::Marked(int i) const { return static_cast<size_t>(i) < plain_.size() && plain_[static_cast<size_t>(i)] != 0u; }

void CrowdWorld::predictUnconstraintMotion(btScalar timeStep)
{
    // Bullet's own, but a plain capsule's prediction is a move by its
    // velocity (its rotation kept), and damping of 0 changes nothing.
    const int count = m_nonStaticRigidBodies.size();
    plain_.assign(static_cast<size_t>(count), 0u);
    for (int i = 0; i < count; ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject()) {
            continue;
        }
        if (!Plain(*body, timeStep)) {
            body->applyDamping(timeStep);
            body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
            continue;
        }
        plain_[static_cast<size_t>(i)] = 1u;
        // It does not spin: only linear damping can change its velocities.
        if (body->getLinearDamping() != btScalar(0)) {
            body->applyDamping(timeStep);
        }
        btTransform predicted = body->getWorldTransform();
        predicted.setOrigin(predicted.getOrigin() + body->getLinearVelocity() * timeStep);
        body->setInterpolationWorldTransform(predicted);
    }
}

void CrowdWorld::createPredictiveContacts(btScalar timeStep)
{
    // Plain capsules move less than their threshold: Bullet would make none.
    // The others one by one, in Bullet's order.
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        if (!Marked(i)) {
            createPredictiveContactsInternal(&m_nonStaticRigidBodies[i], 1, timeStep);
        }
    }
}

void CrowdWorld::updateAabbs()
{
    // Bullet's own walk, in its order; only the boxes of capsules whose
    // prediction kept their rotation are made here.
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* object = m_collisionObjects[i];
        if (!m_forceUpdateAllAabbs && !object->isActive()) {
            continue;
        }
        if (!ShortBox(*object)) {
            updateSingleAabb(object);
        }
    }
}

btVector3 CrowdWorld::CapsuleHalfExtents(const btCapsuleShape& capsule)
{
    // As btCapsuleShape::getAabb forms them.
    btVector3 half(capsule.getRadius(), capsule.getRadius(), capsule.getRadius());
    half[capsule.getUpAxis()] = capsule.getRadius() + capsule.getHalfHeight();
    return half;
}

bool CrowdWorld::ShortBox(btCollisionObject& object)
{
    const btRigidBody* body = btRigidBody::upcast(&object);
    if (body == nullptr) {
        return false;
    }
    const btVector3* half = crowdHalfExtents ? crowdHalfExtents(*body) : nullptr;
    if (half == nullptr && (!isCrowd || !isCrowd(*body) || object.getCollisionShape()->getShapeType() != CAPSULE_SHAPE_PROXYTYPE)) {
        return false;
    }
    if (object.isStaticOrKinematicObject() || !getDispatchInfo().m_useContinuous) {
        return false;
    }
    const btTransform& now = object.getWorldTransform();
    const btTransform& next = object.getInterpolationWorldTransform();
    if (!SameBits(now.getBasis(), next.getBasis())) {
        return false;
    }
    // A capsule's box is its centre plus and minus an extent that depends on
    // the rotation only: one bound at the origin gives it for both ends (the
    // bound's own sum with the origin's zeros leaves the extent's bits).
    btVector3 extent;
    if (half != nullptr) {
        const btMatrix3x3 turn = now.getBasis().absolute();
        extent = half->dot3(turn[0], turn[1], turn[2]);
    } else {
        btVector3 lo;
        object.getCollisionShape()->getAabb(btTransform(now.getBasis()), lo, extent);
    }
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    btVector3 aabbMin = now.getOrigin() - extent;
    btVector3 aabbMax = now.getOrigin() + extent;
    aabbMin -= threshold;
    aabbMax += threshold;
    btVector3 min2 = next.getOrigin() - extent;
    btVector3 max2 = next.getOrigin() + extent;
    min2 -= threshold;
    max2 += threshold;
    aabbMin.setMin(min2);
    aabbMax.setMax(max2);
    if ((aabbMax - aabbMin).length2() >= btScalar(1e12)) {
        return false; // Bullet's own call deals with it
    }
    getBroadphase()->setAabb(object.getBroadphaseHandle(), aabbMin, aabbMax, m_dispatcher1);
    return true;
}

bool CrowdWorld::SetAsideLone()
{
    lone_.resize(0);
    loneInLastStep_ = 0;
    // Joints join islands too; the world makes none.
    if (!loneApart || !isCrowd || m_constraints.size() != 0) {
        return false;
    }
    const int count = m_collisionObjects.size();
    busy_.assign(static_cast<size_t>(count), 0u);
    auto mark = [this](const btCollisionObject* object) { busy_[static_cast<size_t>(object->getWorldArrayIndex())] = 1u; };
    // The pairs Bullet's island building joins islands by, then every
    // contact manifold, predictive ones included.
    btOverlappingPairCache* pairs = getPairCache();
    const btBroadphasePair* pair = pairs->getOverlappingPairArrayPtr();
    for (int i = 0; i < pairs->getNumOverlappingPairs(); ++i) {
        const auto* a = static_cast<const btCollisionObject*>(pair[i].m_pProxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(pair[i].m_pProxy1->m_clientObject);
        if (a->mergesSimulationIslands() && b->mergesSimulationIslands()) {
            mark(a);
            mark(b);
        }
    }
    for (int i = 0; i < m_dispatcher1->getNumManifolds(); ++i) {
        const btPersistentManifold* manifold = m_dispatcher1->getManifoldByIndexInternal(i);
        mark(manifold->getBody0());
        mark(manifold->getBody1());
    }
    for (int i = 0; i < m_predictiveManifolds.size(); ++i) {
        mark(m_predictiveManifolds[i]->getBody0());
        mark(m_predictiveManifolds[i]->getBody1());
    }
    allObjects_.copyFromArray(m_collisionObjects);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        btCollisionObject* object = allObjects_[i];
        const btRigidBody* body = btRigidBody::upcast(object);
        if (busy_[static_cast<size_t>(i)] == 0u && body != nullptr && isCrowd(*body)) {
            // What Bullet's island building does to every object.
            object->setCompanionId(-1);
            object->setHitFraction(btScalar(1));
            lone_.push_back(object);
        } else {
            m_collisionObjects[kept++] = object;
        }
    }
    if (lone_.size() == 0) {
        return false;
    }
    m_collisionObjects.resize(kept);
    loneInLastStep_ = lone_.size();
    return true;
}

void CrowdWorld::calculateSimulationIslands()
{
    // The object list stays short until the constraints are solved: the
    // island building in solveConstraints reads the islands made here.
    SetAsideLone();
    btDiscreteDynamicsWorld::calculateSimulationIslands();
}

void CrowdWorld::solveConstraints(btContactSolverInfo& solverInfo)
{
    btDiscreteDynamicsWorld::solveConstraints(solverInfo);
    if (lone_.size() == 0) {
        return;
    }
    // What the solver does to a body with nothing to solve: its velocity
    // plus the (zero) change the solve made, plus the step's forces; the
    // solver's own group for bodies with torques or gyroscopic terms.
    const int gyroscopic = BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
    const btVector3 unsolved(0.0f, 0.0f, 0.0f);
    int others = 0;
    for (int i = 0; i < lone_.size(); ++i) {
        btRigidBody* body = btRigidBody::upcast(lone_[i]);
        if ((body->getFlags() & gyroscopic) != 0 || !body->getTotalTorque().isZero()) {
            lone_[others++] = lone_[i];
            continue;
        }
        body->setLinearVelocity((body->getLinearVelocity() + unsolved) + body->getTotalForce() * body->getInvMass() * solverInfo.m_timeStep);
        body->setAngularVelocity(body->getAngularVelocity() + unsolved);
        body->setCompanionId(-1);
    }
    if (others > 0) {
        m_constraintSolver->solveGroup(&lone_[0], others, nullptr, 0, nullptr, 0, solverInfo, m_debugDrawer, m_dispatcher1);
    }
    m_collisionObjects.copyFromArray(allObjects_);
    lone_.resize(0);
}

void CrowdWorld::integrateTransforms(btScalar timeStep)
{
    // In Bullet's order: a body's sweep (a fast one's) meets the bodies
    // before it where they end the step. A capsule the solve set spinning,
    // or sped up past its threshold, takes Bullet's path after all.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (!Marked(i) || !Plain(*body, timeStep)) {
            integrateTransformsInternal(&m_nonStaticRigidBodies[i], 1, timeStep);
            continue;
        }
        if (!body->isActive()) {
            continue;
        }
        btTransform pose = body->getWorldTransform();
        pose.setOrigin(pose.getOrigin() + body->getLinearVelocity() * timeStep);
        body->setWorldTransform(pose);
        body->setInterpolationWorldTransform(pose);
        body->setInterpolationLinearVelocity(body->getLinearVelocity());
        body->setInterpolationAngularVelocity(body->getAngularVelocity());
    }
}

} // namespace engine::physics
