#include "app/Modes.h"

#include "Scripts/ContentRules.h"

#include "platform/content/Content.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    app::AppOptions options;
    std::string checkDir;
    bool check = false;
    uint64_t seed = 1;

    CLI::App cli{"Brackenvale: an arena shooter seen from above"};
    cli.add_option("--assets", options.game.assetsDir, "the assets folder (scenes/, templates/)");
    cli.add_option("--data-dir", options.game.dataDir, "where the save file and the log live");
    cli.add_flag("--fresh", options.game.fresh, "start from an empty store kept in memory only");
    cli.add_option("--seed", seed, "seed of the random stream");
    cli.add_flag("--verbose", options.game.verbose, "show every log line on standard error");
    auto* checkOption = cli.add_option("--check-content", checkDir, "validate every content file and exit (2 on problems)")
                            ->expected(0, 1);
    cli.add_flag("--headless", options.headless, "run without a window at a fixed 1/60 s frame time");
    cli.add_option("--script", options.script, "headless: run an automation script");
    cli.add_flag("--bot", options.bot, "headless: let the built-in player play");
    cli.add_option("--battles", options.battles, "bot: how many battles");
    cli.add_option("--difficulty", options.difficulty, "bot: easy, middle or hard");
    cli.add_option("--level", options.level, "bot: level 1, 2 or 3");
    cli.add_option("--battle-seconds", options.battleSeconds, "bot: give a battle up after this much game time");
    cli.add_flag("--bot-watch-adverts", options.botWatchAdverts, "bot: press advert and purchase buttons too (declined by default)");
    cli.add_option("--frames", options.frames, "how many frames to run (headless) or to render (screenshot)");
    cli.add_option("--screenshot", options.screenshot, "render --frames frames and write a PNG");
    cli.add_option("--width", options.width, "window width");
    cli.add_option("--height", options.height, "window height");
    cli.add_option("--scene", options.game.scene, "the scene: a name under assets/scenes/ or a .json file");
    cli.add_option("--fps-test", options.fpsTest, "window: add N walking enemies, render --frames frames, print frame statistics");
    CLI11_PARSE(cli, argc, argv);
    options.game.seed = seed;
    check = checkOption->count() > 0;

    if (check) {
        engine::Registry registry;
        app::RegisterAllTypes(registry);
        std::filesystem::path dir = checkDir.empty() ? options.game.assetsDir : std::filesystem::path(checkDir);
        int problems = engine::CheckContent(registry, dir, std::cout, game::ContentRules());
        if (problems > 0) {
            std::cout << problems << " content problem" << (problems == 1 ? "" : "s") << "\n";
            return 2;
        }
        std::cout << "content is sound\n";
        return 0;
    }
    // A script with a screenshot or the frame-rate test drives the window's
    // scene before it draws.
    const bool windowScript = !options.screenshot.empty() || options.fpsTest > 0;
    if (options.headless || options.bot || (!options.script.empty() && !windowScript)) {
        return app::RunHeadless(options);
    }
    return app::RunWindow(options);
}
