#pragma once

#include "app/GameInstance.h"
#include "app/bot/BotPolicy.h"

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
    /// How well it plays (see bot::Skill).
    bot::Skill skill;
    /// Go round the panel's items at level-ups instead of picking by the
    /// upgrade strategy, so that a run tries every item.
    bool roundUpgrades = false;
    /// When set, one JSON line per battle is appended to this file: the
    /// summary's fields plus how the battle went over time (for the balance report).
    std::string battleLog;
    /// Seeds the bot's own draws (weak play's random picks), with the game's seed.
    uint64_t seed = 1;
};

/// A built-in player for the headless runner. From the menu it picks the
/// difficulty and the level; in a battle it weighs the headings round the
/// player (crowds, grenades on the ground, the boss, walls, gems and crates,
/// see bot::ChooseHeading), picks an upgrade at each level-up by a strategy
/// (bot::ChooseUpgrade), fires the
/// strikes (in every other battle, the first included, it saves the charge for
/// the ultimate strike and drops it when ready), closes tutorials
/// (a touch for the screens without a button), and returns to the menu
/// after the end; adverts and purchases only as BotOptions::watchAdverts
/// says. With BotOptions::roundUpgrades it goes round the panel's items
/// instead, so that its battles try them all. Prints one JSON summary of all battles to `out`, with the
/// items picked in each and the offered items it never picked.
/// Returns 0, or 1 when a battle could not be started or never ended.
int RunBot(GameInstance& game, const BotOptions& options, std::ostream& out);

} // namespace app
