/*
 * Starts one repeating scale tween at the first run; without a TweenRunner service the marker
 * simply stays still.
 */
#include "Scripts/AirdropPulsing.h"

#include "platform/tween/Tween.h"

namespace game {

void AirdropPulsing::FirstRun()
{
    if (auto* tweens = GetScene().Service<engine::TweenRunner>()) {
        tweens->Scale(Object(), glm::vec3(kPulseScale), kPulseTime, true);
    }
}

void AirdropPulsing::Describe(engine::TypeBuilder<AirdropPulsing>& /*t*/) {}

} // namespace game
