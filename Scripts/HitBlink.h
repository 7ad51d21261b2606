#pragma once

#include "platform/effects/Effects.h"
#include "platform/scene/Scene.h"

#include <utility>
#include <vector>

namespace game {

/// A figure that lights up for a moment when a hit lands, so that the player
/// sees which enemy the gun is working on. Every shape under the object turns
/// `strength` of the way to `flashColour` (alpha kept) for `duration` seconds
/// of scaled time, then takes back its own colour. A hit during a blink makes
/// it last longer, never whiter.
class HitBlink : public engine::Component {
public:
    glm::vec4 flashColour{1.0f, 1.0f, 1.0f, 1.0f};
    float strength = 0.7f;
    float duration = 0.08f;
    /// Seconds of the blink left; 0 when the figure shows its own colours.
    float timer = 0.0f;

    void Blink();

    static void Describe(engine::TypeBuilder<HitBlink>& t);

protected:
    void Tick(float deltaTime) override;
    void Deactivated() override;

private:
    void Restore();

    std::vector<std::pair<engine::Ref<engine::ShapeRenderer>, glm::vec4>> own_;
};

/// Blinks the object's HitBlink, if it has one.
void BlinkOnHit(const engine::Component& hit);

} // namespace game
