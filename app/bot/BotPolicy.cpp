#include "app/bot/BotPolicy.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace app::bot {

namespace {

/// The player's running speed in the content, units per second.
constexpr float kPlayerSpeed = 7.0f;
/// A grenade's blast reaches this far (plus a margin for the player's body).
constexpr float kGrenadeReach = 3.8f;
/// Enemies strike within this distance.
constexpr float kStrikeReach = 4.5f;
/// How far an enemy runs towards the player in half a second.
constexpr float kEnemyCloses = 1.5f;
/// How far ahead, in seconds, the bot sees where the enemies will be.
constexpr float kLead = 0.5f;
/// A boss stops 10 units short of the player and throws from there: a
/// player who stands between these two distances has it in the gun's reach
/// (the gun looks 11.89 units round) without standing on its feet.
constexpr float kBossNear = 7.0f;
constexpr float kBossFar = 11.0f;
/// A boss's grenades fly some 6 to 10 units before they land: a player who
/// has learned that stands at its feet, where none comes down.
constexpr float kBossFeetNear = 3.0f;
constexpr float kBossFeetFar = 5.0f;
/// From this level on a player knows the boss's throw and when the ultimate
/// strike is worth most.
constexpr float kCarefulLevel = 0.9f;
/// Above this level a player starts to judge the enemies by their speeds.
constexpr float kReadsSpeedsFrom = 0.8f;
/// How much a named player's level strays between battles.
constexpr float kFormSpread = 0.22f;

struct Weights {
    float crowd;
    float grenade;
    float boss;
    float gem;
    float crate;
    float centre;
    float wall;
    float steady;
};

Weights WeightsFor(const Skill& skill)
{
    const float s = skill.level;
    return Weights{
        .crowd = 1.0f + 2.0f * s,
        .grenade = 40.0f,
        .boss = 0.5f + s,
        .gem = 1.2f - 0.4f * s,
        .crate = 2.0f,
        .centre = 0.6f + 1.2f * s,
        .wall = 3.0f + 3.0f * s,
        .steady = 0.3f,
    };
}

// Danger from the enemies at `q`: each enemy within awareness adds more the
// closer it is, and much more within striking reach. Enemies run at the
// player, so each is taken where it will be half a second later: closer by a
// common run, or, for a player who reads their speeds, by its own.
float CrowdDanger(const Situation& s, glm::vec2 q, const Skill& skill)
{
    const float awareness = skill.Awareness();
    const float reading = s.enemyVelocities.size() == s.enemies.size() ? skill.SpeedReading() : 0.0f;
    float danger = 0.0f;
    const float reach2 = awareness * awareness;
    for (size_t k = 0; k < s.enemies.size(); ++k) {
        const glm::vec2 e = s.enemies[k];
        const glm::vec2 d = e - q;
        const float dist2 = glm::dot(d, d);
        if (dist2 < reach2) {
            float closes = kEnemyCloses;
            if (reading > 0.0f) {
                closes += reading * (glm::length(s.enemyVelocities[k]) * kLead - kEnemyCloses);
            }
            const float dist = std::max(std::sqrt(dist2) - closes, 0.5f);
            danger += 1.0f / (dist * dist) - 1.0f / reach2;
            if (dist < kStrikeReach) {
                danger += (kStrikeReach - dist) / kStrikeReach;
            }
        }
    }
    return danger;
}

float GrenadeDanger(const Situation& s, glm::vec2 q)
{
    float danger = 0.0f;
    for (glm::vec2 g : s.grenades) {
        const float dist = glm::length(g - q);
        if (dist < kGrenadeReach) {
            danger += 1.0f + (kGrenadeReach - dist);
        }
    }
    return danger;
}

// A boss is fought, not fled: it throws wherever the player stands, so the
// player keeps it within the gun's reach, neither too close nor out of range,
// and dodges the grenades as they land.
float BossDanger(const Situation& s, glm::vec2 q, const Skill& skill)
{
    const bool feet = skill.KnowsBossThrow();
    const float near = feet ? kBossFeetNear : kBossNear;
    const float far = feet ? kBossFeetFar : kBossFar;
    float danger = 0.0f;
    for (glm::vec2 b : s.bosses) {
        const float dist = glm::length(b - q);
        if (dist < near) {
            danger += (near - dist) * 1.0f;
        } else if (dist > far) {
            danger += (dist - far) * 0.15f;
        }
    }
    return danger;
}

float NearestPull(const std::vector<glm::vec2>& things, glm::vec2 q)
{
    float best = 0.0f;
    for (glm::vec2 t : things) {
        best = std::max(best, 4.0f / (4.0f + glm::length(t - q)));
    }
    return best;
}

// How bad standing at `q` after running along heading `i` would be.
float Cost(const Situation& s, int i, const Skill& skill, const Weights& w)
{
    const glm::vec2 dir = Heading(i);
    const float reach = std::min(s.clearance[static_cast<size_t>(i)], kPlayerSpeed * 0.5f);
    const glm::vec2 q = s.player + dir * reach;
    float cost = w.crowd * CrowdDanger(s, q, skill);
    if (skill.SeesGrenades()) {
        cost += w.grenade * GrenadeDanger(s, q);
    }
    cost += w.boss * BossDanger(s, q, skill);
    cost -= w.gem * NearestPull(s.gems, q) + w.crate * NearestPull(s.crates, q);
    // Corners and walls trap the player in front of a crowd.
    const float edge = std::max(std::abs(q.x), std::abs(q.y)) / s.arenaHalf;
    cost += w.centre * edge * edge * edge;
    const float blocked = 1.0f - s.clearance[static_cast<size_t>(i)] / kLookAhead;
    cost += w.wall * blocked * blocked;
    if (glm::dot(s.previous, s.previous) > 0.0f) {
        cost -= w.steady * glm::dot(dir, s.previous);
    }
    return cost;
}

} // namespace

int Skill::ReactionFrames() const
{
    return 1 + static_cast<int>(std::lround((1.0f - level) * 8.0f));
}

float Skill::Awareness() const
{
    return 5.0f + 6.0f * level;
}

float Skill::LapseChance() const
{
    return (1.0f - level) * 0.012f;
}

int Skill::LapseFrames() const
{
    return 24 + static_cast<int>(std::lround((1.0f - level) * 60.0f));
}

bool Skill::SeesGrenades() const
{
    return level >= 0.15f;
}

bool Skill::KnowsBossThrow() const
{
    return level >= kCarefulLevel;
}

float Skill::SpeedReading() const
{
    return std::clamp((level - kReadsSpeedsFrom) / (1.0f - kReadsSpeedsFrom), 0.0f, 1.0f);
}

bool Skill::SavesUltimate() const
{
    return level >= kCarefulLevel;
}

float Skill::SecondChoiceChance() const
{
    return (1.0f - level) * 0.5f;
}

Skill FormForBattle(const Skill& skill, double quantile)
{
    const double u = std::clamp(quantile, 1e-6, 1.0 - 1e-6);
    // A logistic deviate with unit standard deviation.
    const double deviate = std::clamp(std::log(u / (1.0 - u)) * std::sqrt(3.0) / std::numbers::pi, -3.0, 3.0);
    const float level = skill.level + skill.spread * static_cast<float>(deviate);
    return Skill{std::clamp(level, 0.0f, 1.0f), 0.0f};
}

double FormQuantile(uint64_t seed, size_t battle)
{
    // The golden ratio's steps fill 0..1 evenly, whatever the first seed.
    constexpr double kStep = 0.6180339887498949;
    const double x = 0.5 + (static_cast<double>(seed % 1000003u) + 7919.0 * static_cast<double>(battle)) * kStep;
    return x - std::floor(x);
}

std::optional<Skill> ParseSkill(std::string_view text, std::string& error)
{
    if (text == "weak") {
        return Skill{0.3f, kFormSpread};
    }
    if (text == "normal") {
        return Skill{0.7f, kFormSpread};
    }
    if (text == "strong") {
        return Skill{1.0f, kFormSpread};
    }
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= 0.0f && value <= 1.0f) {
        return Skill{value};
    }
    error = "expected weak, normal, strong or a number from 0 to 1, got \"" + std::string(text) + "\"";
    return std::nullopt;
}

glm::vec2 Heading(int i)
{
    const float angle = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(kHeadings);
    return {std::cos(angle), std::sin(angle)};
}

glm::vec2 ChooseHeading(const Situation& situation, const Skill& skill)
{
    const Weights w = WeightsFor(skill);
    int best = 0;
    float bestCost = Cost(situation, 0, skill, w);
    for (int i = 1; i < kHeadings; ++i) {
        const float cost = Cost(situation, i, skill, w);
        if (cost < bestCost) {
            best = i;
            bestCost = cost;
        }
    }
    return Heading(best);
}

namespace {

struct ItemValue {
    std::string_view name;
    float value;
};

// What each item is worth to a careful player before any pick: damage and
// the weapons that fight on their own first, the defences next.
constexpr ItemValue kItemValues[] = {
    {"ItemBullets", 10.0f}, {"ItemAirStrike", 9.0f}, {"ItemArmour", 8.8f}, {"ItemDrone", 8.5f},
    {"ItemShield", 6.0f},   {"ItemHealth", 5.0f},    {"ItemMagnet", 4.5f}, {"ItemMines", 4.0f},
    {"ItemBricks", 2.0f},
};

float ItemScore(const std::string& name, const UpgradeContext& context)
{
    float value = 3.0f;
    for (const ItemValue& item : kItemValues) {
        if (item.name == name) {
            value = item.value;
        }
    }
    const auto it = context.picks.find(name);
    const int picks = it == context.picks.end() ? 0 : it->second;
    if (name == "ItemHealth" && context.health < 0.6f) {
        value += 8.0f * (0.6f - context.health) / 0.6f + 4.0f;
    }
    // The magnet's first raise pays most; each further pick of anything pays less.
    const float decay = name == "ItemMagnet" ? 0.4f : 0.8f;
    return value * std::pow(decay, static_cast<float>(picks));
}

} // namespace

int ChooseUpgrade(const std::vector<UpgradeOffer>& offers, const UpgradeContext& context, const Skill& skill)
{
    std::vector<int> available;
    for (size_t i = 0; i < offers.size(); ++i) {
        if (offers[i].available) {
            available.push_back(static_cast<int>(i));
        }
    }
    if (available.empty()) {
        return -1;
    }
    // A weak player often takes whatever catches the eye.
    if (static_cast<float>(context.draw % 1000) / 1000.0f >= skill.level + 0.3f) {
        return available[(context.draw / 1000) % available.size()];
    }
    // The best item and the runner-up by the value table.
    int best = -1;
    int second = -1;
    float bestScore = 0.0f;
    float secondScore = 0.0f;
    for (int i : available) {
        const float score = ItemScore(offers[static_cast<size_t>(i)].name, context);
        if (best < 0 || score > bestScore) {
            second = best;
            secondScore = bestScore;
            best = i;
            bestScore = score;
        } else if (second < 0 || score > secondScore) {
            second = i;
            secondScore = score;
        }
    }
    // Now and then a player likes another item better than the table does.
    const float taste = static_cast<float>((context.draw >> 20) % 100u) / 100.0f;
    if (second >= 0 && taste >= 1.0f - skill.SecondChoiceChance()) {
        return second;
    }
    return best;
}

bool DropUltimateNow(const Skill& skill, float health, int crowdNear)
{
    if (!skill.SavesUltimate()) {
        return true;
    }
    return health < kUltimateHealth || crowdNear >= kUltimateCrowd;
}

int SuperStrikeCrowd(const Skill& skill)
{
    return 3 + static_cast<int>(std::lround(skill.level * 6.0f));
}

int EnemiesNear(const Situation& situation, float radius)
{
    const float r2 = radius * radius;
    return static_cast<int>(std::count_if(situation.enemies.begin(), situation.enemies.end(), [&](glm::vec2 e) {
        const glm::vec2 d = e - situation.player;
        return glm::dot(d, d) < r2;
    }));
}

} // namespace app::bot
