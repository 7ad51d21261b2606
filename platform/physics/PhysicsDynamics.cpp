// The dynamics world's short path for upright capsules (PhysicsDynamics.h).
//
// The joined walks. Bullet's step, for one internal step, is: kinematic
// save (every object), gravity, prediction (every moving body), predictive
// contacts, boxes (every object), pairs, islands, the solve, integration,
// actions, activation, motion states, and the clearing of forces. Each
// per-body walk reads and writes that body alone, except where noted, so a
// body may take several walks' work one after another:
// - the first walk takes each moving body's kinematic save, gravity,
//   prediction and, for an upright capsule, its box: the predictive
//   contacts in between read none of what the boxes are made from, and a
//   box that stays inside its tree leaf is kept at once (nothing reads a
//   capsule's kept box before the box walk). The box walk then goes over
//   the objects in Bullet's order and hands the broad phase only the boxes
//   that change its trees, and the boxes of everything else;
// - after the solve, the walk over the lone capsules gives them their
//   velocities, picks how each will be integrated and, for one internal
//   step with no actions, clears its forces (nothing reads them after);
// - integration keeps Bullet's order where it matters: a body that sweeps
//   (a fast one's continuous collision) reads the poses of the bodies whose
//   tree leaves its path passes through, the ones before it integrated and
//   the ones after it not yet. Those bodies and the sweeps are integrated on
//   the caller, in Bullet's order, after every other body was integrated on
//   the pool (a sweep cannot meet those). Activation is Bullet's walk, after
//   integration, when some body may fall asleep; with deactivation off on
//   every body that walk changes nothing.
// Every walk writes what it found into arrays of its own, by body or by
// object index, so the results do not depend on which thread ran what.
#include "platform/physics/PhysicsDynamics.h"

#include "platform/jobs/WorkerPool.h"
#include "platform/physics/PhysicsBroadphase.h"

#include <bit>
#include <cstdint>

namespace engine::physics {

namespace {

// What the joined walks note of each object (CrowdWorld::flags_).
constexpr uint8_t kSeen = 1u;    // a moving body the first walk saw
constexpr uint8_t kCrowd = 2u;   // an upright capsule
constexpr uint8_t kBoxKept = 4u; // its box was kept in its leaf by the first walk
constexpr uint8_t kBoxMade = 8u; // its box was made by the first walk, for the box walk to hand in
constexpr uint8_t kLone = 16u;   // set aside from the islands this step
constexpr uint8_t kForcesCleared = 32u;

// How integration moves a body (CrowdWorld::move_).
constexpr uint8_t kMoveUnknown = 0u;
constexpr uint8_t kMovePlain = 1u; // a plain capsule's move by its velocity
constexpr uint8_t kMoveOwn = 2u;   // Bullet's, without a sweep
constexpr uint8_t kMoveSweep = 3u; // Bullet's, sweeping through the world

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

size_t Count(int size) { return static_cast<size_t>(size); }

} // namespace

CrowdWorld::CrowdWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                       btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), crowdPhase_(dynamic_cast<CrowdBroadphase*>(broadphase))
{
}

bool CrowdWorld::Joined() const
{
    return joinWalks && noMotionStates && pool != nullptr && pool->Threads() > 1 && Count(m_nonStaticRigidBodies.size()) >= threadedFrom;
}

void CrowdWorld::Ranges(size_t count, size_t bodies, const std::function<void(size_t, size_t)>& run) const
{
    if (pool == nullptr || pool->Threads() <= 1 || bodies < threadedFrom) {
        run(0, count);
        return;
    }
    pool->For(count, bodiesARun, [&run](size_t, size_t begin, size_t end) { run(begin, end); });
}

int CrowdWorld::stepSimulation(btScalar timeStep, int maxSubSteps, btScalar fixedTimeStep)
{
    // Without substeps Bullet makes one internal step (none for a zero step).
    oneStep_ = maxSubSteps == 0;
    const int steps = btDiscreteDynamicsWorld::stepSimulation(timeStep, maxSubSteps, fixedTimeStep);
    oneStep_ = false;
    return steps;
}

void CrowdWorld::SaveKinematic(btCollisionObject& object, btScalar timeStep)
{
    // Bullet's own test, object by object.
    btRigidBody* body = btRigidBody::upcast(&object);
    if (body != nullptr && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) {
        body->saveKinematicState(timeStep);
    }
}

void CrowdWorld::saveKinematicState(btScalar timeStep)
{
    if (!Joined()) {
        btDiscreteDynamicsWorld::saveKinematicState(timeStep);
        return;
    }
    kinematicStep_ = timeStep;
    kinematicPending_ = true;
}

void CrowdWorld::applyGravity()
{
    if (!Joined()) {
        btDiscreteDynamicsWorld::applyGravity();
        return;
    }
    gravityPending_ = true;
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

void CrowdWorld::Predict(size_t i, btRigidBody& body, btScalar timeStep, bool crowd)
{
    // Bullet's own, but a plain capsule's prediction is a move by its
    // velocity (its rotation kept), and damping of 0 changes nothing.
    if (body.isStaticOrKinematicObject()) {
        return;
    }
    if (!crowd || !Plain(body, timeStep)) {
        body.applyDamping(timeStep);
        body.predictIntegratedTransform(timeStep, body.getInterpolationWorldTransform());
        return;
    }
    plain_[i] = 1u;
    // It does not spin: only linear damping can change its velocities.
    if (body.getLinearDamping() != btScalar(0)) {
        body.applyDamping(timeStep);
    }
    btTransform predicted = body.getWorldTransform();
    predicted.setOrigin(predicted.getOrigin() + body.getLinearVelocity() * timeStep);
    body.setInterpolationWorldTransform(predicted);
}

void CrowdWorld::FirstWalk(size_t i, btScalar timeStep)
{
    btRigidBody& body = *m_nonStaticRigidBodies[static_cast<int>(i)];
    if (kinematicPending_) {
        SaveKinematic(body, kinematicStep_);
    }
    if (gravityPending_ && body.isActive()) {
        body.applyGravity();
    }
    const bool crowd = isCrowd && isCrowd(body);
    Predict(i, body, timeStep, crowd);
    const int at = body.getWorldArrayIndex();
    if (at < 0 || at >= m_collisionObjects.size() || m_collisionObjects[at] != &body) {
        objectOf_[i] = -1;
        return;
    }
    const auto object = static_cast<size_t>(at);
    objectOf_[i] = at;
    bodyOf_[object] = static_cast<int>(i);
    uint8_t flags = kSeen | (crowd ? kCrowd : 0u);
    Box& box = boxes_[object];
    if ((m_forceUpdateAllAabbs || body.isActive()) && ShortBoxOf(body, box.lo, box.hi)) {
        box.proxy = body.getBroadphaseHandle();
        flags |= crowdPhase_ != nullptr && crowdPhase_->KeepBox(*box.proxy, box.lo, box.hi) ? kBoxKept : kBoxMade;
    }
    flags_[object] = flags;
}

void CrowdWorld::predictUnconstraintMotion(btScalar timeStep)
{
    const size_t count = Count(m_nonStaticRigidBodies.size());
    plain_.assign(count, 0u);
    movesKnown_ = false;
    joined_ = Joined();
    joinedInLastStep_ = joined_;
    boxesMade_ = joined_;
    if (!joined_) {
        for (size_t i = 0; i < count; ++i) {
            btRigidBody& body = *m_nonStaticRigidBodies[static_cast<int>(i)];
            Predict(i, body, timeStep, isCrowd && isCrowd(body));
        }
        return;
    }
    const size_t objects = Count(m_collisionObjects.size());
    flags_.assign(objects, 0u);
    bodyOf_.resize(objects);
    boxes_.resize(objects);
    objectOf_.resize(count);
    move_.assign(count, kMoveUnknown);
    Ranges(count, count, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            FirstWalk(i, timeStep);
        }
    });
    // Objects that are not moving bodies (static ones, lone colliders) take
    // Bullet's kinematic save here; their boxes are the box walk's.
    if (kinematicPending_) {
        for (size_t o = 0; o < objects; ++o) {
            if ((flags_[o] & kSeen) == 0u) {
                SaveKinematic(*m_collisionObjects[static_cast<int>(o)], kinematicStep_);
            }
        }
    }
    kinematicPending_ = false;
    gravityPending_ = false;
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
    const bool made = boxesMade_ && flags_.size() == Count(m_collisionObjects.size());
    // A later call (not a step's) makes every box anew.
    boxesMade_ = false;
    // Bullet's own walk, in its order; only the boxes of capsules whose
    // prediction kept their rotation are made here, or by the first walk.
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        if (made) {
            const uint8_t flags = flags_[static_cast<size_t>(i)];
            if ((flags & kBoxKept) != 0u) {
                continue;
            }
            if ((flags & kBoxMade) != 0u) {
                const Box& box = boxes_[static_cast<size_t>(i)];
                getBroadphase()->setAabb(box.proxy, box.lo, box.hi, m_dispatcher1);
                continue;
            }
        }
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

bool CrowdWorld::ShortBoxOf(const btCollisionObject& object, btVector3& aabbMin, btVector3& aabbMax) const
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
    aabbMin = now.getOrigin() - extent;
    aabbMax = now.getOrigin() + extent;
    aabbMin -= threshold;
    aabbMax += threshold;
    btVector3 min2 = next.getOrigin() - extent;
    btVector3 max2 = next.getOrigin() + extent;
    min2 -= threshold;
    max2 += threshold;
    aabbMin.setMin(min2);
    aabbMax.setMax(max2);
    // A box this large is Bullet's own call's to deal with.
    return (aabbMax - aabbMin).length2() < btScalar(1e12);
}

bool CrowdWorld::ShortBox(btCollisionObject& object)
{
    btVector3 aabbMin;
    btVector3 aabbMax;
    if (!ShortBoxOf(object, aabbMin, aabbMax)) {
        return false;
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
    // Which objects are upright capsules the first walk noted; the lone
    // ones' own fields are then set by the lone walk (nothing reads them in
    // between: they are in no island and no contact).
    const bool noted = joined_ && flags_.size() == static_cast<size_t>(count);
    allObjects_.copyFromArray(m_collisionObjects);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        btCollisionObject* object = allObjects_[i];
        const auto at = static_cast<size_t>(i);
        bool lone = busy_[at] == 0u;
        if (lone && noted && (flags_[at] & kSeen) != 0u) {
            lone = (flags_[at] & kCrowd) != 0u;
        } else if (lone) {
            const btRigidBody* body = btRigidBody::upcast(object);
            lone = body != nullptr && isCrowd(*body);
        }
        if (!lone) {
            m_collisionObjects[kept++] = object;
            continue;
        }
        if (noted) {
            flags_[at] |= kLone;
        } else {
            // What Bullet's island building does to every object.
            object->setCompanionId(-1);
            object->setHitFraction(btScalar(1));
        }
        lone_.push_back(object);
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

uint8_t CrowdWorld::MoveOf(btRigidBody& body, btScalar timeStep, bool plainAtPrediction) const
{
    if (plainAtPrediction && Plain(body, timeStep)) {
        return kMovePlain;
    }
    // integrateTransformsInternal's own test for a sweep.
    if (!body.isActive() || body.isStaticOrKinematicObject() || !getDispatchInfo().m_useContinuous ||
        body.getCcdSquareMotionThreshold() == btScalar(0)) {
        return kMoveOwn;
    }
    btTransform predicted;
    body.predictIntegratedTransform(timeStep, predicted);
    const btScalar squareMotion = (predicted.getOrigin() - body.getWorldTransform().getOrigin()).length2();
    return body.getCcdSquareMotionThreshold() < squareMotion ? kMoveSweep : kMoveOwn;
}

void CrowdWorld::SolveLone(btContactSolverInfo& solverInfo)
{
    // What the solver does to a body with nothing to solve: its velocity
    // plus the (zero) change the solve made, plus the step's forces; the
    // solver's own group for bodies with torques or gyroscopic terms.
    const int gyroscopic = BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
    const btVector3 unsolved(0.0f, 0.0f, 0.0f);
    const bool noted = joined_ && flags_.size() == Count(allObjects_.size());
    // Forces are read for the last time here: one internal step, and no
    // action after integration that could read them.
    const bool clear = noted && oneStep_ && m_actions.size() == 0;
    const btScalar step = solverInfo.m_timeStep;
    const size_t count = Count(lone_.size());
    others_.assign(count, 0u);
    Ranges(count, Count(m_nonStaticRigidBodies.size()), [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            btRigidBody* body = btRigidBody::upcast(lone_[static_cast<int>(k)]);
            if (noted) {
                body->setHitFraction(btScalar(1));
                body->setCompanionId(-1);
            }
            if ((body->getFlags() & gyroscopic) != 0 || !body->getTotalTorque().isZero()) {
                others_[k] = 1u;
                continue;
            }
            body->setLinearVelocity((body->getLinearVelocity() + unsolved) + body->getTotalForce() * body->getInvMass() * step);
            body->setAngularVelocity(body->getAngularVelocity() + unsolved);
            body->setCompanionId(-1);
            if (!noted) {
                continue;
            }
            const auto at = static_cast<size_t>(body->getWorldArrayIndex());
            if ((flags_[at] & kSeen) == 0u) {
                continue;
            }
            const auto slot = static_cast<size_t>(bodyOf_[at]);
            move_[slot] = MoveOf(*body, step, plain_[slot] != 0u);
            if (clear) {
                body->clearForces();
                flags_[at] |= kForcesCleared;
            }
        }
    });
    forcesCleared_ = clear;
    int others = 0;
    for (size_t k = 0; k < count; ++k) {
        if (others_[k] != 0u) {
            lone_[others++] = lone_[static_cast<int>(k)];
        }
    }
    if (others > 0) {
        m_constraintSolver->solveGroup(&lone_[0], others, nullptr, 0, nullptr, 0, solverInfo, m_debugDrawer, m_dispatcher1);
    }
}

void CrowdWorld::MovesOfOthers(btScalar timeStep)
{
    // The moving bodies that are not lone, or that the solver took after
    // all: few in a crowd, each read in object order.
    const size_t objects = Count(m_collisionObjects.size());
    for (size_t o = 0; o < objects; ++o) {
        const uint8_t flags = flags_[o];
        if ((flags & kSeen) == 0u) {
            continue;
        }
        const auto slot = static_cast<size_t>(bodyOf_[o]);
        if (move_[slot] == kMoveUnknown) {
            move_[slot] = MoveOf(*m_nonStaticRigidBodies[static_cast<int>(slot)], timeStep, plain_[slot] != 0u);
        }
    }
    movesKnown_ = true;
}

void CrowdWorld::solveConstraints(btContactSolverInfo& solverInfo)
{
    btDiscreteDynamicsWorld::solveConstraints(solverInfo);
    forcesCleared_ = false;
    if (lone_.size() != 0) {
        SolveLone(solverInfo);
        m_collisionObjects.copyFromArray(allObjects_);
        lone_.resize(0);
    }
    if (joined_ && flags_.size() == Count(m_collisionObjects.size())) {
        MovesOfOthers(solverInfo.m_timeStep);
    }
}

void CrowdWorld::Integrate(size_t i, btScalar timeStep)
{
    btRigidBody* body = m_nonStaticRigidBodies[static_cast<int>(i)];
    if (body->getActivationState() != DISABLE_DEACTIVATION) {
        anyMaySleep_.store(true, std::memory_order_relaxed);
    }
    if (move_[i] != kMovePlain) {
        integrateTransformsInternal(&m_nonStaticRigidBodies[static_cast<int>(i)], 1, timeStep);
        return;
    }
    if (!body->isActive()) {
        return;
    }
    btTransform pose = body->getWorldTransform();
    pose.setOrigin(pose.getOrigin() + body->getLinearVelocity() * timeStep);
    body->setWorldTransform(pose);
    body->setInterpolationWorldTransform(pose);
    body->setInterpolationLinearVelocity(body->getLinearVelocity());
    body->setInterpolationAngularVelocity(body->getAngularVelocity());
}

void CrowdWorld::MarkNearSweeps(btScalar timeStep)
{
    // A sweep asks the broad phase for the objects whose tree leaves its
    // path (the cast sphere from the body to its predicted place) passes
    // through, and reads their poses. The leaves do not move during
    // integration, so the bodies whose leaves touch a box round that path
    // (a little wider) are all a sweep can meet.
    struct Near : btBroadphaseAabbCallback {
        CrowdWorld* world = nullptr;
        bool process(const btBroadphaseProxy* proxy) override
        {
            const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const auto at = static_cast<size_t>(object->getWorldArrayIndex());
            if (at < world->flags_.size() && (world->flags_[at] & kSeen) != 0u) {
                world->near_[static_cast<size_t>(world->bodyOf_[at])] = 1u;
            }
            return true;
        }
    };
    Near near;
    near.world = this;
    const size_t count = move_.size();
    near_.assign(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        if (move_[i] != kMoveSweep) {
            continue;
        }
        near_[i] = 1u;
        btRigidBody& body = *m_nonStaticRigidBodies[static_cast<int>(i)];
        btTransform predicted;
        body.predictIntegratedTransform(timeStep, predicted);
        const btVector3& from = body.getWorldTransform().getOrigin();
        const btVector3& to = predicted.getOrigin();
        const btScalar reach = body.getCcdSweptSphereRadius() * btScalar(1.1) + btScalar(0.05);
        btVector3 lo = from;
        btVector3 hi = from;
        lo.setMin(to);
        hi.setMax(to);
        getBroadphase()->aabbTest(lo - btVector3(reach, reach, reach), hi + btVector3(reach, reach, reach), near);
    }
}

void CrowdWorld::integrateTransforms(btScalar timeStep)
{
    // In Bullet's order: a body's sweep (a fast one's) meets the bodies
    // before it where they end the step. A capsule the solve set spinning,
    // or sped up past its threshold, takes Bullet's path after all.
    const size_t count = Count(m_nonStaticRigidBodies.size());
    if (!joined_) {
        move_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            // In order, so a sweep needs no marking: Bullet's path either way.
            const bool plain = Marked(static_cast<int>(i)) && Plain(*m_nonStaticRigidBodies[static_cast<int>(i)], timeStep);
            move_[i] = plain ? kMovePlain : kMoveOwn;
            Integrate(i, timeStep);
        }
        return;
    }
    if (!movesKnown_) {
        Ranges(count, count, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                move_[i] = MoveOf(*m_nonStaticRigidBodies[static_cast<int>(i)], timeStep, plain_[i] != 0u);
            }
        });
        movesKnown_ = true;
    }
    // What no sweep can meet on the pool, then the sweeps and what they may
    // meet on the caller, in Bullet's order.
    MarkNearSweeps(timeStep);
    anyMaySleep_.store(false, std::memory_order_relaxed);
    Ranges(count, count, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (near_[i] == 0u) {
                Integrate(i, timeStep);
            }
        }
    });
    for (size_t i = 0; i < count; ++i) {
        if (near_[i] != 0u) {
            Integrate(i, timeStep);
        }
    }
    activationKnown_ = true;
}

void CrowdWorld::updateActivationState(btScalar timeStep)
{
    // Bullet's walk changes nothing on a body with deactivation off (the
    // world's bodies never sleep); integration saw whether any has it on.
    const bool skip = activationKnown_ && !anyMaySleep_.load(std::memory_order_relaxed) && m_actions.size() == 0;
    activationKnown_ = false;
    if (!skip) {
        btDiscreteDynamicsWorld::updateActivationState(timeStep);
    }
}

void CrowdWorld::synchronizeMotionStates()
{
    // Bullet's sync only calls bodies' motion states.
    if (!noMotionStates) {
        btDiscreteDynamicsWorld::synchronizeMotionStates();
    }
}

void CrowdWorld::clearForces()
{
    const bool partly = joined_ && forcesCleared_ && objectOf_.size() == Count(m_nonStaticRigidBodies.size());
    joined_ = false;
    forcesCleared_ = false;
    movesKnown_ = false;
    if (!partly) {
        btDiscreteDynamicsWorld::clearForces();
        return;
    }
    // The lone capsules' forces were cleared after their last use.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        const int at = objectOf_[static_cast<size_t>(i)];
        if (at < 0 || (flags_[static_cast<size_t>(at)] & kForcesCleared) == 0u) {
            m_nonStaticRigidBodies[i]->clearForces();
        }
    }
}

} // namespace engine::physics
