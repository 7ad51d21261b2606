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
    /// Whether the bot may start rewarded adverts and store purchases. When
    /// false it declines them: it never presses an advert or purchase button
    /// and closes any advert or store confirmation that comes up, so that its
    /// battles play out the same with or without those buttons.
    bool watchAdverts = false;
};

/// A built-in player for the headless runner. From the menu it picks the
/// difficulty and the level; in a battle it steers away from the nearest
/// enemies and towards gems, picks an upgrade at each level-up, fires the
/// strikes (in every other battle, the first included, it saves the charge for
/// the ultimate strike and drops it when ready), closes tutorials
/// (a touch for the screens without a button), and returns to the menu
/// after the end; adverts and purchases only as BotOptions::watchAdverts
/// says. At level-ups it goes round the panel's items, so that its battles
/// try them all. Prints one JSON summary of all battles to `out`, with the
/// items picked in each and the offered items it never picked.
/// Returns 0, or 1 when a battle could not be started or never ended.
int RunBot(GameInstance& game, const BotOptions& options, std::ostream& out);

} // namespace app
