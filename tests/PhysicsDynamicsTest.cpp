// The dynamics world's short paths for upright capsules (CrowdWorld), on a
// Bullet world of its own: capsules that meet nothing of Bullet's are kept
// out of the island building and come out of the step with the same bits as
// when Bullet handles them, beside capsules that balls, a kinematic paddle
// and a trigger meet; a capsule's broad-phase box made in one bound is
// Bullet's own box, bit for bit; and the joined per-body walks, on any
// number of threads, end every step where Bullet's own walks do, with fast
// shots sweeping through the rows.
#include "platform/physics/PhysicsDynamics.h"

#include "platform/jobs/WorkerPool.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using engine::physics::CrowdWorld;

constexpr btScalar kStep = btScalar(0.02);

/// A small world: free capsules in rows, some driven, some turning, some
/// damped; balls thrown through the rows; a kinematic paddle sweeping one
/// row; a trigger box over another; with `shots`, small fast spheres that
/// sweep through the rows (Bullet's continuous collision).
struct Rows {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    CrowdWorld world{&dispatcher, &broadphase, &solver, &config};
    btCapsuleShape capsule{0.5f, 1.0f};
    btSphereShape ball{0.3f};
    btBoxShape slab{btVector3(2.0f, 0.5f, 0.5f)};
    btSphereShape pellet{0.1f};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btRigidBody*> capsules;
    std::vector<btRigidBody*> bodies;
    std::vector<btRigidBody*> shots;
    btRigidBody* paddle = nullptr;

    explicit Rows(bool loneApart, bool withShots = false)
    {
        world.loneApart = loneApart;
        world.isCrowd = [this](const btRigidBody& body) { return body.getCollisionShape() == &capsule; };
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        for (int i = 0; withShots && i < 3; ++i) {
            // Before the capsules: a sweep meets the bodies after it where
            // they start the step.
            btRigidBody& s = Body(pellet, 0.2f, btVector3(static_cast<float>(i) * 5.0f, 1.1f, -4.0f - static_cast<float>(i)));
            s.setLinearVelocity(btVector3(0.0f, 0.0f, 45.0f));
            s.setCcdMotionThreshold(0.1f);
            s.setCcdSweptSphereRadius(0.09f);
            shots.push_back(&s);
        }
        for (int i = 0; i < 48; ++i) {
            const int row = i / 8;
            const btVector3 at(static_cast<float>(i % 8) * 2.5f, 1.0f + static_cast<float>(row) * 0.01f, static_cast<float>(row) * 2.5f);
            btRigidBody& c = Body(capsule, 1.0f + static_cast<float>(i % 3), at);
            c.setAngularFactor(btVector3(0.0f, 1.0f, 0.0f));
            c.setCcdMotionThreshold(0.5f);
            c.setCcdSweptSphereRadius(0.45f);
            c.getWorldTransform().setRotation(btQuaternion(btVector3(0.0f, 1.0f, 0.0f), static_cast<float>(i) * 0.37f));
            c.setInterpolationWorldTransform(c.getWorldTransform());
            if (i % 11 != 0) {
                // As the world builds upright capsules.
                c.setFlags(c.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
            }
            if (i % 5 == 0) {
                c.setDamping(0.3f, 0.0f);
            }
            if (i % 7 == 0) {
                c.setAngularVelocity(btVector3(0.0f, 1.5f, 0.0f));
            }
            capsules.push_back(&c);
        }
        for (int i = 0; i < 4; ++i) {
            btRigidBody& b = Body(ball, 0.5f, btVector3(static_cast<float>(i) * 5.0f + 0.3f, 1.2f, -3.0f));
            b.setLinearVelocity(btVector3(0.0f, 0.0f, 6.0f + static_cast<float>(i)));
        }
        paddle = &Body(slab, 0.0f, btVector3(-3.0f, 1.0f, 5.0f));
        paddle->setCollisionFlags(paddle->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        auto zone = std::make_unique<btCollisionObject>();
        zone->setCollisionShape(&slab);
        zone->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(5.0f, 1.0f, 10.0f)));
        zone->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        world.addCollisionObject(zone.get());
        objects.push_back(std::move(zone));
    }
    ~Rows()
    {
        for (auto& o : objects) {
            world.removeCollisionObject(o.get());
        }
    }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    btRigidBody& Body(btCollisionShape& shape, btScalar mass, const btVector3& at)
    {
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        if (mass > 0.0f) {
            shape.calculateLocalInertia(mass, inertia);
        }
        auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, &shape, inertia));
        body->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        body->setInterpolationWorldTransform(body->getWorldTransform());
        world.addRigidBody(body.get());
        body->forceActivationState(DISABLE_DEACTIVATION);
        btRigidBody& made = *body;
        bodies.push_back(&made);
        objects.push_back(std::move(body));
        return made;
    }

    /// One step: some capsules pushed, one set walking, the paddle moved on.
    void Step(int step)
    {
        for (size_t i = 0; i < capsules.size(); ++i) {
            if (i % 4 == 1) {
                capsules[i]->applyCentralForce(btVector3(static_cast<float>(step % 5) - 2.0f, 0.0f, 3.0f));
            } else if (i % 4 == 2 && step % 10 == 0) {
                capsules[i]->setLinearVelocity(btVector3(1.0f, 0.0f, static_cast<float>(step % 3) - 1.0f));
            }
        }
        btTransform pose = paddle->getWorldTransform();
        pose.setOrigin(pose.getOrigin() + btVector3(0.15f, 0.0f, 0.0f));
        paddle->setWorldTransform(pose);
        paddle->setInterpolationWorldTransform(pose);
        world.stepSimulation(kStep, 0, kStep);
    }
};

/// Whether x, y and z have the same bits.
bool SameBits(const btVector3& a, const btVector3& b)
{
    for (int i = 0; i < 3; ++i) {
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) {
            return false;
        }
    }
    return true;
}

/// Every body's pose and velocities, as bits.
std::vector<unsigned char> Bits(const Rows& rows)
{
    std::vector<unsigned char> bits;
    auto add = [&bits](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        bits.insert(bits.end(), bytes, bytes + size);
    };
    for (const btRigidBody* b : rows.bodies) {
        const btTransform& t = b->getWorldTransform();
        for (int r = 0; r < 3; ++r) {
            add(t.getBasis()[r].m_floats, 3 * sizeof(btScalar));
        }
        add(t.getOrigin().m_floats, 3 * sizeof(btScalar));
        add(b->getLinearVelocity().m_floats, 3 * sizeof(btScalar));
        add(b->getAngularVelocity().m_floats, 3 * sizeof(btScalar));
    }
    return bits;
}

TEST(CrowdWorldIslands, LoneCapsulesEndEveryStepWithTheBitsOfBulletsOwnIslands)
{
    Rows apart(true);
    Rows bullet(false);
    int sawLone = 0;
    int sawMet = 0;
    for (int step = 0; step < 90; ++step) {
        apart.Step(step);
        bullet.Step(step);
        ASSERT_EQ(Bits(apart), Bits(bullet)) << "step " << step;
        EXPECT_EQ(bullet.world.LoneInLastStep(), 0);
        const int lone = apart.world.LoneInLastStep();
        sawLone += lone > 0 ? 1 : 0;
        sawMet += lone < static_cast<int>(apart.capsules.size()) ? 1 : 0;
    }
    // Both kinds were there: capsules set aside, and capsules that balls,
    // the paddle or the zone met.
    EXPECT_GT(sawLone, 0);
    EXPECT_GT(sawMet, 0);
    // Lone capsules still fell, were pushed and were damped.
    EXPECT_LT(apart.capsules[0]->getWorldTransform().getOrigin().y(), 0.0f);
}

// With the capsules' half extents handed in by the world (true) or asked of
// their shape (false).
class CrowdWorldBoxes : public ::testing::TestWithParam<bool> {};

TEST_P(CrowdWorldBoxes, ACapsulesBoxInOneBoundIsBulletsOwnBox)
{
    Rows rows(true);
    const btVector3 half = CrowdWorld::CapsuleHalfExtents(rows.capsule);
    if (GetParam()) {
        rows.world.crowdHalfExtents = [&](const btRigidBody& body) { return body.getCollisionShape() == &rows.capsule ? &half : nullptr; };
    }
    int shortBoxes = 0;
    for (int step = 0; step < 40; ++step) {
        rows.Step(step);
        // Predicted ends as the next step makes them: a move by the velocity,
        // and for the spinning capsules a turn too (Bullet's box then).
        for (btRigidBody* c : rows.capsules) {
            btTransform next = c->getWorldTransform();
            next.setOrigin(next.getOrigin() + c->getLinearVelocity() * kStep);
            if (!c->getAngularVelocity().isZero()) {
                next.setRotation(next.getRotation() * btQuaternion(btVector3(0.0f, 1.0f, 0.0f), 0.03f));
            }
            c->setInterpolationWorldTransform(next);
        }
        // The boxes the world makes, then Bullet's own.
        rows.world.updateAabbs();
        for (btRigidBody* c : rows.capsules) {
            const btBroadphaseProxy& proxy = *c->getBroadphaseHandle();
            const btVector3 lo = proxy.m_aabbMin;
            const btVector3 hi = proxy.m_aabbMax;
            rows.world.updateSingleAabb(c);
            EXPECT_TRUE(SameBits(lo, proxy.m_aabbMin)) << "step " << step;
            EXPECT_TRUE(SameBits(hi, proxy.m_aabbMax)) << "step " << step;
            bool sameTurn = true;
            for (int r = 0; r < 3; ++r) {
                sameTurn = sameTurn && SameBits(c->getWorldTransform().getBasis()[r], c->getInterpolationWorldTransform().getBasis()[r]);
            }
            shortBoxes += sameTurn && !c->getLinearVelocity().isZero() ? 1 : 0;
        }
    }
    EXPECT_GT(shortBoxes, 0);
}

// The joined walks on a pool of `threads` (they are joined on more than
// one), run after run of a few bodies, with lone capsules set aside or not.
struct WalkCase {
    unsigned threads;
    bool loneApart;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.threads << " threads, lone capsules " << (c.loneApart ? "apart" : "in islands"); }

class CrowdWorldWalks : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CrowdWorldWalks, JoinedWalksEndEveryStepWithTheBitsOfBulletsOwnWalks)
{
    Rows own(GetParam().loneApart, true);
    own.world.noMotionStates = true;
    own.world.joinWalks = false;
    Rows joined(GetParam().loneApart, true);
    engine::WorkerPool pool(GetParam().threads);
    joined.world.noMotionStates = true;
    joined.world.pool = &pool;
    joined.world.threadedFrom = 1;
    joined.world.bodiesARun = 5;
    int sweptToAHit = 0;
    for (int step = 0; step < 90; ++step) {
        own.Step(step);
        joined.Step(step);
        ASSERT_EQ(Bits(own), Bits(joined)) << "step " << step;
        ASSERT_FALSE(own.world.JoinedInLastStep());
        ASSERT_TRUE(joined.world.JoinedInLastStep());
        for (const btRigidBody* b : joined.bodies) {
            ASSERT_TRUE(b->getTotalForce().isZero()) << "step " << step << ": forces are cleared by the step's end";
        }
        for (const btRigidBody* s : joined.shots) {
            sweptToAHit += s->getHitFraction() == btScalar(0) ? 1 : 0;
        }
    }
    EXPECT_GT(sweptToAHit, 0) << "a shot's sweep stopped it at a capsule";
}

INSTANTIATE_TEST_SUITE_P(Physics, CrowdWorldWalks,
                         ::testing::Values(WalkCase{2, true}, WalkCase{3, true}, WalkCase{8, true}, WalkCase{3, false}),
                         [](const ::testing::TestParamInfo<WalkCase>& param) {
                             return std::to_string(param.param.threads) + "Threads" + (param.param.loneApart ? "LoneApart" : "LoneInIslands");
                         });

INSTANTIATE_TEST_SUITE_P(Physics, CrowdWorldBoxes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "HalfExtentsGiven" : "FromTheShape"; });

} // namespace
