/*
 * Watches the health bar's fill and drives the opacity of the edge images from it. Each tick
 * compares the new state with isWarning to catch the moment of crossing, which restarts the pulse
 * and plays the sound. Outside the warning range the edges are held fully transparent.
 */
#include "Scripts/LowHealthWarning.h"

#include "Scripts/ContentChecks.h"

#include "platform/preferences/Preferences.h"

#include <cmath>
#include <numbers>

namespace game {

namespace {

void SceneContract(const LowHealthWarning& warning, engine::ContentCheck& check)
{
    if (warning.healthBar.Get() == nullptr) {
        check.Error(warning, "LowHealthWarning.healthBar: set it to the health bar's fill image");
    }
    if (warning.edges.empty()) {
        check.Error(warning, "LowHealthWarning.edges: list the edge images that pulse");
    }
}

} // namespace

void LowHealthWarning::Tick(float deltaTime)
{
    const engine::Image* bar = healthBar.Get();
    // Without a bar the health counts as full, so no warning shows.
    const float fill = bar != nullptr ? bar->FillAmount() : 1.0f;
    const bool low = fill > 0.0f && fill < threshold;
    if (low && !isWarning) {
        phase = 0.0f;
        if (engine::AudioSource* source = sound.Get()) {
            source->Play();
        }
    }
    // Updated after the crossing test, which needs the previous tick's state.
    isWarning = low;
    if (!low) {
        SetEdges(0.0f);
        return;
    }
    phase += deltaTime;
    const auto* preferences = GetScene().Service<engine::Preferences>();
    // Reduced flashing halves the peak, from 0.45 to 0.225 by default; the rate is unchanged.
    const float peak = strength * (preferences != nullptr && preferences->ReducedFlashing() ? 0.5f : 1.0f);
    // Starts bright, so the first frame below the threshold already shows it.
    const float wave = 0.5f + 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * pulseRate * phase);
    SetEdges(peak * wave);
}

void LowHealthWarning::SetEdges(float alpha)
{
    for (const auto& ref : edges) {
        if (engine::Image* edge = ref.Get()) {
            glm::vec4 colour = edge->GetColour();
            // Only the opacity changes, so each image keeps its own tint.
            colour.a = alpha;
            edge->SetColour(colour);
        }
    }
}

void LowHealthWarning::Describe(engine::TypeBuilder<LowHealthWarning>& t)
{
    t.Field("healthBar", &LowHealthWarning::healthBar)
        .Field("edges", &LowHealthWarning::edges)
        .Field("sound", &LowHealthWarning::sound)
        .Field("threshold", &LowHealthWarning::threshold)
        .Field("pulseRate", &LowHealthWarning::pulseRate)
        .Field("strength", &LowHealthWarning::strength)
        .Field("isWarning", &LowHealthWarning::isWarning)
        .Field("phase", &LowHealthWarning::phase);
    t.Check(SceneContract);
}

} // namespace game
