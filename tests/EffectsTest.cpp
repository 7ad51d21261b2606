/*
 * Steps a small scene by hand to check how timed bursts play, loop and pause, and that a colour
 * tween on one renderer leaves another alone. A fixture owns the scene and advances it by 1/60 s
 * at a time, so expected progress follows from the number of frames. The mesh lookup runs on a
 * bare renderer without a scene.
 */
#include "platform/Engine.h"
#include "platform/effects/Effects.h"
#include "platform/tween/Tween.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct EffectsFixture : ::testing::Test {
    Registry registry;
    // Held by pointer so that it can be built after the types are registered; declared after the
    // registry, it is destroyed first.
    std::unique_ptr<Scene> scene;

    EffectsFixture()
    {
        RegisterPresentationTypes(registry);
        scene = std::make_unique<Scene>(registry);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            scene->Frame(kFrame);
        }
    }
};

TEST_F(EffectsFixture, BurstPlaysOnActivationOnScaledTime)
{
    SceneObject& o = scene->CreateObject("Explosion");
    o.SetActive(false);
    ParticleEffect& burst = o.AddComponent<ParticleEffect>();
    burst.duration = 0.5f;
    EXPECT_FALSE(burst.IsPlaying());

    o.SetActive(true); // a clone of an explosion template plays by itself
    EXPECT_TRUE(burst.IsPlaying());
    // 15 frames are 0.25 s, half of the 0.5 s duration.
    Frames(15);
    EXPECT_NEAR(burst.Progress(), 0.5f, 1e-3f);
    scene->SetTimeScale(0.0f);
    Frames(60);
    EXPECT_TRUE(burst.IsPlaying()); // paused with the game
    scene->SetTimeScale(1.0f);
    // With the 15 before the pause this makes 31 frames, one more than 0.5 s needs, so rounding
    // cannot leave it short.
    Frames(16);
    EXPECT_FALSE(burst.IsPlaying());
    EXPECT_FLOAT_EQ(burst.Progress(), 1.0f);

    burst.Play();
    EXPECT_TRUE(burst.IsPlaying());
    EXPECT_FLOAT_EQ(burst.Elapsed(), 0.0f);
    burst.Stop();
    EXPECT_FALSE(burst.IsPlaying());
}

TEST_F(EffectsFixture, LoopingBurstWrapsItsProgress)
{
    ParticleEffect& glow = scene->CreateObject("Glow").AddComponent<ParticleEffect>();
    glow.duration = 0.5f;
    glow.loop = true;
    glow.Play();
    // 45 frames are 0.75 s; past one full turn of 0.5 s, 0.25 s remain, which is progress 0.5.
    Frames(45);
    EXPECT_TRUE(glow.IsPlaying());
    EXPECT_NEAR(glow.Progress(), 0.5f, 1e-3f);
}

TEST_F(EffectsFixture, EachRendererOwnsItsMaterialColour)
{
    ShapeRenderer& shield = scene->CreateObject("Shield").AddComponent<ShapeRenderer>();
    ShapeRenderer& other = scene->CreateObject("Other").AddComponent<ShapeRenderer>();
    shield.SetColour({0.2f, 0.6f, 1.0f, 1.0f});
    other.SetColour({0.2f, 0.6f, 1.0f, 1.0f});

    scene->AddService<TweenRunner>().Colour(shield, {0.2f, 0.6f, 1.0f, 0.0f}, 0.5f);
    Frames(40);
    EXPECT_FLOAT_EQ(shield.GetColour().a, 0.0f);
    EXPECT_FLOAT_EQ(other.GetColour().a, 1.0f);
}

TEST(ShapeRenderer, MeshKindsFromContent)
{
    // A name that matches no kind, such as teapot, falls back to the box.
    const std::pair<const char*, MeshKind> cases[] = {
        {"box", MeshKind::Box},         {"sphere", MeshKind::Sphere}, {"capsule", MeshKind::Capsule},
        {"cylinder", MeshKind::Cylinder}, {"plane", MeshKind::Plane},   {"cone", MeshKind::Cone},
        {"teapot", MeshKind::Box},
    };
    for (const auto& [text, kind] : cases) {
        ShapeRenderer r;
        r.mesh = text;
        EXPECT_EQ(r.Mesh(), kind) << text;
    }
}

} // namespace
