#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Turns its object steadily about its own up axis, 100 degrees a second of
/// scaled time.
class RotatorRotate : public engine::Component {
public:
    static constexpr float kDegreesPerSecond = 100.0f;

protected:
    void Tick(float deltaTime) override;
};

} // namespace game
