#pragma once

// Bullet's dynamics world with the upright capsules of the crowd pass
// (PhysicsCrowd.h) moved, bounded and kept out of the island building by the
// world itself (PhysicsDynamics.cpp). Only platform/physics/*.cpp and their
// tests include this header.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace engine::physics {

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

    void updateAabbs() override;
    void solveConstraints(btContactSolverInfo& solverInfo) override;

protected:
    void predictUnconstraintMotion(btScalar timeStep) override;
    void createPredictiveContacts(btScalar timeStep) override;
    void calculateSimulationIslands() override;
    void integrateTransforms(btScalar timeStep) override;

private:
    /// Sets the broad-phase box of an upright capsule whose prediction kept
    /// its rotation; false (nothing done) for any other object.
    bool ShortBox(btCollisionObject& object);
    /// Picks the lone capsules of this step (`lone_`) and takes them out of
    /// the object list until the constraints are solved; false when there
    /// are none.
    bool SetAsideLone();

    /// An upright capsule that takes the short path this step.
    bool Plain(const btRigidBody& body, btScalar timeStep) const;
    /// The `i`th moving body was a plain capsule at this step's prediction.
    bool Marked(int i) const;

    std::vector<uint8_t> plain_; // of each moving body, this step: 1 for a plain capsule
    std::vector<uint8_t> busy_;  // of each object, this step: 1 when it may share an island or has contacts
    btAlignedObjectArray<btCollisionObject*> lone_;       // the capsules set aside this step
    btAlignedObjectArray<btCollisionObject*> allObjects_; // the whole object list while they are
    int loneInLastStep_ = 0;
};

} // namespace engine::physics
