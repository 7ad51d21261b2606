#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// The grenade support soldier's grenade: sticks where it first lands (on
/// the ground or on an enemy), shows its landing marker and explodes 1 second
/// (ground) or 0.1 seconds (enemy) later, removing every ordinary enemy within
/// 2 units. Removed enemies leave no gem and no corpse; bosses are spared.
///
/// Scene contract: a RigidBody and a trigger collider on its own object; the
/// landing marker as its first child, hidden at first.
class SupportGranade : public engine::Component {
public:
    /// The explosion to clone.
    engine::TemplateRef explodeEffect;

    static constexpr float kGroundFuse = 1.0f;
    static constexpr float kEnemyFuse = 0.1f;
    static constexpr float kBlastRadius = 2.0f;
    static constexpr float kBlastScale = 1.4f;

    void Explode();

    static void Describe(engine::TypeBuilder<SupportGranade>& t);

protected:
    void TriggerContact(const engine::Contact& contact) override;

private:
    void Land(float fuse);

    /// The first landing lights the only fuse: touching the ground and then
    /// an enemy, or two enemies in one step, must not explode twice.
    bool landed_ = false;
    bool exploded_ = false;
};

} // namespace game
