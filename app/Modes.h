#pragma once

#include "app/GameInstance.h"

#include <string>

namespace app {

/// Everything the command line can ask for.
struct AppOptions {
    GameOptions game;
    bool headless = false;
    std::string script;
    bool bot = false;
    int battles = 1;
    std::string difficulty = "easy";
    int level = 1;
    /// Bot: give a battle up after this many seconds of game time (0: play it out).
    float battleSeconds = 0.0f;
    /// Bot: let it start adverts and purchases (declined by default).
    bool botWatchAdverts = false;
    /// Bot: weak, normal, strong or 0..1 (checked by the command line).
    std::string botSkill = "normal";
    /// Bot: "strategy" or "round".
    std::string botUpgrades = "strategy";
    /// Bot: a file that gets one JSON line per battle ("": none).
    std::string battleLog;
    int frames = 0;
    std::string screenshot;
    int width = 0;
    int height = 0;
    /// Window: add this many walking enemies and print frame statistics.
    int fpsTest = 0;
    /// Write a record of play to this file (window and headless).
    std::string record;
    /// Play this record back and check it (headless, or in the window with --watch).
    std::string replay;
    /// Replay a record of another build or other content, with a warning.
    bool force = false;
    /// Show a replay in the window.
    bool watch = false;
    /// --threads was given (options.game.threads); else the window takes the
    /// settings file's count.
    bool threadsGiven = false;
};

/// The window: returns the process exit code. Falls back to a message and
/// exit code 2 when the build has no window or no display can be opened.
int RunWindow(const AppOptions& options);

/// The headless runner (fixed 1/60 s frames): a script, the bot, or plain frames.
int RunHeadless(const AppOptions& options);

} // namespace app
