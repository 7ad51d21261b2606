// The dynamics world's short path for upright capsules (PhysicsDynamics.h).
#include "platform/physics/PhysicsDynamics.h"

namespace engine::physics {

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
