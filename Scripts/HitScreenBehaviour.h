#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

namespace game {

/// The red hit flash: fades out over one second, then hides itself. With the
/// player's reduced flashing only its edge strips (its children) show.
class HitScreenBehaviour : public engine::Component {
public:
    /// The image on its own object; looked up when created.
    engine::Ref<engine::Image> img;
    /// The flash's current opacity.
    float a = 1.0f;

    static void Describe(engine::TypeBuilder<HitScreenBehaviour>& t);

protected:
    void Created() override;
    void Activated() override;
    void Tick(float deltaTime) override;
};

} // namespace game
