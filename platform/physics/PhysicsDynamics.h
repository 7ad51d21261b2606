#pragma once

// Bullet's dynamics world with the upright capsules of the crowd pass
// (PhysicsCrowd.h) moved, bounded and kept out of the island building by the
// world itself (PhysicsDynamics.cpp). Only platform/physics/*.cpp and their
// tests include this header.

#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {
class WorkerPool;
} // namespace engine

namespace engine::physics {

class CrowdBroadphase;

/// Bullet bounds each moving object twice a step, where it is and where it
/// is predicted to be, and gives the broad phase the box around both. An
/// upright capsule whose prediction kept its rotation has the same extent
/// at both ends, so it is bounded once (the same bits as Bullet's box).
///
/// Bullet puts every moving body into a simulation island and hands each
/// island to its solver, which adds the step's forces and gravity to the
/// velocities. A capsule of the crowd pass that meets no other moving body
/// (no pair that joins islands) and has no contact of Bullet's (its contacts
/// with other capsules and with boxes are the crowd pass's) is an island of
/// its own with nothing to solve: such *lone* capsules are kept out of the
/// island building, and their velocities get what the solver gives a body
/// without contacts, in the solver's own sums: the velocity plus the solve's
/// zero change, plus force × inverse mass × step (a capsule with a torque or
/// a gyroscopic term goes to the solver itself, in one group). The other
/// islands come out the same, with the same contacts in the same order, so
/// the results are the same bits.
///
/// Bullet predicts, sweeps and integrates every moving body in a step. An
/// upright capsule that neither spins nor moves further than its continuous
/// collision threshold in the step needs little of that: its prediction (the
/// far end of its swept broad-phase box) is a move by its velocity, it makes
/// no predictive contacts, and its integration is that same move with the
/// solved velocity, its rotation kept as it is. Every other body, and a
/// capsule that spins or moves fast, takes Bullet's own path, and the bodies
/// are still taken in Bullet's order (a fast body's sweep meets those before
/// it where they end the step). Bullet's solver still solves the capsules'
/// contacts with other bodies.
///
/// A crowd of thousands of bodies does not fit the processor's cache, and
/// Bullet walks every body about eight times a step (kinematic state,
/// gravity, prediction, boxes, islands, the solve, integration, activation,
/// motion states, forces), each walk paying again for the first touch of
/// each body. When no body has a motion state (`noMotionStates`) the walks
/// are joined where the order of their effects allows it (see
/// PhysicsDynamics.cpp) into three: kinematic state, gravity, prediction and
/// boxes; the lone capsules' solve, the choice of how each body moves and the
/// clearing of its forces; integration. Each of the three touches a body's
/// own memory only, so from `threadedFrom` bodies on a `pool` of more than
/// one thread they are joined and run on the pool in runs of bodies, with
/// the same bits on any number of threads (on one thread, timed frame by
/// frame in one run, the joined walks came out 2-3 % slower than Bullet's
/// own, though they touch fewer cache lines); what touches
/// shared state (the broad phase's trees and pair cache, a fast body's sweep
/// through the world) stays on the caller, in Bullet's order.
class CrowdWorld : public btDiscreteDynamicsWorld {
public:
    CrowdWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver, btCollisionConfiguration* config);

    /// Whether a rigid body is an upright capsule of the crowd pass.
    std::function<bool(const btRigidBody&)> isCrowd;
    /// The half extents of an upright capsule's box before its rotation
    /// (CapsuleHalfExtents of its shape), when the world keeps them apart
    /// from the shape, or nullptr for any other body; unset, every box is
    /// made from the shape. The world's crowd of capsules is bounded every
    /// step, and the shape of each sits on a cache line of its own.
    std::function<const btVector3*(const btRigidBody&)> crowdHalfExtents;
    /// The half extents the capsule's own bound starts from: radius, radius
    /// plus half height along its axis, radius.
    static btVector3 CapsuleHalfExtents(const btCapsuleShape& capsule);
    /// Whether lone capsules are kept out of the island building (off only
    /// to compare with Bullet's own handling of them).
    bool loneApart = true;
    /// The capsules that were lone in the last step.
    int LoneInLastStep() const { return loneInLastStep_; }
    /// Whether the last step's walks were joined.
    bool JoinedInLastStep() const { return joinedInLastStep_; }

    /// The worker pool the joined walks run on (null: the caller alone), and
    /// the body count from which they do.
    WorkerPool* pool = nullptr;
    size_t threadedFrom = 1024;
    /// The bodies of one run on the pool.
    size_t bodiesARun = 256;
    /// Set when no body of the world has a motion state (the physics world
    /// makes its bodies without): the motion-state sync then has nothing to
    /// do, and Bullet's per-body walks may be joined.
    bool noMotionStates = false;
    /// Whether the walks are joined when they may be: from threadedFrom
    /// bodies on a pool of more than one thread (off only to compare with
    /// Bullet's own walks).
    bool joinWalks = true;

    int stepSimulation(btScalar timeStep, int maxSubSteps, btScalar fixedTimeStep) override;
    void updateAabbs() override;
    void solveConstraints(btContactSolverInfo& solverInfo) override;
    void applyGravity() override;
    void synchronizeMotionStates() override;
    void clearForces() override;

protected:
    void saveKinematicState(btScalar timeStep) override;
    void predictUnconstraintMotion(btScalar timeStep) override;
    void createPredictiveContacts(btScalar timeStep) override;
    void calculateSimulationIslands() override;
    void integrateTransforms(btScalar timeStep) override;
    void updateActivationState(btScalar timeStep) override;

private:
    /// A body's box made by the first walk, for updateAabbs to hand to the
    /// broad phase in Bullet's order.
    struct Box {
        btVector3 lo;
        btVector3 hi;
        btBroadphaseProxy* proxy = nullptr;
    };

    /// Whether this step's walks are joined: only where they run on the
    /// pool (on one thread Bullet's own walks were found a little faster).
    bool Joined() const;
    /// Runs `run` over [0, count) in runs of bodies, on the pool when
    /// `bodies` (the walk's whole count) reaches threadedFrom.
    void Ranges(size_t count, size_t bodies, const std::function<void(size_t, size_t)>& run) const;

    /// The joined first walk's work on the `i`th moving body.
    void FirstWalk(size_t i, btScalar timeStep);
    /// Bullet's prediction of the `i`th moving body (`crowd`: an upright capsule).
    void Predict(size_t i, btRigidBody& body, btScalar timeStep, bool crowd);
    /// Bullet's kinematic-state save of one object.
    static void SaveKinematic(btCollisionObject& object, btScalar timeStep);
    /// The broad-phase box of an upright capsule whose prediction kept its
    /// rotation; false for any other object.
    bool ShortBoxOf(const btCollisionObject& object, btVector3& aabbMin, btVector3& aabbMax) const;
    /// Sets the broad-phase box of an upright capsule whose prediction kept
    /// its rotation; false (nothing done) for any other object.
    bool ShortBox(btCollisionObject& object);
    /// Bullet's box walk with the boxes the first walk made.
    void HandBoxes();
    /// How integration moves a body whose velocity is final (kMove*).
    uint8_t MoveOf(btRigidBody& body, btScalar timeStep, bool plainAtPrediction) const;
    /// The joined walk over the lone capsules after the solve.
    void SolveLone(btContactSolverInfo& solverInfo);
    /// The move of every body that is not lone, once the solve is over.
    void MovesOfOthers(btScalar timeStep);
    /// Marks (`near_`) the moving bodies that sweep and those a sweep may meet.
    void MarkNearSweeps(btScalar timeStep);
    /// Integrates the `i`th moving body by its move.
    void Integrate(size_t i, btScalar timeStep);
    /// Picks the lone capsules of this step (`lone_`) and takes them out of
    /// the object list until the constraints are solved; false when there
    /// are none.
    bool SetAsideLone();

    /// An upright capsule that takes the short path this step.
    bool Plain(const btRigidBody& body, btScalar timeStep) const;
    /// The `i`th moving body was a plain capsule at this step's prediction.
    bool Marked(int i) const;

    std::vector<uint8_t> plain_; // of each moving body, this step: 1 for a plain capsule
    std::vector<uint8_t> move_;  // of each moving body, this step: how integration moves it
    std::vector<int> objectOf_;  // of each moving body, this step: its index in the object list (-1: none)
    std::vector<int> bodyOf_;    // of each object the first walk saw: its index among the moving bodies
    std::vector<uint8_t> flags_; // of each object, this step: what the joined walks found and did (k* in the .cpp)
    std::vector<Box> boxes_;     // of each object whose box the first walk made
    std::vector<uint8_t> near_;  // of each moving body, this step: 1 when it sweeps or a sweep may meet it
    std::vector<uint8_t> others_; // of each lone capsule: 1 when the solver takes it after all
    CrowdBroadphase* crowdPhase_ = nullptr; // the broad phase, when it is the world's split one
    btScalar kinematicStep_ = 0;
    bool kinematicPending_ = false; // the kinematic save is left to the first walk
    bool gravityPending_ = false;   // and gravity
    bool oneStep_ = false;          // stepSimulation makes one internal step at most
    bool joined_ = false;           // this step's walks are joined: the arrays above are this step's
    bool joinedInLastStep_ = false;
    bool boxesMade_ = false;        // the first walk made this step's boxes of upright capsules
    bool movesKnown_ = false;       // move_ holds every body's move
    bool forcesCleared_ = false;    // the lone walk cleared the forces of the bodies flagged so
    bool activationKnown_ = false;  // integration saw whether any body may fall asleep
    std::atomic<bool> anyMaySleep_{false};
    std::vector<uint8_t> busy_;  // of each object, this step: 1 when it may share an island or has contacts
    btAlignedObjectArray<btCollisionObject*> lone_;       // the capsules set aside this step
    btAlignedObjectArray<btCollisionObject*> allObjects_; // the whole object list while they are
    int loneInLastStep_ = 0;
};

} // namespace engine::physics
