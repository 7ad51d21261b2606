#include "app/History.h"
#include "app/Modes.h"
#include "app/bot/BotPolicy.h"

#include "Scripts/ContentRules.h"

#include "platform/content/Content.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Checks of option values. Each gives "" for a good value, or a sentence
// naming the allowed values; the option library puts the option's name in
// front of it.

CLI::Validator WholeNumber(long long lowest, long long highest)
{
    const std::string allowed = fmt::format("a whole number from {0} to {1}", lowest, highest);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            long long value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
                return fmt::format("expected {0}, got \"{1}\"", allowed, text);
            }
            return {};
        },
        allowed);
}

CLI::Validator Seed()
{
    const std::string allowed = fmt::format("a whole number from 0 to {0}", UINT64_MAX);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            uint64_t value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() ||
                end != text.data() + text.size()) {
                return fmt::format("expected {0}, got \"{1}\"", allowed, text);
            }
            return {};
        },
        allowed);
}

CLI::Validator Seconds(double lowest, double highest)
{
    const std::string allowed = fmt::format("a number of seconds from {0} to {1}", lowest, highest);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double value = 0.0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < lowest ||
                value > highest) {
                return fmt::format("expected {0}, got \"{1}\"", allowed, text);
            }
            return {};
        },
        allowed);
}

CLI::Validator OneOf(std::vector<std::string> names, std::string allowed)
{
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            for (const std::string& name : names) {
                if (text == name) {
                    return {};
                }
            }
            return fmt::format("expected {0}, got \"{1}\"", allowed, text);
        },
        allowed);
}

CLI::Validator ReadableFile()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::error_code ec;
            const fs::file_status status = fs::status(text, ec);
            if (!fs::exists(status)) {
                return fmt::format("expected a readable script file, but \"{0}\" does not exist", text);
            }
            if (!fs::is_regular_file(status)) {
                return fmt::format("expected a readable script file, but \"{0}\" is not a file", text);
            }
            std::FILE* file = std::fopen(text.c_str(), "rb");
            if (file == nullptr) {
                return fmt::format("expected a readable script file, but \"{0}\" cannot be read", text);
            }
            std::fclose(file);
            return {};
        },
        "FILE");
}

CLI::Validator NotEmpty(std::string what)
{
    return CLI::Validator(
        [=](std::string& text) -> std::string { return text.empty() ? fmt::format("expected {0}", what) : ""; }, what);
}

// One line: the option library's messages may span several.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// The content files under `dir`, to tell an empty or wrong folder from sound content.
bool HasContentFiles(const fs::path& dir)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".json") {
            return true;
        }
    }
    return false;
}

// The options that say how the bot plays and what it writes down.
void AddBotPlayOptions(CLI::App& cli, app::AppOptions& options)
{
    cli.add_option("--bot-skill", options.botSkill,
                   "bot: how well it plays: weak, normal, strong or a number from 0 to 1")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                std::string error;
                return app::bot::ParseSkill(text, error) ? std::string() : error;
            },
            "weak, normal, strong or 0 to 1"));
    cli.add_option("--bot-upgrades", options.botUpgrades,
                   "bot: how it picks upgrades: strategy (the best for the battle) or round (every item in turn)")
        ->check(OneOf({"strategy", "round"}, "strategy or round"));
    cli.add_option("--battle-log", options.battleLog,
                   "bot: append one JSON line per battle to this file (the summary and how the battle went)")
        ->check(NotEmpty("a file name for the log"));
}

int UsageError(const std::string& message)
{
    std::cerr << "brackenvale: " << OneLine(message) << "\n";
    return 2;
}

// --history [--format table|csv|json]: the battles kept in the save.
struct HistoryRequest {
    bool wanted = false;
    CLI::Option* flag = nullptr;
    CLI::Option* formatOption = nullptr;
    std::string format = "table";
};

// `request` must outlive the parse: the option library writes into it.
void AddHistoryOptions(CLI::App& cli, HistoryRequest& request)
{
    request.flag = cli.add_flag("--history", request.wanted,
                                "print the battles kept in the save (the last 1000), oldest first, and exit");
    request.formatOption = cli.add_option("--format", request.format, "--history: table, csv or json")
                               ->check(OneOf({"table", "csv", "json"}, "table, csv or json"))
                               ->needs(request.flag);
}

// The exit code when --history was asked for; nothing otherwise.
std::optional<int> RunHistoryRequest(const HistoryRequest& request, const app::AppOptions& options)
{
    if (!request.wanted) {
        return std::nullopt;
    }
    if (options.game.fresh) {
        return UsageError("--history reads the save file, which --fresh leaves alone; drop one of them");
    }
    return app::PrintHistory(options.game.dataDir, request.format, std::cout, std::cerr);
}

} // namespace

int main(int argc, char** argv)
{
    app::AppOptions options;
    std::string checkDir;
    uint64_t seed = 1;

    CLI::App cli{"Brackenvale: an arena shooter seen from above. Without options it opens the game's window; "
                 "the first launch goes straight into a tutorial battle."};
    cli.option_defaults()->always_capture_default();
    cli.add_option("--assets", options.game.assetsDir, "the assets folder (scenes/, templates/)");
    cli.add_option("--data-dir", options.game.dataDir,
                   "where the save file and the log live (default: $XDG_DATA_HOME/brackenvale, else "
                   "~/.local/share/brackenvale)");
    cli.add_flag("--fresh", options.game.fresh,
                 "start from an empty store kept in memory only (the save file is neither read nor written)");
    cli.add_option("--seed", seed, "seed of the random stream")->check(Seed());
    cli.add_flag("--verbose", options.game.verbose, "show every log line on standard error, and write debug lines");
    auto* checkOption =
        cli.add_option("--check-content", checkDir,
                       "validate every content file under the folder (default: --assets) and exit (2 on problems)")
            ->expected(0, 1);
    cli.add_flag("--headless", options.headless, "run without a window at a fixed 1/60 s frame time");
    cli.add_option("--script", options.script,
                   "an automation script: alone or with --headless it is run headless and the game exits; with "
                   "--bot it prepares the game before the bot plays; with --screenshot or --fps-test it runs in the "
                   "window before the frames are drawn")
        ->check(ReadableFile());
    cli.add_flag("--bot", options.bot, "headless: let the built-in player play (prints a JSON summary)");
    cli.add_option("--battles", options.battles, "bot: how many battles")->check(WholeNumber(1, 100000));
    cli.add_option("--difficulty", options.difficulty, "bot: easy, middle or hard (falls back to easy without energy)")
        ->check(OneOf({"easy", "middle", "hard"}, "easy, middle or hard"));
    cli.add_option("--level", options.level, "bot: level 1, 2 or 3")->check(OneOf({"1", "2", "3"}, "1, 2 or 3"));
    cli.add_option("--battle-seconds", options.battleSeconds,
                   "bot: give a battle up after this much game time (0: play it out)")
        ->check(Seconds(0.0, 86400.0));
    cli.add_flag("--bot-watch-adverts", options.botWatchAdverts,
                 "bot: press advert and purchase buttons too (declined by default)");
    AddBotPlayOptions(cli, options);
    cli.add_option("--frames", options.frames,
                   "how many frames to run (headless: 600), to render (screenshot: 1) or to time (fps-test: 300)")
        ->check(WholeNumber(1, 10000000));
    cli.add_option("--screenshot", options.screenshot, "render --frames frames and write a PNG to this file")
        ->check(NotEmpty("a file name for the picture"));
    cli.add_option("--width", options.width, "window width in pixels (default: the last size, or 540)")
        ->check(WholeNumber(200, 16384));
    cli.add_option("--height", options.height, "window height in pixels (default: the last size, or 960)")
        ->check(WholeNumber(200, 16384));
    cli.add_option("--scene", options.game.scene, "the scene: a name under assets/scenes/ or a .json file")
        ->check(NotEmpty("a scene name"));
    cli.add_option("--fps-test", options.fpsTest,
                   "window: add N walking enemies, render --frames frames, print frame statistics")
        ->check(WholeNumber(1, 100000));
    HistoryRequest history;
    AddHistoryOptions(cli, history);
    CLI::Option* threads = cli.add_option("--threads", options.game.threads,
                                          "threads of the physics step (1: one; 0: the machine's count; default: the "
                                          "settings file's \"threads\" in the window, else 0); results are the same for any count")
                               ->check(WholeNumber(0, 64));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        return UsageError(std::string(e.what()) + "; see --help");
    }
    options.game.seed = seed;
    if (const std::optional<int> code = RunHistoryRequest(history, options)) {
        return *code;
    }
    options.threadsGiven = threads->count() > 0;

    if (checkOption->count() > 0) {
        const fs::path dir = checkDir.empty() ? options.game.assetsDir : fs::path(checkDir);
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            return UsageError(fmt::format("--check-content: no folder at {0}; expected a content folder "
                                          "(scenes/, templates/)",
                                          fs::absolute(dir, ec).string()));
        }
        if (!HasContentFiles(dir)) {
            return UsageError(fmt::format("--check-content: no content files (*.json) under {0}; expected a content "
                                          "folder (scenes/, templates/)",
                                          fs::absolute(dir, ec).string()));
        }
        engine::Registry registry;
        app::RegisterAllTypes(registry);
        int problems = engine::CheckContent(registry, dir, std::cout, game::ContentRules());
        if (problems > 0) {
            std::cout << problems << " content problem" << (problems == 1 ? "" : "s") << "\n";
            return 2;
        }
        std::cout << "content is sound\n";
        return 0;
    }
    {
        std::error_code ec;
        if (!fs::is_directory(options.game.assetsDir, ec)) {
            return UsageError(fmt::format("--assets: no assets folder at {0}; run from the game's folder or point "
                                          "--assets at its assets folder (with scenes/ and templates/)",
                                          fs::absolute(options.game.assetsDir, ec).string()));
        }
    }
    // A script with a screenshot or the frame-rate test drives the window's
    // scene before it draws.
    const bool windowScript = !options.screenshot.empty() || options.fpsTest > 0;
    if (options.headless || options.bot || (!options.script.empty() && !windowScript)) {
        return app::RunHeadless(options);
    }
    return app::RunWindow(options);
}
