#pragma once

#include "platform/effects/Effects.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

namespace game {

/// The player's health: the fill amount of the health bar (0 dead, 1 full).
/// Every kind of harm to the player arrives through GetDamage; the controller
/// also runs the armour shield, the grace time after a hit, the red flash and
/// the health upgrades, and hands over to the battle end when the bar empties.
class HealthController : public engine::Component {
public:
    static HealthController* singletone;

    /// The health bar; its fill amount is the player's health.
    engine::Ref<engine::Image> health;
    /// The red hit flash (it carries a HitScreenBehaviour).
    engine::ObjectRef blood;
    /// The shield shown around the player while armour is up.
    engine::ObjectRef shield;
    /// The renderer of the shield's first child; looked up when created.
    engine::Ref<engine::ShapeRenderer> shieldMeshRenderer;
    /// The shield material's alpha when created: full opacity.
    float maxAlpha = 1.0f;
    /// The bar after a game over, an extra life and a reset.
    float startHealth = 0.5f;
    /// The current health-upgrade step.
    float tempHealth = 0.1f;
    /// Every unshielded hit takes damageKoaf × amount off the bar.
    float damageKoaf = 1.0f;
    bool isShield = false;
    /// Hits the shield can still take.
    int shieldLevel = 1;
    /// Grace time; hits count only while it is below 0.
    float coolDown = 0.0f;

    ~HealthController() override;

    /// One hit of `damage` (a fraction of a full bar).
    void GetDamage(float damage);
    void UpgradeHealth();
    void GetExtraLife();
    void UpgradeDamageKoaf();
    void ResetHealth();

    static void Describe(engine::TypeBuilder<HealthController>& t);

protected:
    void Created() override;
    void Tick(float deltaTime) override;

private:
    void AbsorbByShield();
    void RestartFlash();
};

} // namespace game
