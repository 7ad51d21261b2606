// The window's screenshots: the brackenvale executable renders a scene under
// a virtual X display (xvfb-run) with the machine's software OpenGL and
// writes a PNG; these tests read it back and check that it shows something
// and that known places of the screen have their colours.

#include "platform/render/Png.h"

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

/// A picture read back from a PNG.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    /// The mean colour (0..255) of the box [x0, x1) × [y0, y1), cut to the picture.
    glm::vec3 Mean(int x0, int y0, int x1, int y1) const
    {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width);
        y1 = std::min(y1, height);
        glm::vec3 sum(0.0f);
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
                sum += glm::vec3(rgb[i], rgb[i + 1], rgb[i + 2]);
                ++n;
            }
        }
        return n > 0 ? sum / static_cast<float>(n) : sum;
    }
    /// The mean colour of the 7 × 7 box centred on (x, y).
    glm::vec3 At(int x, int y) const { return Mean(x - 3, y - 3, x + 4, y + 4); }
    size_t DistinctColours() const
    {
        std::set<uint32_t> seen;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            seen.insert(static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2]);
        }
        return seen.size();
    }
};

std::optional<Shot> ReadPng(const std::filesystem::path& file)
{
    int w = 0, h = 0, channels = 0;
    unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &channels, 3);
    if (data == nullptr) {
        return std::nullopt;
    }
    Shot shot{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 3)};
    stbi_image_free(data);
    return shot;
}

std::string Describe(glm::vec3 c)
{
    std::ostringstream s;
    s << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    return s.str();
}

/// Within `tolerance` of `expected` on every channel (0..255).
testing::AssertionResult Near(glm::vec3 actual, glm::vec3 expected, float tolerance)
{
    const glm::vec3 d = glm::abs(actual - expected);
    if (d.r <= tolerance && d.g <= tolerance && d.b <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << Describe(actual) << " is not within " << tolerance << " of " << Describe(expected);
}

/// A colour in 0..1 as the 0..255 a picture holds.
glm::vec3 Byte(float r, float g, float b)
{
    return glm::vec3(r, g, b) * 255.0f;
}

TEST(RenderPicture, PngsReadBackAsWritten)
{
    engine::render::Picture p;
    p.width = 3;
    p.height = 2;
    for (int i = 0; i < 6; ++i) {
        p.rgba.insert(p.rgba.end(), {static_cast<uint8_t>(40 * i), static_cast<uint8_t>(255 - 40 * i), 7, 255});
    }
    const auto file = std::filesystem::temp_directory_path() / "bv-render-roundtrip.png";
    ASSERT_FALSE(engine::render::WritePng(file, p).has_value());
    const std::optional<Shot> back = ReadPng(file);
    std::filesystem::remove(file);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->width, 3);
    ASSERT_EQ(back->height, 2);
    EXPECT_EQ(back->Mean(2, 1, 3, 2), glm::vec3(200.0f, 55.0f, 7.0f));
    EXPECT_EQ(back->Mean(0, 0, 1, 1), glm::vec3(0.0f, 255.0f, 7.0f));
}

class Screenshot : public testing::Test {
protected:
    std::filesystem::path dir;
    int display = 99;

    void SetUp() override
    {
#if !defined(BV_APP_HAS_WINDOW)
        GTEST_SKIP() << "this build has no window";
#endif
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "xvfb-run is not installed (tools/setup.sh installs it)";
        }
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = std::filesystem::temp_directory_path() / ("bv-screenshot-" + name + "-" + std::to_string(getpid()));
        // Tests run side by side: each starts looking for a free display at
        // its own number, so that two xvfb-run do not race for the same one.
        display = 100 + static_cast<int>(std::hash<std::string>{}(name) % 700);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        if (!dir.empty() && !HasFailure()) {
            std::filesystem::remove_all(dir);
        }
    }

    /// Runs the app on `assets` and `scene` and reads the picture it writes.
    std::optional<Shot> Take(const std::string& assets, const std::string& scene, const std::string& script = {},
                             int frames = 3)
    {
        const auto png = dir / "shot.png";
        const auto log = dir / "log.txt";
        std::ostringstream command;
        // No sound device under the virtual display. The GL driver and the
        // desktop bus keep some memory until the process ends, so the leak
        // check stays with the unit tests of our own code.
        command << "xvfb-run -a -n " << display << " -s '-screen 0 1280x1024x24' env SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '"
                << BV_APP_PATH << "' --assets '" << assets << "' --scene '" << scene << "' --fresh --data-dir '"
                << (dir / "data").string() << "' --screenshot '" << png.string() << "' --frames " << frames
                << " --width 540 --height 960";
        if (!script.empty()) {
            command << " --script '" << script << "'";
        }
        command << " >'" << log.string() << "' 2>&1";
        const int status = std::system(command.str().c_str());
        std::ifstream in(log);
        std::stringstream output;
        output << in.rdbuf();
        EXPECT_EQ(status, 0) << command.str() << "\n" << output.str();
        std::optional<Shot> shot = ReadPng(png);
        EXPECT_TRUE(shot.has_value()) << "no picture\n" << output.str();
        if (shot) {
            EXPECT_EQ(shot->width, 540);
            EXPECT_EQ(shot->height, 960);
            // Not blank: shading and the edges of text and shapes give
            // hundreds of colours where a blank picture has one.
            EXPECT_GT(shot->DistinctColours(), 150u);
        }
        return shot;
    }

    static std::string Source(const std::string& relative) { return std::string(BV_SOURCE_DIR) + "/" + relative; }
};

TEST_F(Screenshot, TheMenuOfTheTestArena)
{
    const std::optional<Shot> shot = Take(Source("tests/screenshot"), "arena");
    ASSERT_TRUE(shot.has_value());
    // The banner, nearly opaque over the world.
    EXPECT_TRUE(Near(shot->At(40, 30), Byte(0.12f, 0.16f, 0.28f), 14.0f));
    // The play button, left of its label.
    EXPECT_TRUE(Near(shot->At(160, 595), Byte(0.2f, 0.7f, 0.3f), 3.0f));
    // The locked button is greyed: no longer the blue it is made of.
    const glm::vec3 locked = shot->At(160, 710);
    EXPECT_LT(locked.b - locked.r, 60.0f) << Describe(locked);
    EXPECT_GT(locked.r, 60.0f) << Describe(locked);
    // The radial meter, 0.7 full clockwise from the top: filled at the lower
    // right, empty at the upper left.
    EXPECT_TRUE(Near(shot->At(290, 855), Byte(1.0f, 0.65f, 0.1f), 3.0f));
    EXPECT_LT(glm::length(shot->At(250, 815)), 90.0f) << Describe(shot->At(250, 815));
    // Open ground at the lower right: lit grass.
    const glm::vec3 grass = shot->At(500, 930);
    EXPECT_GT(grass.g, grass.r + 25.0f) << Describe(grass);
    EXPECT_GT(grass.g, grass.b + 25.0f) << Describe(grass);
    // The player in the middle: the blue of his body.
    const glm::vec3 player = shot->At(270, 450);
    EXPECT_GT(player.b, player.r + 60.0f) << Describe(player);
}

TEST_F(Screenshot, ABattleOfTheTestArena)
{
    const std::optional<Shot> shot =
        Take(Source("tests/screenshot"), "arena", Source("tests/screenshot/battle.txt"));
    ASSERT_TRUE(shot.has_value());
    // The health bar, filled to 0.6: red, then the dark of the bar.
    EXPECT_TRUE(Near(shot->At(60, 43), Byte(0.85f, 0.15f, 0.15f), 3.0f));
    EXPECT_LT(glm::length(shot->At(280, 43)), 80.0f) << Describe(shot->At(280, 43));
    // The menu's banner is gone.
    EXPECT_FALSE(Near(shot->At(40, 200), Byte(0.12f, 0.16f, 0.28f), 20.0f));
    // The strike meter, 0.4 full clockwise from the top.
    EXPECT_TRUE(Near(shot->At(475, 675), Byte(1.0f, 0.85f, 0.2f), 3.0f));
    EXPECT_LT(glm::length(shot->At(435, 675)), 90.0f) << Describe(shot->At(435, 675));
    // The stick is held to the right: its knob is off the base's centre.
    EXPECT_GT(shot->At(340, 810).r, 230.0f) << Describe(shot->At(340, 810));
    EXPECT_LT(shot->At(240, 810).r, 200.0f) << Describe(shot->At(240, 810));
}

/// The share of the picture's pixels for which `test` holds.
template <class Test>
float Share(const Shot& shot, Test test)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
        n += test(glm::vec3(shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2])) ? 1 : 0;
    }
    return static_cast<float>(n) / static_cast<float>(shot.rgb.size() / 3);
}

// The game's own content changes as it is authored: these check only what
// any version of it shows.

TEST_F(Screenshot, TheGamesMenu)
{
    if (!std::filesystem::exists(Source("assets/scenes/main.json"))) {
        GTEST_SKIP() << "no game content yet";
    }
    const std::optional<Shot> shot = Take(Source("assets"), "main", Source("tests/screenshot/main_menu.txt"));
    ASSERT_TRUE(shot.has_value());
    // The menu covers the world: no grass shows through it.
    EXPECT_LT(Share(*shot, [](glm::vec3 c) { return c.g > c.r + 15.0f && c.g > c.b + 15.0f && c.g > 100.0f; }), 0.2f);
}

TEST_F(Screenshot, TheGamesBattle)
{
    if (!std::filesystem::exists(Source("assets/scenes/main.json"))) {
        GTEST_SKIP() << "no game content yet";
    }
    const std::optional<Shot> shot = Take(Source("assets"), "main", Source("tests/screenshot/main_battle.txt"), 10);
    ASSERT_TRUE(shot.has_value());
    // Much of the screen is the lit grass of the level.
    EXPECT_GT(Share(*shot, [](glm::vec3 c) { return c.g > c.r + 15.0f && c.g > c.b + 15.0f; }), 0.3f);
    // The stick's bright knob.
    EXPECT_GT(Share(*shot, [](glm::vec3 c) { return std::min({c.r, c.g, c.b}) > 215.0f; }), 0.004f);
}

TEST_F(Screenshot, TheGamesUltimateStrike)
{
    if (!std::filesystem::exists(Source("assets/scenes/main.json"))) {
        GTEST_SKIP() << "no game content yet";
    }
    const std::optional<Shot> shot = Take(Source("assets"), "main", Source("tests/screenshot/main_ultimate.txt"), 10);
    ASSERT_TRUE(shot.has_value());
    // The blast and the white flash wash the grass out: little of it shows in its own green.
    EXPECT_LT(Share(*shot, [](glm::vec3 c) { return c.g > c.r + 15.0f && c.g > c.b + 15.0f && c.g < 170.0f; }), 0.3f);
    // The flash's bright rim along the window's left and right edges.
    EXPECT_GT(Share(*shot, [](glm::vec3 c) { return std::min({c.r, c.g, c.b}) > 170.0f; }), 0.05f);
}

/// The share of the box [x0, x1) × [y0, y1) whose pixels pass `test`.
template <class Test>
float ShareIn(const Shot& shot, int x0, int y0, int x1, int y1, Test test)
{
    size_t n = 0, all = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, shot.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, shot.width); ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(shot.width) + static_cast<size_t>(x)) * 3;
            n += test(glm::vec3(shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2])) ? 1 : 0;
            ++all;
        }
    }
    return all > 0 ? static_cast<float>(n) / static_cast<float>(all) : 0.0f;
}

TEST_F(Screenshot, ReducedFlashingKeepsTheHitFlashOffTheTopStrip)
{
    if (!std::filesystem::exists(Source("assets/scenes/main.json"))) {
        GTEST_SKIP() << "no game content yet";
    }
    const std::optional<Shot> full = Take(Source("assets"), "main", Source("tests/screenshot/main_flash.txt"), 10);
    const std::optional<Shot> reduced = Take(Source("assets"), "main", Source("tests/screenshot/main_flash_reduced.txt"), 10);
    ASSERT_TRUE(full.has_value());
    ASSERT_TRUE(reduced.has_value());
    // Under the top bar, between the level badge and the pause button: the
    // full flash paints it red, the reduced one leaves the grass showing.
    const glm::vec3 lit = full->Mean(100, 50, 440, 80);
    const glm::vec3 calm = reduced->Mean(100, 50, 440, 80);
    EXPECT_GT(lit.r, lit.g + 60.0f) << Describe(lit);
    EXPECT_GT(calm.g, calm.r) << Describe(calm);
    // The middle of the screen is the same in both.
    EXPECT_TRUE(Near(full->Mean(150, 250, 230, 330), reduced->Mean(150, 250, 230, 330), 6.0f));
}

TEST_F(Screenshot, TheColourSafePaletteChangesColoursAndAddsShapes)
{
    if (!std::filesystem::exists(Source("assets/scenes/main.json"))) {
        GTEST_SKIP() << "no game content yet";
    }
    const std::optional<Shot> safe = Take(Source("assets"), "main", Source("tests/screenshot/main_palette.txt"), 10);
    const std::optional<Shot> plain = Take(Source("assets"), "main", Source("tests/screenshot/main_palette_off.txt"), 10);
    ASSERT_TRUE(safe.has_value());
    ASSERT_TRUE(plain.has_value());
    // The field of play, clear of the edges, the top bar and the buttons.
    const auto share = [](const Shot& shot, auto test) { return ShareIn(shot, 45, 150, 495, 700, test); };
    const auto red = [](glm::vec3 c) { return c.r > 150.0f && c.g < 80.0f && c.b < 80.0f; };
    const auto vermilion = [](glm::vec3 c) { return c.r > 150.0f && c.g >= 70.0f && c.g < 150.0f && c.b < 60.0f && c.r - c.g > 60.0f; };
    const auto blue = [](glm::vec3 c) { return c.b > 140.0f && c.r < 90.0f && c.b - c.g > 20.0f; };
    const auto white = [](glm::vec3 c) { return std::min({c.r, c.g, c.b}) > 225.0f; };
    // Enemies: red in the standard palette, vermilion in the safe one.
    EXPECT_GT(share(*plain, red), 2.0f * share(*safe, red));
    EXPECT_GT(share(*safe, vermilion), 0.001f);
    EXPECT_LT(share(*plain, vermilion), 0.0005f);
    // Allies turn blue and carry white cubes over their heads.
    EXPECT_GT(share(*safe, blue), 3.0f * share(*plain, blue));
    EXPECT_GT(share(*safe, white), 0.0008f);
    // A bullet's glow in flight is white at its core in either palette.
    EXPECT_GT(share(*safe, white), 3.0f * share(*plain, white));
}

} // namespace
