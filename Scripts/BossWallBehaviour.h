#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Owns the arena wall that stands while a boss is present.
class BossWallBehaviour : public engine::Component {
public:
    static BossWallBehaviour* singletone;

    /// The wall to clone, placed where it must stand.
    engine::ObjectRef bossWall;
    /// The standing wall, or none.
    engine::ObjectRef newWall;

    ~BossWallBehaviour() override;

    /// Raises the wall unless one stands.
    void CreateWall();

    static void Describe(engine::TypeBuilder<BossWallBehaviour>& t);

protected:
    void Created() override;
};

/// On a boss: the wall stands from the boss's activation until it goes.
class BossWall : public engine::Component {
protected:
    void Activated() override;
    void Deactivated() override;
};

} // namespace game
