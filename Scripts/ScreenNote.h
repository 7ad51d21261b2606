#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string>

namespace game {

/// A line on screen for a few seconds of real time (a paused or held battle
/// does not keep it up), then its object hides.
class ScreenNote : public engine::Component {
public:
    engine::Ref<engine::Text> text;
    /// How long a note stays, seconds.
    float seconds = 4.0f;
    /// What is left of the current note's time.
    float remaining = 0.0f;

    /// Shows `line` (and the note's object) from now for `seconds`.
    void Show(const std::string& line);

    static void Describe(engine::TypeBuilder<ScreenNote>& t);

protected:
    void Tick(float deltaTime) override;
};

} // namespace game
