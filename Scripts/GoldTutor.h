#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// The gold tutorial: shown once per installation ("GoldTutor" is written the
/// first time it runs; every later time it hides itself at once), closed by a
/// touch that goes down while it is shown. It does not pause the game.
class GoldTutor : public engine::Component {
protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;
};

} // namespace game
