// The physics step on several threads: a pressed crowd in a walled pen, with
// free bodies that Bullet alone handles among it, ends bit for bit where it
// ends on one thread, and hears the same contacts in the same order.
#include "tests/PhysicsTestContext.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::physicstest;

namespace {

/// Everything a run leaves behind: each body's position and velocity as bits,
/// and the contacts heard, in order.
class PhysicsThreads : public PhysicsTestContext, public ::testing::WithParamInterface<unsigned> {
protected:
    PhysicsThreads() { registry.Add<Inwards>("Inwards"); }

    Outcome Run(unsigned threads)
    {
        NewScene();
        world->SetThreads(threads);
        EXPECT_EQ(world->Threads(), threads);
        CreateGround();
        // The pen: four walls, which the crowd pass takes as boxes.
        CreateBox("WallN", glm::vec3(0.0f, 1.0f, 21.0f), glm::vec3(44.0f, 2.0f, 1.0f));
        CreateBox("WallS", glm::vec3(0.0f, 1.0f, -21.0f), glm::vec3(44.0f, 2.0f, 1.0f));
        CreateBox("WallE", glm::vec3(21.0f, 1.0f, 0.0f), glm::vec3(1.0f, 2.0f, 44.0f));
        CreateBox("WallW", glm::vec3(-21.0f, 1.0f, 0.0f), glm::vec3(1.0f, 2.0f, 44.0f));
        std::vector<SceneObject*> all;
        constexpr int kSide = 36;
        for (int i = 0; i < kSide * kSide; ++i) {
            const glm::vec3 start(static_cast<float>(i % kSide) * 1.1f - 19.25f, 1.0f + static_cast<float>(i % 3) * 0.01f,
                                  static_cast<float>(i / kSide) * 1.1f - 19.25f);
            SceneObject& o = AddDrivenCapsule(*scene, "C" + std::to_string(i), start, 0.5f, 1.0f + static_cast<float>(i % 4),
                                              2.0f + static_cast<float>(i % 5) * 0.5f);
            if (i % 97 == 0) {
                Log(o);
            }
            all.push_back(&o);
        }
        // Balls falling into the crowd: Bullet's pairs beside the pass's.
        for (int i = 0; i < 12; ++i) {
            all.push_back(&CreateSphere("Ball" + std::to_string(i), glm::vec3(static_cast<float>(i) * 3.0f - 16.5f, 4.0f, 0.3f), 0.4f));
        }
        Step(60);
        return OutcomeOf(all);
    }
};

} // namespace

TEST_P(PhysicsThreads, CrowdEndsBitForBitAsOnOneThread)
{
    const Outcome one = Run(1);
    const Outcome many = Run(GetParam());
    ASSERT_EQ(one.bits.size(), many.bits.size());
    size_t differing = 0;
    for (size_t i = 0; i < one.bits.size(); ++i) {
        if (one.bits[i] != many.bits[i] && ++differing <= 5) {
            ADD_FAILURE() << "body " << i / 6 << ", value " << i % 6 << ": " << std::bit_cast<float>(one.bits[i]) << " on one thread, "
                          << std::bit_cast<float>(many.bits[i]) << " on " << GetParam();
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(one.contacts, many.contacts);
    EXPECT_FALSE(one.contacts.empty()) << "the crowd pressed together";
}

INSTANTIATE_TEST_SUITE_P(Counts, PhysicsThreads, ::testing::Values(2u, 3u, 8u),
                         [](const ::testing::TestParamInfo<unsigned>& param) { return std::to_string(param.param) + "Threads"; });
