#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// A marker that beats: its scale goes to 1.2 and back every 0.1 seconds,
/// endlessly, from its first run.
class AirdropPulsing : public engine::Component {
public:
    static constexpr float kPulseScale = 1.2f;
    static constexpr float kPulseTime = 0.1f;

    static void Describe(engine::TypeBuilder<AirdropPulsing>& t);

protected:
    void FirstRun() override;
};

} // namespace game
