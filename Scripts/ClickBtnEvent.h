#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

namespace game {

/// Gives its user-interface element a click sound.
class ClickBtnEvent : public engine::Component, public engine::PointerClickHandler {
public:
    void PointerClick() override;
};

} // namespace game
