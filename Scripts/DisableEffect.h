#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Hides an effect object 8 seconds of scaled time after each showing, ready
/// to be shown again. The delayed call outlives a hide: an effect shown again
/// within 8 seconds is hidden by the earlier showing's call. Cloned effects
/// want a clean-up that destroys them instead (DecalDestroing, Lifetime).
class DisableEffect : public engine::Component {
public:
    static constexpr float kShownFor = 8.0f;

    void DisableEf();

    static void Describe(engine::TypeBuilder<DisableEffect>& t);

protected:
    void Activated() override;
};

} // namespace game
