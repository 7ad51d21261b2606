#include "Scripts/TuretHealth.h"

#include "Scripts/AlliesChecks.h"
#include "Scripts/ContentChecks.h"

namespace game {

namespace {

void SceneContract(const TuretHealth& turret, engine::ContentCheck& check)
{
    const engine::SceneObject& object = turret.Object();
    if (!object.CompareTag("Turet")) {
        check.Error(turret, "TuretHealth: the turret's root must be tagged \"Turet\" (enemies, bullets and kamikazes "
                            "look for it), not " +
                                checks::Quoted(object.Tag()));
    }
    if (!checks::HasColliderOfKind(object, false)) {
        check.Error(turret,
                    "TuretHealth: the turret's root needs a solid collider; strikes, bullets and kamikazes meet it");
    }
    if (!checks::HasColliderOfKind(object, true)) {
        check.Error(turret,
                    "TuretHealth: the turret's root needs a trigger zone; an enemy that enters it turns to the turret");
    }
    if (turret.lights.Get() == nullptr) {
        check.Error(turret, "TuretHealth.lights: set it to the hit effect");
    }
    if (turret.health.Get() == nullptr) {
        check.Error(turret, "TuretHealth.health: set it to the turret's health bar (an Image)");
    }
}

} // namespace

void TuretHealth::Describe(engine::TypeBuilder<TuretHealth>& t)
{
    t.Field("enemyHealth", &TuretHealth::enemyHealth)
        .Field("maxEnemyHealth", &TuretHealth::maxEnemyHealth)
        .Field("lights", &TuretHealth::lights)
        .Field("health", &TuretHealth::health)
        .Operation("TuretDamage", &TuretHealth::TuretDamage);
    t.Check(SceneContract);
}

void TuretHealth::TuretDamage(float damage)
{
    enemyHealth -= damage;
    if (engine::ParticleEffect* effect = lights.Get()) {
        effect->Object().SetActive(true);
        effect->Play();
    }
    if (engine::Image* bar = health.Get()) {
        bar->SetFillAmount(enemyHealth / maxEnemyHealth);
    }
    // Enemies that chased the turret see it gone on their next frame and
    // turn back to the player.
    if (enemyHealth <= 0.0f) {
        GetScene().Destroy(Object());
    }
}

} // namespace game
