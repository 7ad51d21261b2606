#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// A gem's flight to the player, switched on by the magnet.
class Gem : public engine::Component {
public:
    engine::TransformRef player;
    /// World units: each physics step the gem covers speed / distance of the
    /// way to the player (all of it once speed reaches the distance).
    float speed = 0.0f;

    static void Describe(engine::TypeBuilder<Gem>& t);

protected:
    void PhysicsStep() override;
};

} // namespace game
