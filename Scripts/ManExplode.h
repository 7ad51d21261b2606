#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// A thrown body: each time it is switched on, its own physics body gets one
/// push of 300 up, forward, right, left or back (world axes), drawn with
/// equal odds.
///
/// Scene contract: a RigidBody on its own object, listed before this.
class ManExplode : public engine::Component {
public:
    static constexpr float kForce = 300.0f;

    /// The direction of a draw from 0 to 4.
    static glm::vec3 Direction(int draw);

protected:
    void Activated() override;
};

} // namespace game
