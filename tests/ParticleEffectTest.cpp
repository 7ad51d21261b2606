// A particle burst on scaled time: a stopped one sleeps out of the tick walk
// and every way of playing it again brings it back to count its time.

#include "platform/effects/Effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// One way of starting a stopped effect again. The type information is passed along for the row
// that calls the operation by name.
struct Replay {
    const char* name;
    std::function<void(engine::ParticleEffect&, const engine::TypeInfo&)> play;
};

class ParticleEffectReplay : public ::testing::TestWithParam<Replay> {
public:
    engine::Registry registry;
    // Built on the registry, which must therefore be declared above it.
    engine::Scene scene{registry};

    ParticleEffectReplay() { engine::RegisterEffectsTypes(registry); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            scene.Frame(kFrame);
        }
    }
};

TEST_P(ParticleEffectReplay, AStoppedBurstSleepsUntilItPlaysAgain)
{
    auto& effect = scene.CreateObject("Burst").AddComponent<engine::ParticleEffect>();
    // Three frames take 0.05 seconds, so the burst cannot run out by itself before it is stopped.
    effect.duration = 0.5f;
    Frames(3);
    ASSERT_TRUE(effect.IsPlaying()) << "plays on activation";
    EXPECT_NEAR(effect.Elapsed(), 3.0f * kFrame, 1e-6f);

    effect.Stop();
    Frames(2);
    EXPECT_TRUE(effect.Asleep());
    EXPECT_FALSE(effect.IsPlaying());

    GetParam().play(effect, *registry.Find<engine::ParticleEffect>());
    EXPECT_FALSE(effect.Asleep());
    Frames(3);
    EXPECT_TRUE(effect.IsPlaying());
    // Three frames and not six: playing again counts from zero, and the time asleep adds nothing.
    EXPECT_NEAR(effect.Elapsed(), 3.0f * kFrame, 1e-6f);
}

const Replay kReplays[] = {
    {"Play", [](engine::ParticleEffect& e, const engine::TypeInfo&) { e.Play(); }},
    {"PlayByName", [](engine::ParticleEffect& e, const engine::TypeInfo& t) { t.Operation("Play")->call(e, {}); }},
    {"ShownAgain",
     [](engine::ParticleEffect& e, const engine::TypeInfo&) {
         // Relies on the effect playing on activation, with no call to Play.
         e.Object().SetActive(false);
         e.Object().SetActive(true);
     }},
};

// The row names become test names, so they must keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Effects, ParticleEffectReplay, ::testing::ValuesIn(kReplays),
                         [](const ::testing::TestParamInfo<Replay>& param) { return std::string(param.param.name); });

} // namespace
