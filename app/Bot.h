#pragma once

#include "app/GameInstance.h"

#include <iosfwd>
#include <string>

namespace app {

struct BotOptions {
    int battles = 1;
    std::string difficulty = "easy";
    int level = 1;
    /// Seconds of game time after which the bot gives a battle up and goes
    /// back to the menu (0: play every battle to its end).
    float battleSeconds = 0.0f;
};

/// A built-in player for the headless runner. From the menu it picks the
/// difficulty and the level; in a battle it steers away from the nearest
/// enemies and towards gems, picks an upgrade at each level-up, fires the
/// strikes when they are ready, dismisses tutorials, and returns to the menu
/// after the end. At level-ups it goes round the panel's items, so that its
/// battles try them all. Prints one JSON summary of all battles to `out`,
/// with the items picked in each and the offered items it never picked.
/// Returns 0, or 1 when a battle could not be started or never ended.
int RunBot(GameInstance& game, const BotOptions& options, std::ostream& out);

} // namespace app
