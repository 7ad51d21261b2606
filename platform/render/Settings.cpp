/*
 * Finds, reads and writes the window's settings file. LoadSettings reads the text and hands it to
 * ParseSettings, which starts from the defaults and overwrites a value once it passes its check,
 * gathering the complaints into one warning line. SaveSettings goes the other way through
 * SettingsToText, which clamps volumes, scale and threads to the ranges the parser accepts.
 */
#include "platform/render/Settings.h"
#include "platform/jobs/WorkerPool.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace engine::render {

namespace {

constexpr int kMinSide = 200;
constexpr int kMaxSide = 16384;

/// Two decimals keep the file readable.
double Hundredths(float value)
{
    // Going through a whole number drops float noise: 0.8f widened to double is about 0.80000001,
    // but 80 / 100.0 is written as 0.8.
    return static_cast<double>(std::lround(value * 100.0f)) / 100.0;
}

} // namespace

std::filesystem::path SettingsPath()
{
    // An empty variable counts as unset, as the XDG rules ask.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        return std::filesystem::path(config) / "brackenvale" / "settings.json";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".config" / "brackenvale" / "settings.json";
    }
    return {};
}

SettingsLoad ParseSettings(const std::string& text, const std::string& file)
{
    SettingsLoad result;
    // With exceptions off, bad text comes back as a discarded value.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        result.warning = "settings: " + file + " is not a JSON object; using the default settings (delete the file or fix it)";
        return result;
    }
    std::vector<std::string> problems;
    WindowSettings& s = result.settings;
    auto side = [&](const char* key, int& value) {
        auto it = j.find(key);
        if (it == j.end()) {
            return;
        }
        // The type is checked first, as get would throw on a string. Reading 64 bits lets
        // 5000000000 fail the range check instead of being cut down to an int that might pass;
        // 540.0 is refused as not an integer.
        if (!it->is_number_integer() || it->get<int64_t>() < kMinSide || it->get<int64_t>() > kMaxSide) {
            problems.push_back(std::string(key) + " must be a whole number of pixels from " + std::to_string(kMinSide) +
                               " to " + std::to_string(kMaxSide));
            return;
        }
        value = it->get<int>();
    };
    auto flag = [&](const char* key, bool& value) {
        auto it = j.find(key);
        if (it == j.end()) {
            return;
        }
        if (!it->is_boolean()) {
            problems.push_back(std::string(key) + " must be true or false");
            return;
        }
        value = it->get<bool>();
    };
    side("width", s.width);
    side("height", s.height);
    flag("fullscreen", s.fullscreen);
    flag("muted", s.muted);
    flag("reducedFlashing", s.reducedFlashing);
    flag("leftHanded", s.leftHanded);
    flag("showStats", s.showStats);
    auto number = [&](const char* key, double low, double high, float& value) {
        auto it = j.find(key);
        if (it == j.end()) {
            return;
        }
        // Whole numbers pass too, so 1 is a valid volume. The limits are doubles because 0.8f is
        // slightly above 0.8 and would refuse the smallest scale that SettingsToText writes.
        if (!it->is_number() || it->get<double>() < low || it->get<double>() > high) {
            problems.push_back(fmt::format("{0} must be a number from {1} to {2}", key, low, high));
            return;
        }
        value = it->get<float>();
    };
    number("volume", 0.0, 1.0, s.volume);
    number("musicVolume", 0.0, 1.0, s.musicVolume);
    number("effectsVolume", 0.0, 1.0, s.effectsVolume);
    number("uiScale", 0.8, 1.4, s.uiScale);
    if (auto it = j.find("threads"); it != j.end()) {
        if (it->is_number_integer() && it->get<int64_t>() >= 0 && it->get<int64_t>() <= WorkerPool::kMostThreads) {
            s.threads = it->get<int>();
        } else {
            problems.push_back(fmt::format("threads must be a whole number from 0 (the machine's count) to {0}", WorkerPool::kMostThreads));
        }
    }
    if (!problems.empty()) {
        std::string line = "settings: " + file + ": ";
        // Two bad keys give one line, parted by a semicolon; an absent key gives no complaint.
        for (size_t i = 0; i < problems.size(); ++i) {
            line += (i == 0 ? "" : "; ") + problems[i];
        }
        result.warning = line + " (the default is used instead)";
    }
    return result;
}

SettingsLoad LoadSettings(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in) {
        SettingsLoad result;
        result.warning = "settings: " + file.string() + " not found; using the default settings";
        return result;
    }
    std::stringstream text;
    text << in.rdbuf();
    return ParseSettings(text.str(), file.string());
}

std::string SettingsToText(const WindowSettings& s)
{
    // ordered_json writes the keys in the order they are added here; plain json would sort them.
    nlohmann::ordered_json j;
    j["width"] = s.width;
    j["height"] = s.height;
    j["fullscreen"] = s.fullscreen;
    j["volume"] = Hundredths(std::clamp(s.volume, 0.0f, 1.0f));
    j["muted"] = s.muted;
    j["musicVolume"] = Hundredths(std::clamp(s.musicVolume, 0.0f, 1.0f));
    j["effectsVolume"] = Hundredths(std::clamp(s.effectsVolume, 0.0f, 1.0f));
    j["reducedFlashing"] = s.reducedFlashing;
    j["uiScale"] = Hundredths(std::clamp(s.uiScale, 0.8f, 1.4f));
    j["leftHanded"] = s.leftHanded;
    j["showStats"] = s.showStats;
    j["threads"] = std::clamp(s.threads, 0, static_cast<int>(WorkerPool::kMostThreads));
    return j.dump(2) + "\n";
}

std::optional<std::string> SaveSettings(const std::filesystem::path& file, const WindowSettings& settings)
{
    std::error_code ec;
    // A bare file name has no folder to make.
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            return "settings: cannot make " + file.parent_path().string() + ": " + ec.message();
        }
    }
    // The temporary lies in the same folder as the target, so the rename stays within one file
    // system.
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        // The enclosing block closes this stream before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) {
            return "settings: cannot write " + temporary.string();
        }
        out << SettingsToText(settings);
        // Writes are buffered; flushing here brings a full disk to light while the old file is
        // still in place.
        if (!out.flush()) {
            return "settings: cannot write " + temporary.string();
        }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        return "settings: cannot replace " + file.string() + ": " + ec.message();
    }
    return std::nullopt;
}

} // namespace engine::render
