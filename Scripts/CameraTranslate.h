#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Keeps the camera rig on the player.
class CameraTranslate : public engine::Component {
public:
    /// The first object tagged "Player"; looked up when it first runs.
    engine::TransformRef player;

    static void Describe(engine::TypeBuilder<CameraTranslate>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;
};

} // namespace game
