// The bot's choices on small made-up situations: where it steers (crowds,
// grenades, walls, gems, crates, corners), which upgrade it takes, and how
// its skill is read from the command line.
#include "app/bot/BotPolicy.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

#include <gtest/gtest.h>

namespace {

using app::bot::ChooseHeading;
using app::bot::ChooseUpgrade;
using app::bot::FormForBattle;
using app::bot::FormQuantile;
using app::bot::Situation;
using app::bot::Skill;
using app::bot::UpgradeContext;
using app::bot::UpgradeOffer;

const glm::vec2 kEast{1.0f, 0.0f};
const glm::vec2 kWest{-1.0f, 0.0f};
const glm::vec2 kNorth{0.0f, 1.0f};
const glm::vec2 kSouth{0.0f, -1.0f};

// A player in the open at the arena's middle, nothing around.
Situation Open()
{
    Situation s;
    s.clearance.fill(app::bot::kLookAhead);
    return s;
}

// A wall close along every heading within 50 degrees of `side`.
void WallTowards(Situation& s, glm::vec2 side, float distance)
{
    for (int i = 0; i < app::bot::kHeadings; ++i) {
        if (glm::dot(app::bot::Heading(i), side) > std::cos(glm::radians(50.0f))) {
            s.clearance[static_cast<size_t>(i)] = distance;
        }
    }
}

struct HeadingCase {
    const char* name;
    Situation situation;
    /// The chosen heading must lie within 50 degrees of this...
    glm::vec2 towards;
    /// ...and must not point into this half of the circle (zero: no such half).
    glm::vec2 never{0.0f};
    /// Half a second on the chosen heading must carry the player out of the
    /// blast of a grenade lying here (none: no such check).
    std::optional<glm::vec2> blast;
    /// The skill levels the case holds for.
    std::vector<float> levels{0.2f, 0.5f, 0.9f};
};

void PrintTo(const HeadingCase& c, std::ostream* os)
{
    *os << c.name;
}

HeadingCase Case(const char* name, const Situation& situation, glm::vec2 towards, glm::vec2 never = glm::vec2(0.0f),
                 std::optional<glm::vec2> blast = std::nullopt)
{
    return HeadingCase{name, situation, towards, never, blast};
}

// A case that holds for the levels given (careful players see more).
HeadingCase Case(const char* name, const Situation& situation, glm::vec2 towards, glm::vec2 never,
                 std::vector<float> levels)
{
    return HeadingCase{name, situation, towards, never, std::nullopt, std::move(levels)};
}

// A corridor along world x: walls close to the north and the south.
Situation CorridorEastWest()
{
    Situation s = Open();
    WallTowards(s, kNorth, 0.3f);
    WallTowards(s, kSouth, 0.3f);
    return s;
}

std::vector<HeadingCase> HeadingCases()
{
    std::vector<HeadingCase> cases;
    Situation crowdEast = Open();
    crowdEast.enemies = {{3, 0}, {3.5f, 1}, {3.5f, -1}, {4, 0.5f}};
    cases.push_back(Case("RunsFromACrowd", crowdEast, kWest, kEast));

    Situation crowdEastWallWest = crowdEast;
    WallTowards(crowdEastWallWest, kWest, 0.6f);
    // North or south, along the wall: neither into it nor into the crowd.
    HeadingCase alongWall = Case("SlidesAlongAWallBehindIt", crowdEastWallWest, kNorth, kEast);
    crowdEastWallWest.enemies.push_back({1, -3});
    alongWall.situation = crowdEastWallWest;
    cases.push_back(alongWall);

    Situation grenade = Open();
    grenade.grenades = {{1.0f, 0.0f}};
    grenade.gems = {{2, 0}};
    cases.push_back(Case("LeavesTheBlastOfAGrenadeForAllTheGemsBesideIt", grenade, glm::vec2(0.0f), kEast, glm::vec2(1, 0)));

    Situation gem = Open();
    gem.gems = {{0, -5}, {12, 12}};
    cases.push_back(Case("WalksToTheNearestGemWhenAllIsQuiet", gem, kSouth));

    Situation crate = Open();
    crate.gems = {{0, -5}};
    crate.crates = {{0, 6}};
    cases.push_back(Case("ACrateCallsLouderThanAGem", crate, kNorth));

    Situation gemBehindCrowd = Open();
    gemBehindCrowd.gems = {{5, 0}};
    gemBehindCrowd.enemies = {{3, 0}, {3, 1}, {3, -1}};
    cases.push_back(Case("NoGemIsWorthRunningIntoACrowd", gemBehindCrowd, kWest, kEast));

    Situation corner = Open();
    corner.player = {23.5f, 23.5f};
    cases.push_back(Case("LeavesACorner", corner, glm::normalize(glm::vec2(-1, -1)), glm::normalize(glm::vec2(1, 1))));

    Situation boss = Open();
    boss.bosses = {{0, 3}};
    cases.push_back(Case("KeepsItsDistanceFromABoss", boss, kSouth, kNorth, {0.2f, 0.5f, 0.8f}));

    // Out of the gun's reach a boss is never beaten: the player closes in.
    Situation farBoss = Open();
    farBoss.bosses = {{0, 18}};
    cases.push_back(Case("ClosesOnABossOutOfReach", farBoss, kNorth, kSouth));

    // The grenades come down 6 to 10 units from the boss: a careful player
    // walks in to its feet, the others hold where it stands.
    Situation bossAtThrow = Open();
    bossAtThrow.bosses = {{0, 8}};
    cases.push_back(Case("ACarefulPlayerWalksInToABossesFeet", bossAtThrow, kNorth, kSouth, {0.9f, 1.0f}));
    cases.push_back(Case("OthersHoldABossAtTheEdgeOfTheGunsReach", bossAtThrow, glm::vec2(0.0f), kNorth,
                         {0.2f, 0.5f, 0.8f}));
    Situation onTheBoss = Open();
    onTheBoss.bosses = {{0, 1}};
    cases.push_back(Case("ACarefulPlayerStillStepsOffABossesToes", onTheBoss, glm::vec2(0.0f), kNorth, {0.9f, 1.0f}));

    // Two enemies as far off on either side of a corridor; the one in the
    // east runs four times as fast. A player who reads speeds leaves it
    // behind; one who does not keeps to the way it was going (east).
    Situation fastEast = CorridorEastWest();
    fastEast.enemies = {{5, 0}, {-5, 0}};
    fastEast.enemyVelocities = {{-9, 0}, {2.2f, 0}};
    fastEast.previous = kEast;
    cases.push_back(Case("RunsFromTheFasterOfTwoEnemies", fastEast, kWest, kEast, {0.9f, 1.0f}));
    cases.push_back(Case("WithoutReadingSpeedsTwoEnemiesAsFarOffWeighTheSame", fastEast, kEast, kWest, {0.2f, 0.5f, 0.8f}));
    return cases;
}

class BotHeading : public testing::TestWithParam<HeadingCase> {};

TEST_P(BotHeading, ChoosesTheSaferWay)
{
    const HeadingCase& c = GetParam();
    for (float level : c.levels) {
        const glm::vec2 stick = ChooseHeading(c.situation, Skill{level});
        EXPECT_NEAR(glm::length(stick), 1.0f, 1e-4f);
        if (glm::dot(c.towards, c.towards) > 0.0f) {
            EXPECT_GT(glm::dot(stick, c.towards), std::cos(glm::radians(50.0f)))
                << "skill " << level << " steers (" << stick.x << ", " << stick.y << ")";
        }
        if (c.blast) {
            const glm::vec2 after = c.situation.player + stick * 3.5f;
            EXPECT_GE(glm::length(after - *c.blast), 3.5f) << "skill " << level;
        }
        if (glm::dot(c.never, c.never) > 0.0f) {
            EXPECT_LE(glm::dot(stick, c.never), 0.0f) << "skill " << level;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BotPolicy, BotHeading, testing::ValuesIn(HeadingCases()),
                         [](const testing::TestParamInfo<HeadingCase>& param) { return param.param.name; });

// ---- upgrades --------------------------------------------------------------------

const char* const kPanel[] = {"ItemBullets", "ItemHealth", "ItemShield", "ItemMagnet", "ItemArmour",
                              "ItemDrone",   "ItemMines",  "ItemAirStrike", "ItemBricks"};

std::vector<UpgradeOffer> Panel(const std::set<std::string>& maxedOut = {})
{
    std::vector<UpgradeOffer> offers;
    for (const char* name : kPanel) {
        offers.push_back({name, maxedOut.count(name) == 0});
    }
    return offers;
}

struct UpgradeCase {
    const char* name;
    std::vector<UpgradeOffer> offers;
    std::map<std::string, int> picks;
    float health;
    /// The item it takes ("": none).
    const char* expected;
};

void PrintTo(const UpgradeCase& c, std::ostream* os)
{
    *os << c.name;
}

const UpgradeCase kUpgradeCases[] = {
    {"DamageFirst", Panel(), {}, 1.0f, "ItemBullets"},
    {"NotTheFirstItemWhenItIsSpent", Panel({"ItemBullets"}), {{"ItemBullets", 5}}, 1.0f, "ItemAirStrike"},
    {"SpreadsPicksOverTheStrongItems", Panel(), {{"ItemBullets", 2}}, 1.0f, "ItemAirStrike"},
    {"HealsWhenHurt", Panel(), {{"ItemBullets", 1}}, 0.25f, "ItemHealth"},
    {"AFullBarNeedsNoHealing", Panel(), {{"ItemBullets", 3}, {"ItemAirStrike", 3}, {"ItemDrone", 3}}, 1.0f,
     "ItemArmour"},
    {"OneMagnetRaiseIsEnough",
     {{"ItemMagnet", true}, {"ItemBricks", true}},
     {{"ItemMagnet", 1}},
     1.0f,
     "ItemBricks"},
    {"NothingLeftToPick", Panel({kPanel[0], kPanel[1], kPanel[2], kPanel[3], kPanel[4], kPanel[5], kPanel[6], kPanel[7],
                                 kPanel[8]}),
     {}, 1.0f, ""},
};

class BotUpgrade : public testing::TestWithParam<UpgradeCase> {};

TEST_P(BotUpgrade, PicksByStrategy)
{
    const UpgradeCase& c = GetParam();
    UpgradeContext context;
    context.picks = c.picks;
    context.health = c.health;
    // Draws below the skill's threshold: the careful choice every time.
    for (uint32_t draw : {0u, 1000u * 7u + 100u, 400u}) {
        context.draw = draw;
        const int chosen = ChooseUpgrade(c.offers, context, Skill{0.9f});
        const std::string name = chosen < 0 ? "" : c.offers[static_cast<size_t>(chosen)].name;
        EXPECT_EQ(name, c.expected) << "draw " << draw;
    }
}

INSTANTIATE_TEST_SUITE_P(BotPolicy, BotUpgrade, testing::ValuesIn(kUpgradeCases),
                         [](const testing::TestParamInfo<UpgradeCase>& param) { return param.param.name; });

TEST(BotPolicy, AWeakPlayerSometimesTakesAnotherItemButNeverASpentOne)
{
    const std::vector<UpgradeOffer> offers = Panel({"ItemDrone"});
    UpgradeContext context;
    std::set<std::string> weak;
    std::set<std::string> strong;
    for (uint32_t draw = 0; draw < 50000; draw += 997) {
        context.draw = draw;
        weak.insert(offers[static_cast<size_t>(ChooseUpgrade(offers, context, Skill{0.0f}))].name);
        strong.insert(offers[static_cast<size_t>(ChooseUpgrade(offers, context, Skill{1.0f}))].name);
    }
    EXPECT_EQ(strong, std::set<std::string>{"ItemBullets"});
    EXPECT_GT(weak.size(), 2u);
    EXPECT_EQ(weak.count("ItemDrone"), 0u);
}

TEST(BotPolicy, AFairPlayerNowAndThenTakesItsSecondChoice)
{
    const std::vector<UpgradeOffer> offers = Panel({});
    UpgradeContext context;
    std::map<std::string, int> normal;
    std::map<std::string, int> strong;
    const int looks = 2000;
    for (int k = 0; k < looks; ++k) {
        context.draw = static_cast<uint32_t>(k) * 2654435761u;
        ++normal[offers[static_cast<size_t>(ChooseUpgrade(offers, context, Skill{0.7f}))].name];
        ++strong[offers[static_cast<size_t>(ChooseUpgrade(offers, context, Skill{1.0f}))].name];
    }
    // Only the two best items of the table, the second about as often as the skill says.
    EXPECT_EQ(normal.size(), 2u);
    EXPECT_NEAR(static_cast<double>(normal["ItemAirStrike"]) / looks, Skill{0.7f}.SecondChoiceChance(), 0.03);
    EXPECT_EQ(strong, (std::map<std::string, int>{{"ItemBullets", looks}}));
}

// ---- form between battles --------------------------------------------------------

TEST(BotPolicy, FormVariesRoundTheSkillWithinItsBounds)
{
    const Skill normal{0.7f, 0.2f};
    double sum = 0.0;
    double squares = 0.0;
    float low = 1.0f;
    float high = 0.0f;
    const int battles = 3000;
    for (int seed = 1; seed <= battles; ++seed) {
        const Skill form = FormForBattle(normal, FormQuantile(static_cast<uint64_t>(seed), 0));
        EXPECT_EQ(form.spread, 0.0f);
        sum += form.level;
        squares += static_cast<double>(form.level) * form.level;
        low = std::min(low, form.level);
        high = std::max(high, form.level);
    }
    const double mean = sum / battles;
    EXPECT_NEAR(mean, 0.7, 0.02);
    EXPECT_NEAR(std::sqrt(squares / battles - mean * mean), 0.2, 0.03);
    EXPECT_EQ(high, 1.0f);
    EXPECT_LT(low, 0.2f);
    EXPECT_GE(low, 0.0f);
    // A skill without spread plays at its level in every battle.
    EXPECT_EQ(FormForBattle(Skill{0.4f, 0.0f}, 0.999).level, 0.4f);
}

TEST(BotPolicy, ConsecutiveSeedsAndBattlesSampleEveryForm)
{
    for (const auto& [first, battle] : {std::pair<uint64_t, size_t>{1, 0}, {1000, 0}, {7, 3}}) {
        std::array<int, 5> fifths{};
        for (uint64_t seed = first; seed < first + 20; ++seed) {
            const double q = FormQuantile(seed, battle);
            ASSERT_GE(q, 0.0);
            ASSERT_LT(q, 1.0);
            ++fifths[static_cast<size_t>(q * 5.0)];
        }
        for (int n : fifths) {
            EXPECT_GE(n, 3) << "from seed " << first;
            EXPECT_LE(n, 5) << "from seed " << first;
        }
    }
    std::set<double> battles;
    for (size_t battle = 0; battle < 10; ++battle) {
        battles.insert(FormQuantile(5, battle));
    }
    EXPECT_EQ(battles.size(), 10u);
}

// ---- skill -----------------------------------------------------------------------

struct SkillCase {
    const char* text;
    /// The level read, or a negative value when the text is refused.
    float level;
};

class BotSkill : public testing::TestWithParam<SkillCase> {};

TEST_P(BotSkill, IsReadFromItsNameOrANumber)
{
    std::string error;
    const std::optional<Skill> skill = app::bot::ParseSkill(GetParam().text, error);
    if (GetParam().level < 0.0f) {
        ASSERT_FALSE(skill.has_value());
        EXPECT_NE(error.find("weak, normal, strong or a number from 0 to 1"), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("\"") + GetParam().text + "\""), std::string::npos) << error;
    } else {
        ASSERT_TRUE(skill.has_value()) << error;
        EXPECT_FLOAT_EQ(skill->level, GetParam().level);
        // A named player's form varies between battles; a number plays the same every battle.
        const bool named = std::isalpha(static_cast<unsigned char>(GetParam().text[0])) != 0;
        EXPECT_EQ(skill->spread > 0.0f, named) << GetParam().text;
    }
}

INSTANTIATE_TEST_SUITE_P(BotPolicy, BotSkill,
                         testing::Values(SkillCase{"weak", 0.3f}, SkillCase{"normal", 0.7f}, SkillCase{"strong", 1.0f},
                                         SkillCase{"0", 0.0f}, SkillCase{"1", 1.0f}, SkillCase{"0.75", 0.75f},
                                         SkillCase{"1.5", -1.0f}, SkillCase{"-0.1", -1.0f}, SkillCase{"", -1.0f},
                                         SkillCase{"fast", -1.0f}, SkillCase{"0.5x", -1.0f},
                                         SkillCase{"Strong", -1.0f}));

// Reading speeds grows over the top of the range only: up to 0.8 none, at 1 in full.
TEST(BotPolicy, OnlyTheTopOfTheRangeReadsTheEnemiesSpeeds)
{
    const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.7f, 0.0f}, {0.8f, 0.0f}, {0.9f, 0.5f}, {1.0f, 1.0f}};
    for (const auto& [level, reading] : cases) {
        EXPECT_NEAR(Skill{level}.SpeedReading(), reading, 1e-5f) << "level " << level;
    }
}

struct UltimateCase {
    const char* name;
    float level;
    float health;
    int crowd;
    bool drops;
};

void PrintTo(const UltimateCase& c, std::ostream* os)
{
    *os << c.name;
}

class BotUltimate : public testing::TestWithParam<UltimateCase> {};

TEST_P(BotUltimate, DropsTheUltimateWhenItIsWorthMost)
{
    const UltimateCase& c = GetParam();
    EXPECT_EQ(app::bot::DropUltimateNow(Skill{c.level}, c.health, c.crowd), c.drops);
}

INSTANTIATE_TEST_SUITE_P(BotPolicy, BotUltimate,
                         testing::Values(UltimateCase{"NormalPlayDropsItAtOnce", 0.7f, 1.0f, 0, true},
                                         UltimateCase{"ACarefulPlayerKeepsItOnAQuietField", 0.9f, 0.9f, 3, false},
                                         UltimateCase{"AndDropsItWhenHurt", 0.9f, 0.4f, 3, true},
                                         UltimateCase{"OrWhenACrowdIsClose", 1.0f, 0.9f, app::bot::kUltimateCrowd, true},
                                         UltimateCase{"ButNotForASmallerOne", 1.0f, 0.5f, app::bot::kUltimateCrowd - 1,
                                                      false}),
                         [](const testing::TestParamInfo<UltimateCase>& param) { return param.param.name; });

TEST(BotPolicy, AStrongerPlayerLooksMoreOftenFurtherAndLooksAwayLess)
{
    const Skill weak{0.0f};
    const Skill strong{1.0f};
    EXPECT_GT(weak.ReactionFrames(), strong.ReactionFrames());
    EXPECT_EQ(strong.ReactionFrames(), 1);
    EXPECT_LT(weak.Awareness(), strong.Awareness());
    EXPECT_FALSE(weak.SeesGrenades());
    EXPECT_TRUE(Skill{0.5f}.SeesGrenades());
    EXPECT_EQ(strong.LapseChance(), 0.0f);
    EXPECT_GT(weak.LapseChance(), Skill{0.7f}.LapseChance());
    EXPECT_GT(weak.LapseFrames(), Skill{0.7f}.LapseFrames());
}

} // namespace
