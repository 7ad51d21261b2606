#include "Scripts/BombAttack.h"

#include "Scripts/AudioController.h"
#include "Scripts/EnemySpawner.h"

#include "platform/physics/Physics.h"

namespace game {

void BombAttack::Describe(engine::TypeBuilder<BombAttack>& t)
{
    t.Field("bombSpawnPoint", &BombAttack::bombSpawnPoint)
        .Field("nukeExplosion", &BombAttack::nukeExplosion)
        .Field("explodeDecal", &BombAttack::explodeDecal)
        .Field("disableCanvas", &BombAttack::disableCanvas);
}

void BombAttack::ReturnToSpawnPoint()
{
    if (const engine::Transform* spawn = bombSpawnPoint.Get()) {
        GetTransform().SetPosition(spawn->Position());
    }
    if (auto* body = GetComponent<engine::RigidBody>()) {
        body->SetVelocity(glm::vec3(0.0f));
        body->SetAngularVelocity(glm::vec3(0.0f));
    }
}

void BombAttack::Activated()
{
    ReturnToSpawnPoint();
    if (AudioController* audio = AudioController::singletone) {
        AudioController::Play(audio->sirenSound);
    }
}

void BombAttack::Deactivated()
{
    ReturnToSpawnPoint();
}

void BombAttack::TriggerContact(const engine::Contact& contact)
{
    if (contact.other == nullptr || !contact.other->CompareTag("Ground")) {
        return;
    }
    if (engine::SceneObject* canvas = disableCanvas.Get()) {
        canvas->SetActive(true);
    }
    const glm::vec3 impact = GetTransform().Position();
    if (EnemySpawner* spawner = GetScene().FindFirst<EnemySpawner>()) {
        spawner->UseUltimate(explodeDecal, contact.other->Ref(), impact);
    }
    if (engine::ParticleEffect* blast = nukeExplosion.Get()) {
        engine::SceneObject& effect = blast->Object();
        effect.GetTransform().SetPosition(impact + glm::vec3(0.0f, kBlastHeight, 0.0f));
        effect.SetActive(true);
        blast->Play();
    }
    Object().SetActive(false);
}

} // namespace game
