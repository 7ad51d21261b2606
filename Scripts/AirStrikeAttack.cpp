#include "Scripts/AirStrikeAttack.h"

#include "platform/math/Math.h"

namespace game {

void AirStrikeAttack::Describe(engine::TypeBuilder<AirStrikeAttack>& t)
{
    t.Field("player", &AirStrikeAttack::player)
        .Field("bomb", &AirStrikeAttack::bomb)
        .Field("timer", &AirStrikeAttack::timer)
        .Field("timerConst", &AirStrikeAttack::timerConst)
        .Field("upgradeLevel", &AirStrikeAttack::upgradeLevel)
        .Field("timerKoaf", &AirStrikeAttack::timerKoaf);
    t.Operation("UpgradeAirStrike", &AirStrikeAttack::UpgradeAirStrike)
        .Operation("SetLevelToZero", &AirStrikeAttack::SetLevelToZero);
}

void AirStrikeAttack::UpgradeAirStrike()
{
    upgradeLevel += 1;
    timerKoaf = timerConst / static_cast<float>(upgradeLevel);
}

void AirStrikeAttack::SetLevelToZero()
{
    upgradeLevel = 0;
    timerKoaf = kStartInterval;
    Object().SetActive(false);
}

void AirStrikeAttack::Tick(float deltaTime)
{
    timer -= deltaTime;
    if (timer > 0.0f) {
        return;
    }
    const engine::SceneObject* centre = player.Get();
    const engine::SceneObject* source = bomb.Get();
    if (centre == nullptr || source == nullptr) {
        return;
    }
    engine::SceneObject* target = FindTarget(centre->GetTransform().Position());
    if (target == nullptr) {
        return;
    }
    const glm::vec3 below = target->GetTransform().Position();
    engine::SceneObject& clone =
        GetScene().Clone(*source, glm::vec3(below.x, kDropHeight, below.z), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    clone.SetActive(true);
    if (auto* body = clone.GetComponent<engine::RigidBody>()) {
        body->AddForce(-engine::kUp * kReleaseForce, engine::ForceMode::Force);
    }
    timer = timerKoaf;
}

engine::SceneObject* AirStrikeAttack::FindTarget(glm::vec3 centre)
{
    const auto* world = GetScene().Service<engine::PhysicsWorld>();
    if (world == nullptr) {
        return nullptr;
    }
    world->OverlapSphere(centre, kSearchRadius, hits_);
    for (const engine::Collider* collider : hits_) {
        if (collider->Object().CompareTag("Enemy")) {
            return &collider->Object();
        }
    }
    return nullptr;
}

} // namespace game
