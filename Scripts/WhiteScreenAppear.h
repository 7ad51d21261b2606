#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

namespace game {

/// The white flash of the ultimate strike, on a full-screen sliced image.
/// Each showing fades in from transparent at 0.4 a second and hovers at about
/// full white while `isWhite` stays true; once it is false the flash fades out
/// at 0.9 a second and hides itself. Meanwhile the image's sliced border
/// factor swings between 25 and 45 at 5 units a second. All on scaled time.
/// The player's reduced flashing caps the opacity the image shows.
class WhiteScreenAppear : public engine::Component {
public:
    /// Fading in; the ultimate strike's clearing sets it to false.
    bool isWhite = true;
    /// The white image's opacity. Not clamped: it hovers just around 1.
    float alpha = 0.0f;
    /// The border factor is growing.
    bool isMore = true;
    /// The image on its own object; looked up when it first runs.
    engine::Ref<engine::Image> whiteScreen;

    static constexpr float kFadeIn = 0.4f;
    static constexpr float kFadeOut = 0.9f;
    static constexpr float kBorderMax = 45.0f;
    static constexpr float kBorderMin = 25.0f;
    static constexpr float kBorderSpeed = 5.0f;
    /// With the player's reduced flashing the image shows at most this
    /// opacity; the fade itself keeps its timing.
    static constexpr float kReducedOpacity = 0.35f;

    static void Describe(engine::TypeBuilder<WhiteScreenAppear>& t);

protected:
    void Activated() override;
    void FirstRun() override;
    void Tick(float deltaTime) override;

private:
    void Show(engine::Image& image) const;
    void PulseBorder(engine::Image& image, float deltaTime);
};

} // namespace game
