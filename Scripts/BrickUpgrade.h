#pragma once

#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// The brick walls' upgrade: each pick shows the next wall of the list that
/// is not active in the scene. The walls are placed in the scene beforehand,
/// hidden; the launch hides them again for every battle.
class BrickUpgrade : public engine::Component {
public:
    /// The walls, in the order the picks show them.
    std::vector<engine::ObjectRef> bricks;

    /// Activates the first wall of `bricks` that is not active in the scene
    /// (itself or through a hidden parent); nothing once every wall shows.
    void AddBrick();

    static void Describe(engine::TypeBuilder<BrickUpgrade>& t);
};

} // namespace game
