#pragma once

#include "platform/scene/Scene.h"

#include <cstdint>

/// The player's own choices that screens of the game change and the app
/// applies and keeps (the settings file): sound, flashing, the size
/// and hand of the interface, the frame statistics.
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

    void SetMusicVolume(float volume);
    void SetEffectsVolume(float volume);
    void SetMuted(bool muted);
    void SetReducedFlashing(bool on);
    void SetUiScale(float scale);
    void SetLeftHanded(bool on);
    void SetShowStats(bool on);
    /// Every value back to its default.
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
    uint32_t version_ = 0;
};

} // namespace engine
