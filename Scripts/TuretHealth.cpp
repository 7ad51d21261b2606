#include "Scripts/TuretHealth.h"

namespace game {

void TuretHealth::Describe(engine::TypeBuilder<TuretHealth>& t)
{
    t.Field("enemyHealth", &TuretHealth::enemyHealth)
        .Field("maxEnemyHealth", &TuretHealth::maxEnemyHealth)
        .Field("lights", &TuretHealth::lights)
        .Field("health", &TuretHealth::health)
        .Operation("TuretDamage", &TuretHealth::TuretDamage);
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
