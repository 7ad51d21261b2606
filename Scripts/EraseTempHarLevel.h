#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Clears the chosen difficulty each time its menu screen is shown, so the
/// level buttons do nothing until a difficulty is picked again.
class EraseTempHarLevel : public engine::Component {
protected:
    void Activated() override;
};

} // namespace game
