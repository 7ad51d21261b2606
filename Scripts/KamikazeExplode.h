#pragma once

#include "platform/effects/Effects.h"
#include "platform/scene/Scene.h"

namespace game {

/// A kamikaze enemy's blast: running into the player (0.2 damage) or a turret
/// (0.06 to its health) it explodes, flings a copy of its second child
/// upwards and is gone, leaving no gem. Only solid contacts count, so a dead
/// kamikaze, whose capsule is a trigger, never explodes.
///
/// Scene contract: beside an EnemyMove with isKamikaze set; children: the
/// animated body first, the piece to fling second (hidden, with a body), the
/// stun marker last.
class KamikazeExplode : public engine::Component {
public:
    /// The explosion to clone.
    engine::Ref<engine::ParticleEffect> explode;

    static constexpr float kPlayerDamage = 0.2f;
    static constexpr float kTurretDamage = 0.06f;
    static constexpr float kPieceForce = 500.0f;

    static void Describe(engine::TypeBuilder<KamikazeExplode>& t);

protected:
    void CollisionContact(const engine::Contact& contact) override;

private:
    void Explode();
};

} // namespace game
