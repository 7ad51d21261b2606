#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// The brick wall's three-second stun: the enemy's movement (and gun, if it
/// has one) are switched off and its body drifts with its last velocity.
class StanEnemy : public engine::Component {
public:
    static constexpr float kStunTime = 3.0f;

    void Stan();
    void EnableComponents();

    static void Describe(engine::TypeBuilder<StanEnemy>& t);
};

} // namespace game
