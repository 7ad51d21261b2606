/*
 * Stores the settings and passes every write through Change, which raises the version only when
 * the value differs. Volumes and the interface scale are clamped first, so the comparison sees the
 * value that would be stored. Binding edits and key capture follow the same path, so starting or
 * ending a capture counts as a change too.
 */
#include "platform/preferences/Preferences.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

/// NaN counts as the low end: a broken value never reaches the mixer.
float Clamped(float value, float low, float high)
{
    // std::clamp would hand NaN back, and as NaN differs from itself, Change would then count
    // every later write.
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

} // namespace

template <class T>
void Preferences::Change(T& field, T value)
{
    if (field != value) {
        field = value;
        ++version_;
    }
}

void Preferences::SetMusicVolume(float volume) { Change(musicVolume_, Clamped(volume, 0.0f, 1.0f)); }
void Preferences::SetEffectsVolume(float volume) { Change(effectsVolume_, Clamped(volume, 0.0f, 1.0f)); }
void Preferences::SetMuted(bool muted) { Change(muted_, muted); }
void Preferences::SetReducedFlashing(bool on) { Change(reducedFlashing_, on); }
void Preferences::SetUiScale(float scale) { Change(uiScale_, Clamped(scale, kMinUiScale, kMaxUiScale)); }
void Preferences::SetLeftHanded(bool on) { Change(leftHanded_, on); }
void Preferences::SetShowStats(bool on) { Change(showStats_, on); }
void Preferences::SetColourSafePalette(bool on) { Change(colourSafePalette_, on); }
void Preferences::SetDamageNumbers(bool on) { Change(damageNumbers_, on); }

void Preferences::Bind(BindingKind kind, InputAction action, const std::string& name)
{
    // Works on a copy so that Change can compare old and new. One call can raise the version by
    // two: once for the bindings, once for ending a capture.
    Bindings changed = bindings_;
    changed.Bind(kind, action, name);
    Change(bindings_, changed);
    Change(capture_, std::optional<Capture>());
}

void Preferences::SetBindings(const Bindings& bindings) { Change(bindings_, bindings); }
void Preferences::ResetBindings() { Change(bindings_, Bindings::Defaults()); }
// A capture already running is replaced; repeating the same one changes nothing.
void Preferences::StartCapture(BindingKind kind, InputAction action) { Change(capture_, std::optional<Capture>(Capture{kind, action})); }
void Preferences::CancelCapture() { Change(capture_, std::optional<Capture>()); }

void Preferences::Reset()
{
    // Goes through the setters instead of assigning the whole object, so version_ keeps growing
    // rather than falling back to 0.
    const Preferences defaults;
    SetMusicVolume(defaults.musicVolume_);
    SetEffectsVolume(defaults.effectsVolume_);
    SetMuted(defaults.muted_);
    SetReducedFlashing(defaults.reducedFlashing_);
    SetUiScale(defaults.uiScale_);
    SetLeftHanded(defaults.leftHanded_);
    SetShowStats(defaults.showStats_);
    SetColourSafePalette(defaults.colourSafePalette_);
    SetDamageNumbers(defaults.damageNumbers_);
    ResetBindings();
    CancelCapture();
}

} // namespace engine
