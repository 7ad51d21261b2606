#include "app/Modes.h"

#include "app/Bot.h"
#include "app/Replay.h"
#include "platform/automation/Script.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace app {

namespace {
constexpr float kFrameTime = 1.0f / 60.0f;

/// The script file's text and the script in it; prints its problems.
std::optional<engine::Script> ReadScript(const std::string& file, std::string& text)
{
    std::ifstream in(file);
    if (!in) {
        std::cerr << file << ": cannot be read\n";
        return std::nullopt;
    }
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    std::vector<engine::ScriptProblem> problems;
    std::optional<engine::Script> script = engine::Script::Parse(text, problems);
    for (const auto& p : problems) {
        std::cerr << file << ": " << p.ToString() << "\n";
    }
    return script;
}

bool Relaunches(const engine::Script& script)
{
    for (const engine::ScriptCommand& command : script.Commands()) {
        if (command.verb == "relaunch") {
            return true;
        }
    }
    return false;
}

/// Runs the script on the game (a relaunch replaces it); while recording, the
/// commands that change the game between frames are noted as they stand in
/// the file, and the input they feed is not (the line feeds it again in a replay).
bool RunScriptOn(std::unique_ptr<GameInstance>& game, const engine::Script& script, std::string_view text,
                 const std::string& file)
{
    engine::ScriptRunner runner(game->GetScene(), &game->Content(), [&] { game->Frame(kFrameTime); });
    runner.SetRelaunch([&game](std::string& relaunchError) -> std::optional<engine::ScriptTarget> {
        game = GameInstance::Relaunch(std::move(game), relaunchError);
        if (game == nullptr) {
            return std::nullopt;
        }
        return engine::ScriptTarget{&game->GetScene(), &game->Content()};
    });
    NoteScriptCommands(runner, *game, text);
    if (!runner.Run(script, std::cout)) {
        std::cerr << file << ": " << runner.Failures().size() << " failing line"
                  << (runner.Failures().size() == 1 ? "" : "s") << "\n";
        return false;
    }
    return true;
}

/// The bot, or plain frames, after the script (if any).
int Play(GameInstance& game, const AppOptions& options)
{
    if (options.bot) {
        BotOptions bot;
        bot.battles = options.battles;
        bot.difficulty = options.difficulty;
        bot.level = options.level;
        bot.battleSeconds = options.battleSeconds;
        bot.watchAdverts = options.botWatchAdverts;
        std::string skillError;
        bot.skill = bot::ParseSkill(options.botSkill, skillError).value_or(bot::Skill{});
        bot.roundUpgrades = options.botUpgrades == "round";
        bot.battleLog = options.battleLog;
        bot.seed = options.game.seed;
        return RunBot(game, bot, std::cout);
    }
    int frames = options.frames > 0 ? options.frames : 600;
    for (int i = 0; i < frames; ++i) {
        game.Frame(kFrameTime);
    }
    std::cout << "{\"frames\": " << frames << ", \"objects\": " << game.GetScene().ObjectCount() << "}\n";
    return 0;
}

} // namespace

int RunHeadless(const AppOptions& options)
{
    if (!options.replay.empty()) {
        return RunReplayHeadless(options.replay, options.game, options.force, std::cout, std::cerr);
    }
    std::optional<engine::Script> script;
    std::string scriptText;
    if (!options.script.empty()) {
        script = ReadScript(options.script, scriptText);
        if (!script) {
            return scriptText.empty() ? 2 : 1;
        }
    }
    if (!options.record.empty() && script && Relaunches(*script)) {
        std::cerr << "brackenvale: --record: " << options.script
                  << " relaunches the game, which a record cannot follow; record the parts either side of it\n";
        return 2;
    }
    GameOptions gameOptions = options.game;
    if (!options.record.empty()) {
        // Days must not turn while a record is made: the calendar stands still.
        gameOptions.fixedClock = engine::SystemClock().Now();
    }
    std::string error;
    auto game = GameInstance::Create(gameOptions, error);
    if (game == nullptr) {
        std::cerr << error << (error.empty() || error.back() == '\n' ? "" : "\n");
        return 2;
    }
    if (!options.record.empty()) {
        StartRecording(*game);
    }
    int code = 0;
    // With --bot the script prepares the game (store keys, fields) and the bot plays on.
    if (script && !RunScriptOn(game, *script, scriptText, options.script)) {
        code = 1;
    } else if (game == nullptr) {
        return 2; // a relaunch that failed (its problem was printed)
    } else if (!script || options.bot) {
        code = Play(*game, options);
    }
    if (game == nullptr) {
        return code;
    }
    // The bot's summary on standard output stays one JSON document.
    const int recorded = FinishRecording(*game, options.record, std::cerr, std::cerr);
    return code != 0 ? code : recorded;
}

} // namespace app
