/*
 * Connects the settings screen to the engine's preferences and mirrors layouts for left-handed
 * play. Each button operation goes through Apply, which changes the preferences and redraws the
 * labels with Refresh. Refresh notes the version it drew, and Tick redraws when that version no
 * longer matches, which picks up changes made elsewhere. HandedLayout watches the left-handed
 * setting by itself and flips its listed layouts when the setting changes.
 */
#include "Scripts/SettingsMenu.h"

#include "platform/preferences/Preferences.h"

#include <cmath>
#include <string>

namespace game {

namespace {

constexpr float kStep = 0.1f;

/// One tenth up or down, landing on whole tenths (no 0.90000004 after a few steps).
float Stepped(float value, float direction)
{
    // 0.8 stepped up becomes 0.9, and 0.85 stepped up lands on a whole tenth too. No limit is
    // applied here: 1.0 stepped up is handed on as 1.1.
    return std::round((value + direction * kStep) * 10.0f) / 10.0f;
}

std::string Percent(float value)
{
    // Rounded, not cut, so a product such as 89.99999 shows as 90%.
    return std::to_string(static_cast<int>(std::lround(value * 100.0f))) + "%";
}

std::string OnOff(bool on)
{
    return on ? "on" : "off";
}

// Labels that are not set are skipped, so a screen may leave some out.
void SetLabel(const engine::Ref<engine::Text>& label, std::string text)
{
    if (engine::Text* t = label.Get()) {
        t->SetText(std::move(text));
    }
}

engine::Preferences* Prefs(const engine::Component& self)
{
    return self.GetScene().Service<engine::Preferences>();
}

} // namespace

void SettingsMenu::Refresh()
{
    const engine::Preferences* p = Prefs(*this);
    if (p == nullptr) {
        return;
    }
    // Remembers which version the labels show; Tick compares against it.
    shown_ = p->Version();
    SetLabel(musicLabel, "Music " + Percent(p->MusicVolume()));
    SetLabel(effectsLabel, "Effects " + Percent(p->EffectsVolume()));
    // The setting says muted but the label speaks of sound, hence the negation: muted reads "Sound
    // off".
    SetLabel(muteLabel, std::string("Sound ") + OnOff(!p->Muted()));
    SetLabel(flashingLabel, "Reduced flashing " + OnOff(p->ReducedFlashing()));
    SetLabel(scaleLabel, "Interface size " + Percent(p->UiScale()));
    SetLabel(handLabel, p->LeftHanded() ? "Layout: left-handed" : "Layout: right-handed");
    SetLabel(statsLabel, "Frame statistics " + OnOff(p->ShowStats()));
    SetLabel(paletteLabel, p->ColourSafePalette() ? "Palette: colour-safe" : "Palette: standard");
    SetLabel(damageNumbersLabel, "Damage numbers " + OnOff(p->DamageNumbers()));
}

void SettingsMenu::Activated()
{
    Refresh();
}

void SettingsMenu::Tick(float)
{
    // Rebuilds the texts only after a change, not on each tick. This relies on Version differing
    // whenever a shown preference has changed.
    if (const engine::Preferences* p = Prefs(*this); p != nullptr && p->Version() != shown_) {
        Refresh();
    }
}

namespace {

/// Changes the preferences (when the scene has them) and shows the result.
template <class Change>
void Apply(SettingsMenu& menu, Change change)
{
    if (engine::Preferences* p = Prefs(menu)) {
        change(*p);
        // Redraws at once and notes the new version, so the next Tick finds nothing to do.
        menu.Refresh();
    }
}

} // namespace

// The second argument of Stepped is the direction: music at 0.5 goes to 0.6 here and to 0.4 in
// MusicDown.
void SettingsMenu::MusicUp()
{
    Apply(*this, [](engine::Preferences& p) { p.SetMusicVolume(Stepped(p.MusicVolume(), 1.0f)); });
}

void SettingsMenu::MusicDown()
{
    Apply(*this, [](engine::Preferences& p) { p.SetMusicVolume(Stepped(p.MusicVolume(), -1.0f)); });
}

void SettingsMenu::EffectsUp()
{
    Apply(*this, [](engine::Preferences& p) { p.SetEffectsVolume(Stepped(p.EffectsVolume(), 1.0f)); });
}

void SettingsMenu::EffectsDown()
{
    Apply(*this, [](engine::Preferences& p) { p.SetEffectsVolume(Stepped(p.EffectsVolume(), -1.0f)); });
}

void SettingsMenu::ToggleMute()
{
    Apply(*this, [](engine::Preferences& p) { p.SetMuted(!p.Muted()); });
}

void SettingsMenu::ToggleReducedFlashing()
{
    Apply(*this, [](engine::Preferences& p) { p.SetReducedFlashing(!p.ReducedFlashing()); });
}

// The interface size moves in the same tenths as the volumes, so 1.0 goes to 1.1, shown as "110%".
void SettingsMenu::ScaleUp()
{
    Apply(*this, [](engine::Preferences& p) { p.SetUiScale(Stepped(p.UiScale(), 1.0f)); });
}

void SettingsMenu::ScaleDown()
{
    Apply(*this, [](engine::Preferences& p) { p.SetUiScale(Stepped(p.UiScale(), -1.0f)); });
}

void SettingsMenu::ToggleLeftHanded()
{
    Apply(*this, [](engine::Preferences& p) { p.SetLeftHanded(!p.LeftHanded()); });
}

void SettingsMenu::ToggleStats()
{
    Apply(*this, [](engine::Preferences& p) { p.SetShowStats(!p.ShowStats()); });
}

void SettingsMenu::TogglePalette()
{
    Apply(*this, [](engine::Preferences& p) { p.SetColourSafePalette(!p.ColourSafePalette()); });
}

void SettingsMenu::ToggleDamageNumbers()
{
    Apply(*this, [](engine::Preferences& p) { p.SetDamageNumbers(!p.DamageNumbers()); });
}

// Reset works on the whole preferences object, so Apply redraws all the labels afterwards.
void SettingsMenu::ResetAll()
{
    Apply(*this, [](engine::Preferences& p) { p.Reset(); });
}

void SettingsMenu::Describe(engine::TypeBuilder<SettingsMenu>& t)
{
    t.Field("musicLabel", &SettingsMenu::musicLabel)
        .Field("effectsLabel", &SettingsMenu::effectsLabel)
        .Field("muteLabel", &SettingsMenu::muteLabel)
        .Field("flashingLabel", &SettingsMenu::flashingLabel)
        .Field("scaleLabel", &SettingsMenu::scaleLabel)
        .Field("handLabel", &SettingsMenu::handLabel)
        .Field("statsLabel", &SettingsMenu::statsLabel)
        .Field("paletteLabel", &SettingsMenu::paletteLabel)
        .Field("damageNumbersLabel", &SettingsMenu::damageNumbersLabel)
        .Operation("MusicUp", &SettingsMenu::MusicUp)
        .Operation("MusicDown", &SettingsMenu::MusicDown)
        .Operation("EffectsUp", &SettingsMenu::EffectsUp)
        .Operation("EffectsDown", &SettingsMenu::EffectsDown)
        .Operation("ToggleMute", &SettingsMenu::ToggleMute)
        .Operation("ToggleReducedFlashing", &SettingsMenu::ToggleReducedFlashing)
        .Operation("ScaleUp", &SettingsMenu::ScaleUp)
        .Operation("ScaleDown", &SettingsMenu::ScaleDown)
        .Operation("ToggleLeftHanded", &SettingsMenu::ToggleLeftHanded)
        .Operation("ToggleStats", &SettingsMenu::ToggleStats)
        .Operation("TogglePalette", &SettingsMenu::TogglePalette)
        .Operation("ToggleDamageNumbers", &SettingsMenu::ToggleDamageNumbers)
        .Operation("ResetAll", &SettingsMenu::ResetAll)
        .Operation("Refresh", &SettingsMenu::Refresh);
}

// Reflects a layout within its parent: anchors 0 to 0.25 with offset 20 and pivot 0 become 0.75 to
// 1, -20 and 1. A second call undoes the first, apart from float rounding.
void MirrorHorizontally(engine::RectLayout& layout)
{
    // Saved because the next line overwrites it. The two anchors trade places so that the minimum
    // stays below the maximum.
    const float minX = layout.anchorMin.x;
    layout.anchorMin.x = 1.0f - layout.anchorMax.x;
    layout.anchorMax.x = 1.0f - minX;
    layout.anchoredPosition.x = -layout.anchoredPosition.x;
    layout.pivot.x = 1.0f - layout.pivot.x;
}

void HandedLayout::Tick(float)
{
    const engine::Preferences* p = Prefs(*this);
    // Without preferences the layout counts as right-handed.
    const bool wanted = p != nullptr && p->LeftHanded();
    // Mirroring flips in place, so it may run only on a change; done on each tick it would flip
    // back and forth.
    if (wanted == isMirrored) {
        return;
    }
    isMirrored = wanted;
    for (const auto& ref : mirrored) {
        if (engine::RectLayout* layout = ref.Get()) {
            MirrorHorizontally(*layout);
        }
    }
}

void HandedLayout::Describe(engine::TypeBuilder<HandedLayout>& t)
{
    // `isMirrored` must match how the listed layouts stand at the moment, or the next change turns
    // them the wrong way.
    t.Field("mirrored", &HandedLayout::mirrored).Field("isMirrored", &HandedLayout::isMirrored);
}

} // namespace game
