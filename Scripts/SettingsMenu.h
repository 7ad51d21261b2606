#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

namespace game {

/// The settings screen: each button changes one of the player's preferences
/// and the labels say what is set. Volumes and the interface size move in
/// tenths. Works from the menu and from the pause; the app keeps the values.
class SettingsMenu : public engine::Component {
public:
    engine::Ref<engine::Text> musicLabel;
    engine::Ref<engine::Text> effectsLabel;
    engine::Ref<engine::Text> muteLabel;
    engine::Ref<engine::Text> flashingLabel;
    engine::Ref<engine::Text> scaleLabel;
    engine::Ref<engine::Text> handLabel;
    engine::Ref<engine::Text> statsLabel;
    engine::Ref<engine::Text> paletteLabel;
    engine::Ref<engine::Text> damageNumbersLabel;

    void MusicUp();
    void MusicDown();
    void EffectsUp();
    void EffectsDown();
    void ToggleMute();
    void ToggleReducedFlashing();
    void ScaleUp();
    void ScaleDown();
    void ToggleLeftHanded();
    void ToggleStats();
    void TogglePalette();
    void ToggleDamageNumbers();
    /// Every preference back to its default.
    void ResetAll();
    /// Writes every label from the preferences.
    void Refresh();

    static void Describe(engine::TypeBuilder<SettingsMenu>& t);

protected:
    void Activated() override;
    void Tick(float deltaTime) override;

private:
    /// The version of the preferences the labels show (they may change from
    /// elsewhere too: the mute key, the volume keys).
    uint32_t shown_ = 0;
};

/// Keeps a few elements of a screen on the side of the player's hand: while
/// the left-handed layout is chosen, every element of `mirrored` stands
/// mirrored about the screen's vertical middle.
class HandedLayout : public engine::Component {
public:
    std::vector<engine::Ref<engine::RectLayout>> mirrored;
    /// Whether the elements stand mirrored now.
    bool isMirrored = false;

    static void Describe(engine::TypeBuilder<HandedLayout>& t);

protected:
    void Tick(float deltaTime) override;
};

/// Mirrors a layout about its parent's vertical middle (twice is the original).
void MirrorHorizontally(engine::RectLayout& layout);

} // namespace game
