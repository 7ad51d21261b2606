#pragma once

// Bullet's dynamics world with the upright capsules of the crowd pass
// (PhysicsCrowd.h) moved by the world itself (PhysicsDynamics.cpp). Only
// platform/physics/*.cpp include this header.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace engine::physics {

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

protected:
    void predictUnconstraintMotion(btScalar timeStep) override;
    void createPredictiveContacts(btScalar timeStep) override;
    void integrateTransforms(btScalar timeStep) override;

private:
    /// An upright capsule that takes the short path this step.
    bool Plain(const btRigidBody& body, btScalar timeStep) const;
    /// The `i`th moving body was a plain capsule at this step's prediction.
    bool Marked(int i) const;

    std::vector<uint8_t> plain_; // of each moving body, this step: 1 for a plain capsule
};

} // namespace engine::physics
