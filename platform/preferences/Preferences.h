#pragma once

#include "platform/preferences/Bindings.h"
#include "platform/scene/Scene.h"

#include <cstdint>
#include <optional>
#include <string>

/// The player's own choices that screens of the game change and the app
/// applies and keeps (the settings file): sound, flashing, the size
/// and hand of the interface, the frame statistics, the palette, damage
/// numbers, the key and gamepad bindings.
///
/// A plain service: code changes it through the setters, which clamp and
/// count changes in `Version`, so that whoever applies the values (the app's
/// mixer and window, components that draw) can tell when to look again.
/// Headless runs and tests get one with the defaults from AddEngineServices.

namespace engine {

class Preferences : public SceneService {
public:
    static constexpr float kMinUiScale = 0.8f;
    static constexpr float kMaxUiScale = 1.4f;

    /// Loudness of looping music and of every other sound, each 0..1.
    float MusicVolume() const { return musicVolume_; }
    float EffectsVolume() const { return effectsVolume_; }
    bool Muted() const { return muted_; }
    /// Hit flashes as an edge-only tint, white flashes capped.
    bool ReducedFlashing() const { return reducedFlashing_; }
    /// The interface's size against its layout, kMinUiScale..kMaxUiScale.
    float UiScale() const { return uiScale_; }
    /// The stick on the right, the strike buttons on the left.
    bool LeftHanded() const { return leftHanded_; }
    bool ShowStats() const { return showStats_; }
    /// Colours told apart by people who do not see red and green apart, and
    /// figures that differ by shape as well (content reads it).
    bool ColourSafePalette() const { return colourSafePalette_; }
    /// Numbers rise from enemies where damage lands. Off by default: the
    /// hit blink already shows each hit, and on a phone a crowd's numbers
    /// hide the crowd; players who like to read their damage switch them on.
    bool DamageNumbers() const { return damageNumbers_; }
    const Bindings& GetBindings() const { return bindings_; }

    /// A binding the player is choosing: the next key (or button) the window
    /// sees becomes `action`'s, instead of working its own action.
    struct Capture {
        BindingKind kind = BindingKind::Key;
        InputAction action = InputAction::MoveUp;
        friend bool operator==(const Capture&, const Capture&) = default;
    };
    std::optional<Capture> Capturing() const { return capture_; }

    void SetMusicVolume(float volume);
    void SetEffectsVolume(float volume);
    void SetMuted(bool muted);
    void SetReducedFlashing(bool on);
    void SetUiScale(float scale);
    void SetLeftHanded(bool on);
    void SetShowStats(bool on);
    void SetColourSafePalette(bool on);
    void SetDamageNumbers(bool on);
    /// Binds `name` (see Bindings::Bind: a key taken from another action
    /// gives that action this one's old key); ends a capture.
    void Bind(BindingKind kind, InputAction action, const std::string& name);
    /// All of them at once (the settings file's).
    void SetBindings(const Bindings& bindings);
    void ResetBindings();
    void StartCapture(BindingKind kind, InputAction action);
    void CancelCapture();
    /// Every value back to its default (the bindings too).
    void Reset();

    /// Grows by one with every change that altered a value.
    uint32_t Version() const { return version_; }

private:
    template <class T>
    void Change(T& field, T value);

    float musicVolume_ = 0.8f;
    float effectsVolume_ = 0.8f;
    bool muted_ = false;
    bool reducedFlashing_ = false;
    float uiScale_ = 1.0f;
    bool leftHanded_ = false;
    bool showStats_ = false;
    bool colourSafePalette_ = false;
    bool damageNumbers_ = false;
    Bindings bindings_ = Bindings::Defaults();
    std::optional<Capture> capture_;
    uint32_t version_ = 0;
};

} // namespace engine
