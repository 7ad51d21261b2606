#pragma once

#include <glm/vec2.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::bot {

/// How well the bot plays, from 0 (a beginner) to 1 (a careful player).
/// "weak", "normal" and "strong" name three points of the range.
struct Skill {
    float level = 0.7f;
    /// How far the player's form strays from `level` between battles (the
    /// standard deviation of the battle's level; 0: the same every battle).
    float spread = 0.0f;

    /// Frames between two looks at the field (a weak bot reacts late).
    int ReactionFrames() const;
    /// How far, in units, the bot keeps track of the enemies around it.
    float Awareness() const;
    /// Whether it sees the grenades lying on the ground before they blow up.
    bool SeesGrenades() const;
    /// Now and then a player looks away: the share of looks at the field
    /// after which it holds the stick as it is for LapseFrames() (0: never).
    float LapseChance() const;
    int LapseFrames() const;
    /// A careful player has learned where a boss's grenades come down and
    /// fights it from its feet, inside the throw.
    bool KnowsBossThrow() const;
    /// How much the player judges each enemy by its own speed (0: every enemy
    /// as if it ran at a common pace; 1: by its own), so that a fast one is
    /// taken as closer than a slow one at the same distance.
    float SpeedReading() const;
    /// A careful player keeps the ultimate strike for a tight spot instead of
    /// dropping it as soon as it is ready (see DropUltimateNow).
    bool SavesUltimate() const;
    /// The share of level-ups at which the player takes the item it likes
    /// second best instead of the best one.
    float SecondChoiceChance() const;
};

/// A player's form in one battle: `skill`'s level moved by `spread` times
/// the deviate at the quantile `quantile` (0..1) of a bell-shaped spread of
/// unit deviation (a logistic one, cut at three deviations), kept within
/// 0..1, with no spread of its own.
Skill FormForBattle(const Skill& skill, double quantile);

/// The quantile of a battle's form: battles of consecutive seeds (and the
/// consecutive battles of one run) sample the whole range evenly.
double FormQuantile(uint64_t seed, size_t battle);

/// Reads a skill: "weak", "normal", "strong" (a player whose form varies
/// between battles), or a number from 0 to 1 (the same level every battle).
/// Returns nothing and fills `error` with what is allowed otherwise.
std::optional<Skill> ParseSkill(std::string_view text, std::string& error);

/// The stick directions the bot weighs, evenly round the circle.
inline constexpr int kHeadings = 16;
/// How far ahead, in units, the bot looks for walls along each heading.
inline constexpr float kLookAhead = 4.0f;

/// What the bot sees around the player in one frame, on the ground plane
/// (world x and z), everything in world units.
struct Situation {
    glm::vec2 player{0.0f};
    /// Living ordinary enemies, and how fast each runs (the same order; may
    /// be empty when the speeds are not known).
    std::vector<glm::vec2> enemies;
    std::vector<glm::vec2> enemyVelocities;
    std::vector<glm::vec2> bosses;
    /// Grenades lying on the ground, about to blow up.
    std::vector<glm::vec2> grenades;
    std::vector<glm::vec2> gems;
    std::vector<glm::vec2> crates;
    /// Free distance along each heading (heading i points at angle
    /// i × 360° / kHeadings from world +x towards +z), at most kLookAhead.
    std::array<float, kHeadings> clearance{};
    /// The half width of the playable square round the arena's middle.
    float arenaHalf = 25.0f;
    /// The stick the bot held last (for a steady hand), or zero.
    glm::vec2 previous{0.0f};
};

/// Unit vector of heading `i`.
glm::vec2 Heading(int i);

/// The stick the bot holds: a unit vector, or zero to stand still.
glm::vec2 ChooseHeading(const Situation& situation, const Skill& skill);

/// One item on the upgrade panel as the bot sees it.
struct UpgradeOffer {
    std::string name;
    /// The item can still be picked (fewer than five picks so far).
    bool available = true;
};

/// What the bot knows when it picks an upgrade.
struct UpgradeContext {
    /// Picks of each item so far in this battle.
    std::map<std::string, int> picks;
    /// The health bar, 0..1.
    float health = 1.0f;
    /// A number the bot drew for this level-up (weak play picks at random).
    uint32_t draw = 0;
};

/// The index in `offers` of the item the bot picks, or -1 when none is available.
int ChooseUpgrade(const std::vector<UpgradeOffer>& offers, const UpgradeContext& context, const Skill& skill);

/// A player who saves the ultimate strike drops it once the health bar is
/// below this, or this many enemies are close.
inline constexpr float kUltimateHealth = 0.45f;
inline constexpr int kUltimateCrowd = 9;

/// Whether the bot drops a ready ultimate strike now, with `health` (0..1)
/// on the bar and `crowdNear` enemies close to the player.
bool DropUltimateNow(const Skill& skill, float health, int crowdNear);

/// The bot drops a super strike on a crowd only: at least this many enemies
/// close to the player (a stronger bot waits for a bigger crowd).
int SuperStrikeCrowd(const Skill& skill);

/// Enemies within `radius` of the player.
int EnemiesNear(const Situation& situation, float radius);

} // namespace app::bot
