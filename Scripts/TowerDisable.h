#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Removes the tower `timer` seconds of scaled time after its first frame.
class TowerDisable : public engine::Component {
public:
    /// Remaining life, seconds of scaled time.
    float timer = 60.0f;

    static void Describe(engine::TypeBuilder<TowerDisable>& t);

protected:
    void Tick(float deltaTime) override;
};

} // namespace game
