#pragma once

#include "platform/effects/Effects.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

namespace game {

/// The turret's health: enemy strikes, enemy bullets and kamikaze blasts
/// wear it down through TuretDamage; at zero the turret is destroyed, and the
/// enemies it drew go back to the player.
///
/// Scene contract: on the turret's root, tagged "Turet", beside its solid
/// collider and the trigger zone that draws enemies.
class TuretHealth : public engine::Component {
public:
    /// Current health.
    float enemyHealth = 1.0f;
    /// Full health, for the bar.
    float maxEnemyHealth = 1.0f;
    /// The hit effect played on every hit.
    engine::Ref<engine::ParticleEffect> lights;
    /// The turret's health bar.
    engine::Ref<engine::Image> health;

    /// What a strike of an ordinary enemy and an enemy bullet take off.
    static constexpr float kStrikeDamage = 0.05f;

    void TuretDamage(float damage);

    static void Describe(engine::TypeBuilder<TuretHealth>& t);
};

} // namespace game
