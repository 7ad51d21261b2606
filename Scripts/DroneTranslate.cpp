#include "Scripts/DroneTranslate.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/WeaponChecks.h"

#include "platform/math/Math.h"
#include "platform/tween/Tween.h"

#include <glm/geometric.hpp>

namespace game {

namespace {

/// What the DroneTranslate expects of the file that carries it.
void SceneContract(const DroneTranslate& follow, engine::ContentCheck& check)
{
    if (follow.dronePoint.Get() == nullptr) {
        check.Error(follow, "DroneTranslate.dronePoint: set it to the point beside the player that the drone keeps to");
    }
}

} // namespace

void DroneTranslate::Describe(engine::TypeBuilder<DroneTranslate>& t)
{
    t.Field("dronePoint", &DroneTranslate::dronePoint);
    t.Check(SceneContract);
}

float DroneTranslate::FollowFraction(float deltaTime, float distance)
{
    return engine::Clamp01(deltaTime * distance * kCatchUp);
}

void DroneTranslate::FirstRun()
{
    if (auto* tweens = GetScene().Service<engine::TweenRunner>()) {
        tweens->MoveLocalAxis(Object(), 1, kHoverHeight, kHoverTime, true);
    }
}

void DroneTranslate::Tick(float deltaTime)
{
    const engine::Transform* point = dronePoint.Get();
    if (point == nullptr) {
        return;
    }
    engine::Transform& self = GetTransform();
    const glm::vec3 own = self.Position();
    const glm::vec3 anchor = point->Position();
    // The goal's height keeps the drone's own: the bob tween owns the height.
    const glm::vec3 goal(anchor.x + kSideOffset, anchor.y + own.y, anchor.z - kBackOffset);
    const float fraction = FollowFraction(deltaTime, glm::distance(own, goal));
    if (fraction <= 0.0f) {
        return; // paused: not even rounding moves it
    }
    self.SetPosition(engine::SlerpPosition(own, goal, fraction));
}

} // namespace game
