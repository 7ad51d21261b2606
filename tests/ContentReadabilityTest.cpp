// Colours of the real content that players must tell apart or read: the boss
// bars' names against their fill and their track, and the boss walls against
// the red the enemies wear.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

nlohmann::json Read(const std::string& relative)
{
    std::ifstream in(std::string(BV_SOURCE_DIR) + "/" + relative);
    return nlohmann::json::parse(in, nullptr, false);
}

/// The first object named `name` anywhere under `node`, or null.
const nlohmann::json* FindNamed(const nlohmann::json& node, const std::string& name)
{
    if (node.is_object()) {
        if (node.value("name", std::string()) == name) {
            return &node;
        }
        for (const auto& [key, child] : node.items()) {
            if (const nlohmann::json* found = FindNamed(child, name)) {
                return found;
            }
        }
    } else if (node.is_array()) {
        for (const auto& child : node) {
            if (const nlohmann::json* found = FindNamed(child, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

/// Every "colour" of a component of `type` under `node`.
void ColoursOf(const nlohmann::json& node, const std::string& type, std::vector<std::string>& out)
{
    if (node.is_object()) {
        if (node.value("type", std::string()) == type && node.contains("colour")) {
            out.push_back(node["colour"].get<std::string>());
        }
        for (const auto& [key, child] : node.items()) {
            ColoursOf(child, type, out);
        }
    } else if (node.is_array()) {
        for (const auto& child : node) {
            ColoursOf(child, type, out);
        }
    }
}

std::string FirstColour(const nlohmann::json* node, const std::string& type)
{
    std::vector<std::string> colours;
    if (node != nullptr) {
        ColoursOf(*node, type, colours);
    }
    return colours.empty() ? std::string() : colours.front();
}

glm::vec3 Rgb(const std::string& hex)
{
    const auto channel = [&](size_t at) { return static_cast<float>(std::stoi(hex.substr(at, 2), nullptr, 16)) / 255.0f; };
    return {channel(1), channel(3), channel(5)};
}

/// Relative luminance of an sRGB colour.
float Luminance(glm::vec3 c)
{
    const auto linear = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

float Contrast(glm::vec3 a, glm::vec3 b)
{
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

/// A saturated colour within 25 degrees of pure red.
bool Reddish(glm::vec3 c)
{
    const float high = std::max({c.r, c.g, c.b});
    const float low = std::min({c.r, c.g, c.b});
    if (high <= 0.0f || (high - low) / high < 0.35f || high != c.r) {
        return false;
    }
    const float hue = 60.0f * (c.g - c.b) / (high - low); // -60..60 around red
    return std::abs(hue) < 25.0f;
}

class BossBar : public testing::TestWithParam<const char*> {};

TEST_P(BossBar, ItsNameReadsOverTheFillAndTheEmptyTrack)
{
    const nlohmann::json boss = Read(GetParam());
    ASSERT_FALSE(boss.is_discarded());
    const nlohmann::json* fill = FindNamed(boss, "Fill");
    const nlohmann::json* name = FindNamed(boss, "Name");
    const nlohmann::json* track = FindNamed(boss, "Frame");
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(track, nullptr);
    const glm::vec3 text = Rgb(FirstColour(name, "Text"));
    // Body text needs 4.5 : 1 to read at a glance.
    EXPECT_GE(Contrast(text, Rgb(FirstColour(fill, "Image"))), 4.5f) << FirstColour(fill, "Image");
    EXPECT_GE(Contrast(text, Rgb(FirstColour(track, "Image"))), 4.5f) << FirstColour(track, "Image");
}

INSTANTIATE_TEST_SUITE_P(Content, BossBar,
                         testing::Values("assets/templates/boss_1.json", "assets/templates/boss_2.json"));

TEST(ContentColours, BossWallsDoNotWearTheEnemiesRed)
{
    // The enemies' bodies are red: the test's notion of red must see that.
    const nlohmann::json runner = Read("assets/templates/enemy_runner.json");
    std::vector<std::string> enemy;
    ColoursOf(runner, "ShapeRenderer", enemy);
    ASSERT_TRUE(std::any_of(enemy.begin(), enemy.end(), [](const std::string& c) { return Reddish(Rgb(c)); }));

    const nlohmann::json scene = Read("assets/scenes/main.json");
    const nlohmann::json* walls = FindNamed(scene, "BossWall");
    ASSERT_NE(walls, nullptr);
    std::vector<std::string> colours;
    ColoursOf(*walls, "ShapeRenderer", colours);
    ASSERT_FALSE(colours.empty());
    for (const std::string& c : colours) {
        EXPECT_FALSE(Reddish(Rgb(c))) << c;
    }
}

} // namespace
