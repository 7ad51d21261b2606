/*
 * Checks that window settings survive being written and read, that bad input falls back to
 * defaults with a warning, and where the settings file lives. Most cases pass text to
 * ParseSettings and compare the whole result with an expected WindowSettings or Bindings. The file
 * tests go through a scratch folder and temporary environment variables, so that the real settings
 * stay untouched. Two further tests cover flipping a picture's rows and refusing to write an empty
 * one.
 */
#include "platform/render/Png.h"
#include "platform/render/Settings.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using engine::render::ParseSettings;
using engine::render::WindowSettings;

/// Sets an environment variable for the scope, then puts it back.
struct ScopedEnv {
    std::string name;
    // Empty when the variable was not set before, which differs from being set to an empty string:
    // the destructor then removes it.
    std::optional<std::string> old;
    ScopedEnv(const char* n, const char* value) : name(n)
    {
        // The old value is copied before the change below, because the pointer from getenv may not
        // stay valid after setenv or unsetenv.
        if (const char* v = std::getenv(n)) {
            old = v;
        }
        // A null value means the variable must be absent during the scope.
        if (value != nullptr) {
            setenv(n, value, 1);
        } else {
            unsetenv(n);
        }
    }
    ~ScopedEnv()
    {
        if (old) {
            setenv(name.c_str(), old->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

TEST(RenderSettings, WrittenTextReadsBackTheSame)
{
    // The test compares whole structs, so a field that gets lost in writing or reading shows up
    // only if its value here differs from the default. Give a new setting such a value too.
    WindowSettings s;
    s.width = 1280;
    s.height = 720;
    s.fullscreen = true;
    s.volume = 0.35f;
    s.muted = true;
    s.musicVolume = 0.4f;
    s.effectsVolume = 0.9f;
    s.reducedFlashing = true;
    s.uiScale = 1.3f;
    s.leftHanded = true;
    s.showStats = true;
    s.colourSafePalette = true;
    s.damageNumbers = true;
    s.bindings.Bind(engine::BindingKind::Key, engine::InputAction::Pause, "Space");
    // An empty name leaves the action without a key, and that must survive the round trip as well.
    s.bindings.Bind(engine::BindingKind::Key, engine::InputAction::Mute, "");
    s.bindings.Bind(engine::BindingKind::Button, engine::InputAction::Back, "Y");
    s.threads = 3;
    const auto loaded = ParseSettings(engine::render::SettingsToText(s), "settings.json");
    EXPECT_FALSE(loaded.warning.has_value());
    EXPECT_EQ(loaded.settings, s);
}

// A bad value costs only its own setting: with a width of "wide" and muted true, the width falls
// back and muted is still read. Unknown names such as "colour" pass without a warning, and a 1 is
// not taken for true.
TEST(RenderSettings, BrokenValuesFallBackToTheirDefaults)
{
    const WindowSettings defaults;
    struct Case {
        const char* text;
        const char* warningMentions; // nullptr: no warning
        WindowSettings expected;
    };
    WindowSettings small = defaults;
    small.width = 300;
    WindowSettings quiet = defaults;
    quiet.volume = 0.25f;
    WindowSettings muted = defaults;
    muted.muted = true;
    // 1.4 is the top of the allowed range, so this also checks that the limit itself is accepted.
    WindowSettings big = defaults;
    big.uiScale = 1.4f;
    big.leftHanded = true;
    WindowSettings oneThread = defaults;
    oneThread.threads = 1;
    const Case cases[] = {
        {"{\"threads\": 1}", nullptr, oneThread},
        {"{\"threads\": -1}", "threads must be a whole number from 0", defaults},
        {"{\"threads\": 65}", "threads", defaults},
        {"{\"threads\": 2.5}", "threads", defaults},
        {"{\"width\": 300}", nullptr, small},
        {"{\"volume\": 0.25, \"colour\": \"blue\"}", nullptr, quiet},
        {"not json at all", "not a JSON object", defaults},
        {"[540, 960]", "not a JSON object", defaults},
        {"{\"width\": \"wide\", \"muted\": true}", "width", muted},
        {"{\"width\": 20}", "width", defaults},
        {"{\"height\": 1.5}", "height", defaults},
        {"{\"volume\": 2}", "volume", defaults},
        {"{\"fullscreen\": 1}", "fullscreen", defaults},
        {"{\"uiScale\": 1.4, \"leftHanded\": true}", nullptr, big},
        {"{\"uiScale\": 0.5}", "uiScale must be a number from 0.8 to 1.4", defaults},
        {"{\"musicVolume\": -0.1}", "musicVolume", defaults},
        {"{\"effectsVolume\": \"loud\"}", "effectsVolume", defaults},
        {"{\"reducedFlashing\": \"yes\", \"uiScale\": 1.4, \"leftHanded\": true}", "reducedFlashing", big},
    };
    for (const Case& c : cases) {
        const auto loaded = ParseSettings(c.text, "settings.json");
        EXPECT_EQ(loaded.settings, c.expected) << c.text;
        if (c.warningMentions == nullptr) {
            EXPECT_FALSE(loaded.warning.has_value()) << c.text;
        } else {
            // The text is read through the optional next, so a missing warning has to end the test
            // here.
            ASSERT_TRUE(loaded.warning.has_value()) << c.text;
            EXPECT_NE(loaded.warning->find(c.warningMentions), std::string::npos) << *loaded.warning;
            EXPECT_NE(loaded.warning->find("settings.json"), std::string::npos) << *loaded.warning;
        }
    }
}

// There are two degrees of fallback. An unknown key name or action costs just that entry, whereas
// one key given to two actions resets the whole key table and leaves the buttons as read.
TEST(RenderSettings, BrokenBindingsFallBackWithANote)
{
    using engine::BindingKind;
    using engine::InputAction;
    const WindowSettings defaults;
    struct Case {
        const char* text;
        const char* warningMentions; // nullptr: no warning
        engine::Bindings expected;
    };
    engine::Bindings space = defaults.bindings;
    // The tables are indexed by the action's enum value, so the expected bindings are written
    // straight into them without going through Bind.
    space.keys[static_cast<size_t>(InputAction::Pause)] = "Space";
    engine::Bindings unbound = defaults.bindings;
    unbound.keys[static_cast<size_t>(InputAction::Mute)] = "";
    engine::Bindings padY = defaults.bindings;
    padY.buttons[static_cast<size_t>(InputAction::Pause)] = "Y";
    // A clash can also be with a default: "W" for pause collides with moveUp, which the text never
    // mentions.
    const Case cases[] = {
        {R"({"keys": {"pause": "Space"}})", nullptr, space},
        {R"({"keys": {"mute": ""}})", nullptr, unbound},
        // An unknown name: that action keeps its default, the rest is read.
        {R"({"keys": {"pause": "Space", "mute": "Banana"}})", "\"Banana\" is not a key", space},
        {R"({"keys": {"pause": 7}})", "7 is not a key", defaults.bindings},
        {R"({"keys": {"jump": "Space", "pause": "Space"}})", "no action \"jump\"", space},
        {R"({"keys": ["W"]})", "keys must be an object", defaults.bindings},
        {R"({"buttons": {"pause": "Y"}})", nullptr, padY},
        {R"({"buttons": {"pause": "Triangle"}})", "\"Triangle\" is not a gamepad button", defaults.bindings},
        // One key for two actions: all keys go back to their defaults, the buttons are read.
        {R"({"keys": {"pause": "W"}, "buttons": {"pause": "Y"}})", "\"W\" is given to both moveUp and pause", padY},
        {R"({"buttons": {"back": "Start"}})", "both back and pause", defaults.bindings},
    };
    for (const Case& c : cases) {
        const auto loaded = ParseSettings(c.text, "settings.json");
        EXPECT_EQ(loaded.settings.bindings, c.expected) << c.text;
        if (c.warningMentions == nullptr) {
            EXPECT_FALSE(loaded.warning.has_value()) << c.text << ": " << loaded.warning.value_or("");
        } else {
            ASSERT_TRUE(loaded.warning.has_value()) << c.text;
            EXPECT_NE(loaded.warning->find(c.warningMentions), std::string::npos) << *loaded.warning;
        }
    }
}

TEST(RenderSettings, AreKeptInTheirFileAcrossRuns)
{
    testsupport::ScratchDir dir("bv-render");
    const auto file = dir / "brackenvale" / "settings.json";
    // A missing file still yields usable default settings, along with a warning that says so.
    const auto missing = engine::render::LoadSettings(file);
    EXPECT_EQ(missing.settings, WindowSettings{});
    ASSERT_TRUE(missing.warning.has_value());
    EXPECT_NE(missing.warning->find("not found"), std::string::npos);

    WindowSettings s;
    s.width = 777;
    s.volume = 0.5f;
    s.bindings.Bind(engine::BindingKind::Key, engine::InputAction::MoveUp, "I");
    // An empty result means success. The test makes no subfolder itself, so saving has to manage
    // without one.
    EXPECT_FALSE(engine::render::SaveSettings(file, s).has_value());
    const auto again = engine::render::LoadSettings(file);
    EXPECT_EQ(again.settings, s);
    EXPECT_FALSE(again.warning.has_value());
    // No temporary file may stay behind next to the saved one.
    EXPECT_FALSE(std::filesystem::exists(dir / "brackenvale" / "settings.json.tmp"));
}

TEST(RenderSettings, LiveInTheConfigFolder)
{
    {
        // Set in a block of its own, so the variable is put back before the second half of the
        // test changes it again.
        ScopedEnv config("XDG_CONFIG_HOME", "/config");
        EXPECT_EQ(engine::render::SettingsPath(), std::filesystem::path("/config/brackenvale/settings.json"));
    }
    // With XDG_CONFIG_HOME absent, the path falls back to .config under HOME.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/player");
    EXPECT_EQ(engine::render::SettingsPath(), std::filesystem::path("/home/player/.config/brackenvale/settings.json"));
}

TEST(RenderPicture, FlipRowsTurnsThePictureUpsideDown)
{
    engine::render::Picture p;
    p.width = 2;
    p.height = 3;
    // The red byte numbers the pixels 0 to 5, in rows 0 1, 2 3 and 4 5. A row takes 2 * 4 = 8
    // bytes, so the rows start at bytes 0, 8 and 16.
    for (int i = 0; i < 6; ++i) {
        p.rgba.insert(p.rgba.end(), {static_cast<uint8_t>(i), 0, 0, 255});
    }
    engine::render::FlipRows(p);
    const uint8_t firstOfRows[] = {p.rgba[0], p.rgba[8], p.rgba[16]};
    EXPECT_EQ(firstOfRows[0], 4);
    EXPECT_EQ(firstOfRows[1], 2);
    EXPECT_EQ(firstOfRows[2], 0);
    // The second pixel of the new first row: only the rows change places, and the order within a
    // row stays.
    EXPECT_EQ(p.rgba[4], 5);
}

TEST(RenderPicture, AnEmptyPictureIsNotWritten)
{
    testsupport::ScratchDir dir("bv-render");
    // A returned value is an error here, and a refused picture must not leave even an empty file
    // behind.
    EXPECT_TRUE(engine::render::WritePng(dir / "empty.png", engine::render::Picture{}).has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
}

} // namespace
