#pragma once

#include "Scripts/UpgradeScreen/UpgradeMine.h"

#include "platform/scene/Scene.h"

namespace game {

/// The mine layer (on the player, hidden until the mines are picked): drops a
/// copy of its first child, the mine template, under the level root every 3
/// seconds of battle time. The countdown carries over when the layer is
/// hidden and shown again.
class PlaceMine : public engine::Component {
public:
    /// Time to the next mine.
    float timer = 3.0f;
    /// The mine template: the layer's first child, looked up when it first runs.
    engine::ObjectRef mine;
    /// Put back at the end of a battle.
    engine::Ref<UpgradeMine> _upgradeMine;

    static constexpr float kInterval = 3.0f;

    /// End of battle: the mines' level and radius back to the start, the
    /// radius marker back to its first size, and the layer hidden.
    void MineDeactive();

    static void Describe(engine::TypeBuilder<PlaceMine>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;
};

} // namespace game
