#include "app/Modes.h"

#include "app/Bot.h"
#include "platform/automation/Script.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace app {

namespace {
constexpr float kFrameTime = 1.0f / 60.0f;
}

int RunHeadless(const AppOptions& options)
{
    std::optional<engine::Script> script;
    if (!options.script.empty()) {
        std::ifstream in(options.script);
        if (!in) {
            std::cerr << options.script << ": cannot be read\n";
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::vector<engine::ScriptProblem> problems;
        script = engine::Script::Parse(text.str(), problems);
        if (!script) {
            for (const auto& p : problems) {
                std::cerr << options.script << ": " << p.ToString() << "\n";
            }
            return 1;
        }
    }

    std::string error;
    auto game = GameInstance::Create(options.game, error);
    if (game == nullptr) {
        std::cerr << error << (error.empty() || error.back() == '\n' ? "" : "\n");
        return 2;
    }
    if (script) {
        // With --bot the script prepares the game (store keys, fields) and the bot plays on.
        engine::ScriptRunner runner(game->GetScene(), &game->Content(), [&] { game->Frame(kFrameTime); });
        runner.SetRelaunch([&game](std::string& relaunchError) -> std::optional<engine::ScriptTarget> {
            game = GameInstance::Relaunch(std::move(game), relaunchError);
            if (game == nullptr) {
                return std::nullopt;
            }
            return engine::ScriptTarget{&game->GetScene(), &game->Content()};
        });
        bool ok = runner.Run(*script, std::cout);
        if (!ok) {
            std::cerr << options.script << ": " << runner.Failures().size() << " failing line"
                      << (runner.Failures().size() == 1 ? "" : "s") << "\n";
            return 1;
        }
        if (!options.bot) {
            return 0;
        }
    }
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
        return RunBot(*game, bot, std::cout);
    }
    int frames = options.frames > 0 ? options.frames : 600;
    for (int i = 0; i < frames; ++i) {
        game->Frame(kFrameTime);
    }
    std::cout << "{\"frames\": " << frames << ", \"objects\": " << game->GetScene().ObjectCount() << "}\n";
    return 0;
}

} // namespace app
