/*
 * Tallies one battle and turns the tally into a RunRecord for the end screens and the journal.
 * StartRun clears the counts and sets `running`, which opens the gate for the Count and Add
 * reports. Won and LeftBattle go through Keep, which stores the row and clears `running`, so a
 * second call does nothing. Lost only shows a summary and leaves the battle open, with `outcome`
 * remembering the loss until Continued or LeftBattle settles it.
 */
#include "Scripts/RunSummary.h"

#include "Scripts/GameSettings.h"
#include "Scripts/GemCollect.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/Services.h"
#include "Scripts/SoftValueManager.h"

#include "platform/content/Content.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace game {

namespace {

// Adds one to the count of `name`, making its entry on first use.
void CountIn(std::vector<std::string>& names, std::vector<int>& counts, const std::string& name)
{
    // The two lists are separate fields, so their lengths are evened out before indexing: missing
    // counts become 0 and surplus ones are dropped.
    counts.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            counts[i] += 1;
            return;
        }
    }
    // New names go to the end, which keeps the order of first appearance that RunRecord promises.
    names.push_back(name);
    counts.push_back(1);
}

// Reads a missing count as 0, since the const lists cannot be evened out as CountIn does.
std::vector<std::pair<std::string, int>> Pairs(const std::vector<std::string>& names, const std::vector<int>& counts)
{
    std::vector<std::pair<std::string, int>> pairs;
    for (size_t i = 0; i < names.size(); ++i) {
        pairs.emplace_back(names[i], i < counts.size() ? counts[i] : 0);
    }
    return pairs;
}

// Joins with ", " for the screen, as in "Bullets 2, Magnet 1"; the journal's text uses "; " and is
// built elsewhere.
std::string ListText(const std::vector<std::pair<std::string, int>>& pairs)
{
    std::string text;
    for (const auto& [name, count] : pairs) {
        text += fmt::format("{0}{1} {2}", text.empty() ? "" : ", ", name, count);
    }
    return text;
}

// Zero-padded from year down to second, so comparing two of these texts also compares their times.
std::string Now(const engine::Calendar& calendar)
{
    const engine::DateTime now = calendar.Now();
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", now.year, now.month, now.day, now.hour, now.minute,
                       now.second);
}

} // namespace

RunSummary* RunSummary::singletone = nullptr;

// Clears the pointer only if it still points here, so a RunSummary created later keeps its place.
RunSummary::~RunSummary()
{
    ForgetSingletone(singletone, this);
}

void RunSummary::Created()
{
    singletone = this;
}

void RunSummary::Tick(float deltaTime)
{
    // The end screens hold the battle at time scale 0, so its time stops there.
    if (running) {
        seconds += deltaTime;
    }
}

// Every count is reset here, so a new one needs its line too. A battle still running is dropped
// without being kept.
void RunSummary::StartRun()
{
    const GameSettings* settings = GameSettings::singletone;
    const LevelEnable* launcher = LevelEnable::singletone;
    running = true;
    difficulty = settings != nullptr ? settings->DifficultyText() : std::string();
    // The launcher holds the level as text; without a launcher, or with text that is no number,
    // the level is 0, which Bests leaves out.
    level = launcher != nullptr ? std::atoi(launcher->levelNumber.c_str()) : 0;
    seconds = 0.0f;
    killKinds.clear();
    killCounts.clear();
    upgradeNames.clear();
    upgradeCounts.clear();
    damageTaken = 0.0f;
    coinsEarned = 0;
    energyEarned = 0;
    levelReached = 1;
    outcome.clear();
}

void RunSummary::CountKill(const std::string& kind)
{
    if (running) {
        CountIn(killKinds, killCounts, kind);
    }
}

void RunSummary::CountUpgrade(const std::string& item)
{
    if (running) {
        const std::string_view prefix = "Item";
        // "ItemBullets" counts as "Bullets". The strict comparison leaves a bare "Item" whole,
        // since cutting it would leave an empty name.
        const bool prefixed = item.size() > prefix.size() && std::string_view(item).starts_with(prefix);
        CountIn(upgradeNames, upgradeCounts, prefixed ? item.substr(prefix.size()) : item);
    }
}

void RunSummary::AddDamage(float amount)
{
    // Negative amounts are ignored, so healing reported here could not lower the total; NaN fails
    // the comparison as well.
    if (running && amount > 0.0f) {
        damageTaken += amount;
    }
}

void RunSummary::AddCoins(int amount)
{
    if (running && amount > 0) {
        coinsEarned = SaturatingAdd(coinsEarned, amount);
    }
}

void RunSummary::AddEnergy(int amount)
{
    if (running && amount > 0) {
        energyEarned = SaturatingAdd(energyEarned, amount);
    }
}

// The level is fetched, not reported, so this must run before Record, as it does in Keep and Lost.
// The larger value wins, and without a GemCollect in the scene the earlier one stays.
void RunSummary::ReadLevelReached()
{
    if (const GemCollect* gems = GetScene().FindFirst<GemCollect>()) {
        levelReached = std::max(levelReached, gems->levelNumber);
    }
}

// Changes nothing in the battle, so it can be called for a preview as well as for keeping. Damage
// stays unrounded here; ToRow rounds it.
RunRecord RunSummary::Record(const std::string& result) const
{
    RunRecord record;
    record.at = Now(Days(*this));
    record.difficulty = difficulty;
    record.level = level;
    record.outcome = result;
    // Tenths of a second: a sum of frame times lands just short of whole seconds.
    record.seconds = std::round(static_cast<double>(seconds) * 10.0) / 10.0;
    record.levelReached = levelReached;
    record.damage = damageTaken;
    record.coins = coinsEarned;
    record.energy = energyEarned;
    record.kills = Pairs(killKinds, killCounts);
    record.upgrades = Pairs(upgradeNames, upgradeCounts);
    return record;
}

std::string RunSummary::SummaryText(const RunRecord& record, double previousBest)
{
    // An equal time is no new best. Both times are in tenths while the text shows whole seconds,
    // so 245.3 against 245.1 is a new best although both read "4:05". With no earlier battle the
    // best is 0, so any time above that is new.
    const bool newBest = record.seconds > previousBest;
    const std::string best = newBest ? fmt::format("{0}, a new best!", TimeText(record.seconds))
                                     : TimeText(previousBest);
    const int kills = record.TotalKills();
    return fmt::format("Time survived: {0}\n"
                       "Best time on {1}, level {2}: {3}\n"
                       "Kills: {4}{5}\n"
                       "Level reached: {6}\n"
                       "Upgrades: {7}\n"
                       "Damage taken: {8:.2f} health bars\n"
                       "Earned: {9} coins, {10} energy",
                       TimeText(record.seconds), record.difficulty, record.level, best, kills,
                       kills > 0 ? fmt::format(" ({0})", ListText(record.kills)) : std::string(),
                       record.levelReached, record.upgrades.empty() ? std::string("none") : ListText(record.upgrades),
                       record.damage, record.coins, record.energy);
}

void RunSummary::Keep(const std::string& result, const engine::Ref<engine::Text>& label)
{
    ReadLevelReached();
    engine::KeyValueStore& store = Store(*this);
    const RunRecord record = Record(result);
    // Must be read before the row is appended; otherwise the battle would be compared with itself
    // and could never be a new best.
    const double previousBest = BestSeconds(store.Rows(kRunsJournal), difficulty, level);
    store.AppendRow(kRunsJournal, ToRow(record), kRunsKept);
    // Closes the battle: later reports and further calls to Won, Lost or LeftBattle are ignored
    // until StartRun.
    running = false;
    outcome.clear();
    // LeftBattle passes an empty reference, so the battle is stored without showing a text.
    if (engine::Text* text = label.Get()) {
        text->SetText(SummaryText(record, previousBest));
    }
}

void RunSummary::Won()
{
    if (running) {
        Keep("won", winSummary);
    }
}

// `running` stays true so that an extra life can carry on with the same counts. Nothing is stored
// yet, so the best time read here does not include this battle.
void RunSummary::Lost()
{
    if (!running) {
        return;
    }
    ReadLevelReached();
    outcome = "lost";
    const RunRecord record = Record(outcome);
    if (engine::Text* text = gameOverSummary.Get()) {
        text->SetText(SummaryText(record, BestSeconds(Store(*this).Rows(kRunsJournal), difficulty, level)));
    }
}

void RunSummary::Continued()
{
    // Without this, leaving later from the pause would be stored as "lost" instead of "quit".
    outcome.clear();
}

void RunSummary::LeftBattle()
{
    if (running) {
        // The conditional yields a copy of `outcome`, so Keep can clear the member without
        // touching the result it was given.
        Keep(outcome.empty() ? std::string("quit") : outcome, engine::Ref<engine::Text>());
    }
}

namespace {

// Keep and Lost skip a missing label silently, so this check is what makes an unset one noticed.
// Both are tested, so one run can report both.
void SceneContract(const RunSummary& summary, engine::ContentCheck& check)
{
    if (summary.winSummary.Get() == nullptr) {
        check.Error(summary, "RunSummary.winSummary: set it to the summary label of the win screen");
    }
    if (summary.gameOverSummary.Get() == nullptr) {
        check.Error(summary, "RunSummary.gameOverSummary: set it to the summary label of the game-over screen");
    }
}

} // namespace

// Lists the running state beside the two labels, and the reports as operations, under the names of
// their members.
void RunSummary::Describe(engine::TypeBuilder<RunSummary>& t)
{
    t.Field("winSummary", &RunSummary::winSummary)
        .Field("gameOverSummary", &RunSummary::gameOverSummary)
        .Field("running", &RunSummary::running)
        .Field("difficulty", &RunSummary::difficulty)
        .Field("level", &RunSummary::level)
        .Field("seconds", &RunSummary::seconds)
        .Field("killKinds", &RunSummary::killKinds)
        .Field("killCounts", &RunSummary::killCounts)
        .Field("upgradeNames", &RunSummary::upgradeNames)
        .Field("upgradeCounts", &RunSummary::upgradeCounts)
        .Field("damageTaken", &RunSummary::damageTaken)
        .Field("coinsEarned", &RunSummary::coinsEarned)
        .Field("energyEarned", &RunSummary::energyEarned)
        .Field("levelReached", &RunSummary::levelReached)
        .Field("outcome", &RunSummary::outcome)
        .Operation("StartRun", &RunSummary::StartRun)
        .Operation("CountKill", &RunSummary::CountKill)
        .Operation("CountUpgrade", &RunSummary::CountUpgrade)
        .Operation("AddDamage", &RunSummary::AddDamage)
        .Operation("AddCoins", &RunSummary::AddCoins)
        .Operation("AddEnergy", &RunSummary::AddEnergy)
        .Operation("Won", &RunSummary::Won)
        .Operation("Lost", &RunSummary::Lost)
        .Operation("Continued", &RunSummary::Continued)
        .Operation("LeftBattle", &RunSummary::LeftBattle);
    t.Check(SceneContract);
}

} // namespace game
