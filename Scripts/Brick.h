#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// A brick wall: an enemy that runs into its trigger is stunned for 3
/// seconds (StanEnemy). Bosses, which carry no StanEnemy, walk on.
class Brick : public engine::Component {
public:
    static void Describe(engine::TypeBuilder<Brick>& t);

protected:
    void TriggerContact(const engine::Contact& contact) override;
};

} // namespace game
