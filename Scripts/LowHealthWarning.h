#pragma once

#include "platform/audio/Audio.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <vector>

namespace game {

/// The warning that the soldier is close to falling: while the health bar
/// shows less than `threshold` (and more than nothing), the `edges` of the
/// screen pulse red, `pulseRate` times a second at up to `strength` opacity
/// (half that with reduced flashing), and `sound` plays each time the bar
/// drops below the threshold. The pulse runs on scaled time: it holds still
/// while the battle is paused.
class LowHealthWarning : public engine::Component {
public:
    engine::Ref<engine::Image> healthBar;
    std::vector<engine::Ref<engine::Image>> edges;
    engine::Ref<engine::AudioSource> sound;
    float threshold = 0.25f;
    float pulseRate = 1.5f;
    float strength = 0.45f;
    /// True while the bar is below the threshold.
    bool isWarning = false;
    /// Seconds of scaled time the warning has shown.
    float phase = 0.0f;

    static void Describe(engine::TypeBuilder<LowHealthWarning>& t);

protected:
    void Tick(float deltaTime) override;

private:
    void SetEdges(float alpha);
};

} // namespace game
