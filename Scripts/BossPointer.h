#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <glm/vec2.hpp>

#include <string_view>

namespace game {

/// An arrow at the edge of the screen that points to a live boss the camera
/// does not show. `arrow` is a label on a canvas, anchored at the canvas's
/// top-left corner: the pointer moves it along the screen's edge, `margin`
/// canvas units in, and writes the arrow that points from the screen's
/// centre towards the boss. Hidden while no boss lives or the boss is on
/// screen.
class BossPointer : public engine::Component {
public:
    engine::Ref<engine::Text> arrow;
    float margin = 90.0f;

    /// The arrow for a direction on screen (x right, y down): one of eight.
    static std::string_view ArrowFor(glm::vec2 direction);

    static void Describe(engine::TypeBuilder<BossPointer>& t);

protected:
    void Tick(float deltaTime) override;

private:
    void Show(bool shown);
};

} // namespace game
