// Queries between steps: they change nothing the next steps compute (a world
// queried between every step ends bit for bit where an unqueried one ends, as
// a replay, which makes no queries, needs), and they find a body where the
// last step left it even when it moved far out of its broad-phase box.
#include "tests/PhysicsTestContext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::physicstest;

namespace {

// Rays of at least the overlap scan radius scan the flat list of colliders,
// short ones walk the broad-phase tree.
enum class Query { None, Ray, ShortRay, SmallSphere, LargeSphere, Check };

std::string QueryName(Query q)
{
    switch (q) {
    case Query::None:
        return "None";
    case Query::Ray:
        return "Ray";
    case Query::ShortRay:
        return "ShortRay";
    case Query::SmallSphere:
        return "SmallSphere";
    case Query::LargeSphere:
        return "LargeSphere";
    case Query::Check:
        return "Check";
    }
    return "?";
}

class PhysicsQueryBetweenSteps : public PhysicsTestContext, public ::testing::WithParamInterface<Query> {
protected:
    PhysicsQueryBetweenSteps() { registry.Add<Inwards>("Inwards"); }

    std::vector<SceneObject*> all;
    int found = 0; // what the queries found, over the run

    void Build()
    {
        NewScene();
        all.clear();
        CreateGround();
        CreateBox("WallN", glm::vec3(0.0f, 1.0f, 11.0f), glm::vec3(24.0f, 2.0f, 1.0f));
        CreateBox("WallE", glm::vec3(11.0f, 1.0f, 0.0f), glm::vec3(1.0f, 2.0f, 24.0f));
        // A zone the crowd walks into (trigger contacts) and a post it slides round.
        CreateSphere("Zone", glm::vec3(0.0f, 1.0f, 0.0f), 2.0f, Motion::Static, true);
        SceneObject& post = scene->CreateObject("Post");
        post.GetTransform().SetPosition(glm::vec3(3.0f, 1.0f, -3.0f));
        post.AddComponent<CapsuleCollider>().radius = 0.6f;
        constexpr int kSide = 14;
        for (int i = 0; i < kSide * kSide; ++i) {
            const glm::vec3 at(static_cast<float>(i % kSide) * 1.2f - 7.8f, 1.0f, static_cast<float>(i / kSide) * 1.2f - 7.8f);
            SceneObject& o = AddDrivenCapsule(*scene, "C" + std::to_string(i), at, 0.45f, 1.0f + static_cast<float>(i % 3),
                                              2.0f + static_cast<float>(i % 4) * 0.5f);
            if (i % 13 == 0) {
                Log(o);
            }
            all.push_back(&o);
        }
        // Balls and boxes that Bullet alone meets with the crowd, some fast.
        for (int i = 0; i < 8; ++i) {
            SceneObject& ball = CreateSphere("Ball" + std::to_string(i), glm::vec3(static_cast<float>(i) * 2.0f - 7.0f, 3.0f, -9.5f), 0.3f);
            Body(ball).SetVelocity(glm::vec3(0.0f, 0.0f, 25.0f));
            all.push_back(&ball);
            all.push_back(&CreateBox("Crate" + std::to_string(i), glm::vec3(-9.0f, 0.5f, static_cast<float>(i) * 2.0f - 7.0f), glm::vec3(0.8f), 2.0f));
        }
    }

    void Look(Query query, int step)
    {
        const float t = static_cast<float>(step) * 0.37f;
        const glm::vec3 around(std::sin(t) * 6.0f, 1.0f, std::cos(t) * 6.0f);
        switch (query) {
        case Query::None:
            break;
        case Query::Ray: {
            RaycastHit hit;
            found += world->Raycast(glm::vec3(-10.0f, 1.0f, around.z), glm::vec3(1.0f, 0.0f, 0.1f), hit, 30.0f) ? 1 : 0;
            found += world->Raycast(around + glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), hit, 10.0f) ? 1 : 0;
            break;
        }
        case Query::ShortRay: {
            RaycastHit hit;
            found += world->Raycast(around + glm::vec3(0.0f, 1.5f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), hit, 1.9f) ? 1 : 0;
            found += world->Raycast(around + glm::vec3(-1.5f, 0.0f, 0.0f), glm::vec3(1.0f, 0.0f, 0.05f), hit, 1.9f) ? 1 : 0;
            break;
        }
        case Query::SmallSphere:
            found += static_cast<int>(world->OverlapSphere(around, 1.5f).size());
            break;
        case Query::LargeSphere:
            found += static_cast<int>(world->OverlapSphere(around, 4.0f).size());
            break;
        case Query::Check:
            found += world->CheckSphere(around, 0.8f) ? 1 : 0;
            break;
        }
    }

    /// Where the bodies end, queried between the steps with `query`.
    Outcome Run(Query query)
    {
        Build();
        Look(query, 0); // before the first step too
        for (int step = 0; step < 50; ++step) {
            Step();
            Look(query, step);
            Look(query, step + 1000); // twice between two steps
        }
        return OutcomeOf(all);
    }
};

} // namespace

TEST_P(PhysicsQueryBetweenSteps, ChangesNothingTheStepsCompute)
{
    const Outcome unqueried = Run(Query::None);
    found = 0;
    const Outcome queried = Run(GetParam());
    const std::vector<uint32_t>& quiet = unqueried.bits;
    const std::vector<uint32_t>& looked = queried.bits;
    EXPECT_GT(found, 0) << "the queries found something";
    ASSERT_EQ(quiet.size(), looked.size());
    size_t differing = 0;
    for (size_t i = 0; i < quiet.size(); ++i) {
        if (quiet[i] != looked[i] && ++differing <= 5) {
            ADD_FAILURE() << all[i / 6]->Name() << ", value " << i % 6 << ": " << std::bit_cast<float>(quiet[i]) << " unqueried, "
                          << std::bit_cast<float>(looked[i]) << " queried";
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(unqueried.contacts, queried.contacts);
    EXPECT_FALSE(unqueried.contacts.empty()) << "the crowd met the zone and each other";
}

INSTANTIATE_TEST_SUITE_P(Queries, PhysicsQueryBetweenSteps, ::testing::Values(Query::Ray, Query::ShortRay, Query::SmallSphere, Query::LargeSphere, Query::Check),
                         [](const ::testing::TestParamInfo<Query>& param) { return QueryName(param.param); });

// A force spread over one step moves a body far beyond where the step
// foresaw it (its box in the broad phase); the queries after the step find
// it where it is, and no longer where it was.
class PhysicsQueryAfterFarMove : public PhysicsTestContext, public ::testing::WithParamInterface<Query> {
protected:
    bool Finds(Query query, glm::vec3 at, const SceneObject& ball) const
    {
        switch (query) {
        case Query::Ray:
        case Query::ShortRay: {
            RaycastHit hit;
            const float above = query == Query::Ray ? 5.0f : 0.9f; // 1.8 m: shorter than the scan radius
            return world->Raycast(at + glm::vec3(0.0f, above, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), hit, 2.0f * above) && hit.object == &ball;
        }
        case Query::SmallSphere:
        case Query::LargeSphere: {
            const std::vector<std::string> names = OverlapNames(at, query == Query::SmallSphere ? 0.5f : 2.5f);
            return std::find(names.begin(), names.end(), ball.Name()) != names.end();
        }
        case Query::Check:
            return world->CheckSphere(at, 0.5f);
        case Query::None:
            break;
        }
        return false;
    }
};

TEST_P(PhysicsQueryAfterFarMove, FindsTheBodyWhereTheStepLeftIt)
{
    SceneObject& ball = CreateSphere("Ball", glm::vec3(30.0f, 5.0f, 30.0f), 0.4f);
    Body(ball).useGravity = false;
    Step(2);
    const glm::vec3 from = ball.GetTransform().Position();
    ASSERT_TRUE(Finds(GetParam(), from, ball));
    Body(ball).AddForce(glm::vec3(0.0f, 0.0f, 15000.0f)); // 300 m/s by the end of the step
    Step();
    const glm::vec3 to = ball.GetTransform().Position();
    ASSERT_GT(to.z - from.z, 4.0f);
    EXPECT_TRUE(Finds(GetParam(), to, ball));
    EXPECT_FALSE(Finds(GetParam(), from, ball));
}

INSTANTIATE_TEST_SUITE_P(Queries, PhysicsQueryAfterFarMove, ::testing::Values(Query::Ray, Query::ShortRay, Query::SmallSphere, Query::LargeSphere, Query::Check),
                         [](const ::testing::TestParamInfo<Query>& param) { return QueryName(param.param); });
