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

CLI::Validator ReadableFile(std::string kind = "script")
{
    return CLI::Validator(
        [kind](std::string& text) -> std::string {
            std::error_code ec;
            const fs::file_status status = fs::status(text, ec);
            if (!fs::exists(status)) {
                return fmt::format("expected a readable {1} file, but \"{0}\" does not exist", text, kind);
            }
            if (!fs::is_regular_file(status)) {
                return fmt::format("expected a readable {1} file, but \"{0}\" is not a file", text, kind);
            }
            std::FILE* file = std::fopen(text.c_str(), "rb");
            if (file == nullptr) {
                return fmt::format("expected a readable {1} file, but \"{0}\" cannot be read", text, kind);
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

/// What the command line sets besides AppOptions.
struct CommandLine {
    app::AppOptions options;
    std::string checkDir;
    uint64_t seed = 1;
    CLI::Option* checkOption = nullptr;
    CLI::Option* threadsOption = nullptr;
    HistoryRequest history;
};

/// The options that shape the game itself, one a line.
void AddGameOptions(CLI::App& cli, CommandLine& c)
{
    app::AppOptions& o = c.options;
    cli.add_option("--assets", o.game.assetsDir, "the assets folder (scenes/, templates/)");
    cli.add_option("--data-dir", o.game.dataDir,
                   "where the save file and the log live (default: $XDG_DATA_HOME/brackenvale, else "
                   "~/.local/share/brackenvale)");
    cli.add_flag("--fresh", o.game.fresh,
                 "start from an empty store kept in memory only (the save file is neither read nor written)");
    cli.add_option("--seed", c.seed, "seed of the random stream")->check(Seed());
    cli.add_flag("--verbose", o.game.verbose, "show every log line on standard error, and write debug lines");
    cli.add_option("--scene", o.game.scene, "the scene: a name under assets/scenes/ or a .json file")
        ->check(NotEmpty("a scene name"));
    c.threadsOption = cli.add_option("--threads", o.game.threads,
                                     "threads of the physics step (1: one; 0: the machine's count; default: the "
                                     "settings file's \"threads\" in the window, else 0); results are the same for "
                                     "any count")
                          ->check(WholeNumber(0, 64));
}

/// How the game runs: headless, a script, the bot, records and replays.
void AddRunOptions(CLI::App& cli, CommandLine& c)
{
    app::AppOptions& o = c.options;
    c.checkOption =
        cli.add_option("--check-content", c.checkDir,
                       "validate every content file under the folder (default: --assets) and exit (2 on problems)")
            ->expected(0, 1);
    cli.add_flag("--headless", o.headless, "run without a window at a fixed 1/60 s frame time");
    cli.add_option("--script", o.script,
                   "an automation script: alone or with --headless it is run headless and the game exits; with "
                   "--bot it prepares the game before the bot plays; with --screenshot or --fps-test it runs in the "
                   "window before the frames are drawn")
        ->check(ReadableFile());
    cli.add_option("--record", o.record,
                   "write a record of play to this file: the seed, the starting store and every frame's input, "
                   "with checks of the state once a second (window and headless)")
        ->check(NotEmpty("a file name for the record"));
    cli.add_option("--replay", o.replay,
                   "play a record back headless and check it; exits 1 at the first second that differs")
        ->check(ReadableFile("record"));
    cli.add_flag("--watch", o.watch, "replay: show the replay in the window, at the pace it was played");
    cli.add_flag("--force", o.force, "replay: play a record of another build or other content (with a warning)");
}

/// The bot's and the window's options.
void AddBotAndWindowOptions(CLI::App& cli, CommandLine& c)
{
    app::AppOptions& o = c.options;
    cli.add_flag("--bot", o.bot, "headless: let the built-in player play (prints a JSON summary)");
    cli.add_option("--battles", o.battles, "bot: how many battles")->check(WholeNumber(1, 100000));
    cli.add_option("--difficulty", o.difficulty, "bot: easy, middle or hard (falls back to easy without energy)")
        ->check(OneOf({"easy", "middle", "hard"}, "easy, middle or hard"));
    cli.add_option("--level", o.level, "bot: level 1, 2 or 3")->check(OneOf({"1", "2", "3"}, "1, 2 or 3"));
    cli.add_option("--battle-seconds", o.battleSeconds,
                   "bot: give a battle up after this much game time (0: play it out)")
        ->check(Seconds(0.0, 86400.0));
    cli.add_flag("--bot-watch-adverts", o.botWatchAdverts,
                 "bot: press advert and purchase buttons too (declined by default)");
    AddBotPlayOptions(cli, o);
    cli.add_option("--frames", o.frames,
                   "how many frames to run (headless: 600), to render (screenshot: 1) or to time (fps-test: 300)")
        ->check(WholeNumber(1, 10000000));
    cli.add_option("--screenshot", o.screenshot, "render --frames frames and write a PNG to this file")
        ->check(NotEmpty("a file name for the picture"));
    cli.add_option("--width", o.width, "window width in pixels (default: the last size, or 540)")
        ->check(WholeNumber(200, 16384));
    cli.add_option("--height", o.height, "window height in pixels (default: the last size, or 960)")
        ->check(WholeNumber(200, 16384));
    cli.add_option("--fps-test", o.fpsTest,
                   "window: add N walking enemies, render --frames frames, print frame statistics")
        ->check(WholeNumber(1, 100000));
}

/// --check-content: validates the content folder and gives the exit code.
int CheckContentFolder(const CommandLine& c)
{
    const fs::path dir = c.checkDir.empty() ? c.options.game.assetsDir : fs::path(c.checkDir);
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

/// Options that do not go together; a message, or nothing.
std::optional<std::string> Conflicts(const app::AppOptions& o)
{
    if (!o.replay.empty() && (!o.record.empty() || o.bot || !o.script.empty())) {
        return std::string("--replay plays a record as it stands: it takes no --record, --bot or --script");
    }
    if (o.watch && o.replay.empty()) {
        return std::string("--watch shows a replay: give the record with --replay");
    }
    if (!o.record.empty() && (!o.screenshot.empty() || o.fpsTest > 0)) {
        return std::string("--record records play: it takes no --screenshot or --fps-test");
    }
    return std::nullopt;
}

/// Runs what the command line asked for.
int Dispatch(const CommandLine& c)
{
    const app::AppOptions& options = c.options;
    if (const std::optional<int> code = RunHistoryRequest(c.history, options)) {
        return *code;
    }
    if (c.checkOption->count() > 0) {
        return CheckContentFolder(c);
    }
    if (std::optional<std::string> conflict = Conflicts(options)) {
        return UsageError(*conflict);
    }
    std::error_code ec;
    if (!fs::is_directory(options.game.assetsDir, ec)) {
        return UsageError(fmt::format("--assets: no assets folder at {0}; run from the game's folder or point "
                                      "--assets at its assets folder (with scenes/ and templates/)",
                                      fs::absolute(options.game.assetsDir, ec).string()));
    }
    // A script with a screenshot or the frame-rate test drives the window's
    // scene before it draws.
    const bool windowScript = !options.screenshot.empty() || options.fpsTest > 0;
    const bool headlessReplay = !options.replay.empty() && !options.watch;
    if (options.headless || options.bot || headlessReplay || (!options.script.empty() && !windowScript)) {
        return app::RunHeadless(options);
    }
    return app::RunWindow(options);
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine c;
    CLI::App cli{"Brackenvale: an arena shooter seen from above. Without options it opens the game's window; "
                 "the first launch goes straight into a tutorial battle."};
    cli.option_defaults()->always_capture_default();
    AddGameOptions(cli, c);
    AddRunOptions(cli, c);
    AddBotAndWindowOptions(cli, c);
    AddHistoryOptions(cli, c.history);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        return UsageError(std::string(e.what()) + "; see --help");
    }
    c.options.game.seed = c.seed;
    c.options.threadsGiven = c.threadsOption->count() > 0;
    return Dispatch(c);
}
