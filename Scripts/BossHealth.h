#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Keeps a boss's health bar floating 3 units above the boss.
class BossHealth : public engine::Component {
public:
    engine::ObjectRef enemy;

    static void Describe(engine::TypeBuilder<BossHealth>& t);

protected:
    void Tick(float deltaTime) override;
};

} // namespace game
