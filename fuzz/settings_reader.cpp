// Reads arbitrary bytes as the window's settings file. Whatever it holds, the
// settings that come out are within their ranges, and writing them and
// reading them back gives the same settings without a warning.

#include "platform/render/Settings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace engine::render;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SettingsLoad loaded = ParseSettings(text, "settings.json");
    const WindowSettings& s = loaded.settings;
    if (s.width < 1 || s.height < 1 || !(s.volume >= 0.0f && s.volume <= 1.0f)) {
        __builtin_trap();
    }
    const SettingsLoad again = ParseSettings(SettingsToText(s), "settings.json");
    const WindowSettings& t = again.settings;
    if (again.warning || t.width != s.width || t.height != s.height || t.fullscreen != s.fullscreen ||
        t.muted != s.muted || std::fabs(t.volume - s.volume) > 0.006f) {
        __builtin_trap();
    }
    return 0;
}
