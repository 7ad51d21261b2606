#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// On the player: bumping into an ordinary enemy hurts.
class Health : public engine::Component {
public:
    /// Damage of one touch of an enemy.
    static constexpr float kTouchDamage = 0.08f;

protected:
    void CollisionContact(const engine::Contact& contact) override;
};

} // namespace game
