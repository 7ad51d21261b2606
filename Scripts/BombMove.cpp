#include "Scripts/BombMove.h"

#include "Scripts/AlliesChecks.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/GameSettings.h"

#include "platform/physics/Physics.h"

namespace game {

namespace {

void SceneContract(const BombMove& bomb, engine::ContentCheck& check)
{
    const engine::SceneObject& object = bomb.Object();
    if (object.GetComponent<engine::RigidBody>() == nullptr || !checks::HasColliderOfKind(object, true)) {
        check.Error(
            bomb,
            "BombMove: a bomb needs a RigidBody and a trigger collider on its own object; it acts on trigger contacts");
    }
    if (bomb.explode.Get() == nullptr) {
        check.Error(bomb, "BombMove.explode: set it to the explosion to clone");
    }
    checks::CheckCleansUp(check, bomb, object, "the bomb");
}

} // namespace

void BombMove::Describe(engine::TypeBuilder<BombMove>& t)
{
    t.Field("explode", &BombMove::explode);
    t.Check(SceneContract);
}

void BombMove::TriggerContact(const engine::Contact& contact)
{
    engine::SceneObject* other = contact.other;
    if (other == nullptr) {
        return;
    }
    engine::Scene& scene = GetScene();
    if (other->CompareTag("Enemy") && other->GetComponent<EnemyMove>() != nullptr) {
        Blast(kEnemyBlastHeight);
        if (GameSettings::singletone != nullptr) {
            GameSettings::singletone->CreateBody(other->GetTransform());
        }
        scene.Destroy(*other);
        scene.Destroy(Object());
    } else if (other->CompareTag("Ground")) {
        Blast(kGroundBlastHeight);
        scene.Destroy(Object());
    }
}

void BombMove::Blast(float height)
{
    if (engine::ParticleEffect* effect = explode.Get()) {
        const glm::vec3 at = GetTransform().Position() + glm::vec3(0.0f, height, 0.0f);
        GetScene().Clone(effect->Object(), at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)).SetActive(true);
    }
}

} // namespace game
