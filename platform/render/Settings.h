#pragma once

#include <filesystem>
#include <optional>
#include <string>

/// The window's settings, kept across runs in
/// `$XDG_CONFIG_HOME/brackenvale/settings.json` (or
/// `~/.config/brackenvale/settings.json`):
///     {"width": 540, "height": 960, "fullscreen": false, "volume": 0.8, "muted": false,
///      "musicVolume": 0.8, "effectsVolume": 0.8, "reducedFlashing": false,
///      "uiScale": 1.0, "leftHanded": false, "showStats": false, "threads": 0}
/// A missing file gives the defaults; a file that does not parse, or a value of
/// the wrong kind, gives the defaults for what is wrong and a warning.

namespace engine::render {

struct WindowSettings {
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    /// Master volume, 0..1.
    float volume = 0.8f;
    bool muted = false;
    /// The player's preferences (platform/preferences), same defaults.
    float musicVolume = 0.8f;
    float effectsVolume = 0.8f;
    bool reducedFlashing = false;
    /// 0.8..1.4.
    float uiScale = 1.0f;
    bool leftHanded = false;
    bool showStats = false;
    /// The physics step's threads, the caller's included; 0: the machine's
    /// count, 1: one thread (0..64; --threads overrides it).
    int threads = 0;

    friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

struct SettingsLoad {
    WindowSettings settings;
    /// Set when the file was missing or had problems: a line for the log.
    std::optional<std::string> warning;
};

/// Where the settings file lives (see the header comment); empty when
/// neither XDG_CONFIG_HOME nor HOME is set.
std::filesystem::path SettingsPath();

/// Reads settings text; `file` names it in the warning.
SettingsLoad ParseSettings(const std::string& text, const std::string& file);
SettingsLoad LoadSettings(const std::filesystem::path& file);

std::string SettingsToText(const WindowSettings& settings);
/// Writes the file (and its folder) through a temporary file and a rename,
/// so a crash never leaves half a file. Returns the problem, if any.
std::optional<std::string> SaveSettings(const std::filesystem::path& file, const WindowSettings& settings);

} // namespace engine::render
