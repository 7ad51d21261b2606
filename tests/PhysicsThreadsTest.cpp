// The physics step on several threads: a pressed crowd in a walled pen, with
// free bodies that Bullet alone handles among it, ends bit for bit where it
// ends on one thread, hears the same contacts in the same order and finds
// the same colliders by the queries between steps, wherever the bodies hang.
#include "tests/PhysicsTestContext.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::physicstest;

namespace {

/// Where the crowd's bodies hang: at the root; all under one level object
/// (turned and moved, as the game's enemies hang under its level root); or
/// under it with the balls hung under capsules of the crowd, bodies below
/// bodies.
enum class Layout { Roots, UnderLevel, Nested };

struct ThreadsCase {
    unsigned threads = 2;
    Layout layout = Layout::Roots;
};

/// Everything a run leaves behind: each body's position and velocity as bits,
/// and the contacts heard, in order, and what a large overlap sphere and a
/// long ray found after every step.
class PhysicsThreads : public PhysicsTestContext, public ::testing::WithParamInterface<ThreadsCase> {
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
        const Layout layout = GetParam().layout;
        SceneObject* level = nullptr;
        if (layout != Layout::Roots) {
            level = &scene->CreateObject("Level");
            level->GetTransform().SetPosition(glm::vec3(0.25f, 0.0f, -0.5f));
            level->GetTransform().SetRotation(glm::angleAxis(0.3f, glm::vec3(0.0f, 1.0f, 0.0f)));
        }
        std::vector<SceneObject*> all;
        constexpr int kSide = 36;
        for (int i = 0; i < kSide * kSide; ++i) {
            const glm::vec3 start(static_cast<float>(i % kSide) * 1.1f - 19.25f, 1.0f + static_cast<float>(i % 3) * 0.01f,
                                  static_cast<float>(i / kSide) * 1.1f - 19.25f);
            SceneObject& o = AddDrivenCapsule(*scene, "C" + std::to_string(i), start, 0.5f, 1.0f + static_cast<float>(i % 4),
                                              2.0f + static_cast<float>(i % 5) * 0.5f);
            if (level != nullptr) {
                o.SetParent(level);
            }
            if (i % 97 == 0) {
                Log(o);
            }
            all.push_back(&o);
        }
        // Balls falling into the crowd: Bullet's pairs beside the pass's.
        for (int i = 0; i < 12; ++i) {
            SceneObject& ball = CreateSphere("Ball" + std::to_string(i), glm::vec3(static_cast<float>(i) * 3.0f - 16.5f, 4.0f, 0.3f), 0.4f);
            if (layout == Layout::Nested) {
                ball.SetParent(all[static_cast<size_t>(i) * 101]);
            } else if (level != nullptr) {
                ball.SetParent(level);
            }
            all.push_back(&ball);
        }
        std::vector<std::string> found;
        for (int step = 0; step < 60; ++step) {
            Step();
            Query(step, found);
        }
        Outcome out = OutcomeOf(all);
        out.contacts.insert(out.contacts.end(), found.begin(), found.end());
        return out;
    }

    // Somewhere else each step: a sphere and a ray large enough to scan the
    // world's flat list of colliders, and a small sphere and a short ray that
    // walk the broad phase's tree (with the objects that left their boxes).
    void Query(int step, std::vector<std::string>& found) const
    {
        const float at = static_cast<float>(step % 12) * 3.0f - 18.0f;
        std::string line = "sphere";
        for (float radius : {4.0f, 0.8f}) {
            for (const std::string& name : OverlapNames(glm::vec3(at, 1.0f, -at * 0.5f), radius)) {
                line += " " + name;
            }
            line += " |";
        }
        for (float reach : {60.0f, 1.5f}) {
            RaycastHit hit;
            if (world->Raycast(glm::vec3(at * 0.5f, 1.0f, at), glm::vec3(1.0f, 0.0f, 0.05f), hit, reach)) {
                line += " ray " + hit.object->Name() + " " + std::to_string(std::bit_cast<uint32_t>(hit.distance));
            }
        }
        found.push_back(line);
    }
};

const char* LayoutName(Layout layout)
{
    switch (layout) {
    case Layout::Roots: return "Roots";
    case Layout::UnderLevel: return "UnderLevel";
    case Layout::Nested: return "Nested";
    }
    return "?";
}

} // namespace

TEST_P(PhysicsThreads, CrowdEndsBitForBitAsOnOneThread)
{
    const Outcome one = Run(1);
    const Outcome many = Run(GetParam().threads);
    ASSERT_EQ(one.bits.size(), many.bits.size());
    size_t differing = 0;
    for (size_t i = 0; i < one.bits.size(); ++i) {
        if (one.bits[i] != many.bits[i] && ++differing <= 5) {
            ADD_FAILURE() << "body " << i / 6 << ", value " << i % 6 << ": " << std::bit_cast<float>(one.bits[i]) << " on one thread, "
                          << std::bit_cast<float>(many.bits[i]) << " on " << GetParam().threads;
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(one.contacts, many.contacts);
    EXPECT_FALSE(one.contacts.empty()) << "the crowd pressed together";
}

INSTANTIATE_TEST_SUITE_P(Counts, PhysicsThreads,
                         ::testing::Values(ThreadsCase{2u, Layout::Roots}, ThreadsCase{3u, Layout::Roots}, ThreadsCase{8u, Layout::Roots},
                                           ThreadsCase{3u, Layout::UnderLevel}, ThreadsCase{8u, Layout::UnderLevel},
                                           ThreadsCase{3u, Layout::Nested}, ThreadsCase{8u, Layout::Nested}),
                         [](const ::testing::TestParamInfo<ThreadsCase>& param) {
                             return std::string(LayoutName(param.param.layout)) + std::to_string(param.param.threads) + "Threads";
                         });
