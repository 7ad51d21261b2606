#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Keeps the drone beside its point (2 units along +x and 2 against +z of it)
/// and makes it bob: a ping-pong tween of its local height runs from its
/// starting height to 2.5 and back, while the follow step pulls it towards its
/// goal every frame, the harder the farther it is.
class DroneTranslate : public engine::Component {
public:
    /// The point the drone keeps beside (on the player).
    engine::TransformRef dronePoint;

    static constexpr float kHoverHeight = 2.5f;
    static constexpr float kHoverTime = 0.5f;
    static constexpr float kSideOffset = 2.0f;
    static constexpr float kBackOffset = 2.0f;
    /// The follow fraction per second and unit of distance to the goal.
    static constexpr float kCatchUp = 0.1f;

    /// The follow fraction of one frame: deltaTime × distance × 0.1, clamped to 0..1.
    static float FollowFraction(float deltaTime, float distance);

    static void Describe(engine::TypeBuilder<DroneTranslate>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;
};

} // namespace game
