#pragma once

#include "Scripts/RunHistory.h"

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string>
#include <vector>

namespace game {

/// Counts what happens in one battle (time, kills by kind, upgrades, damage,
/// coins and energy), shows it on the end screens with the best time of the
/// difficulty and level, and keeps every battle in the store's runs journal.
///
/// The battle's parts report to `singletone` as things happen; outside a
/// battle (`running` false) reports are ignored. A battle is kept once: when
/// it is won, or when it is left for the menu after a game over or from the
/// pause; an extra life after a game over carries on with the same counts.
class RunSummary : public engine::Component {
public:
    static RunSummary* singletone;

    /// The summary label of the win screen.
    engine::Ref<engine::Text> winSummary;
    /// The summary label of the game-over screen.
    engine::Ref<engine::Text> gameOverSummary;

    /// Set from StartRun until the battle is kept.
    bool running = false;
    std::string difficulty;
    int level = 0;
    /// Game time of the battle so far (paused time does not count).
    float seconds = 0.0f;
    /// Kills so far: killKinds[i] was killed killCounts[i] times.
    std::vector<std::string> killKinds;
    std::vector<int> killCounts;
    /// Upgrade picks so far: upgradeNames[i] was picked upgradeCounts[i] times.
    std::vector<std::string> upgradeNames;
    std::vector<int> upgradeCounts;
    /// Health taken off the bar, in full bars.
    float damageTaken = 0.0f;
    int coinsEarned = 0;
    int energyEarned = 0;
    /// The in-battle level at the last summary.
    int levelReached = 1;
    /// "lost" while the game-over screen is up; empty otherwise.
    std::string outcome;

    ~RunSummary() override;

    /// A battle starts: counts from zero on the launcher's difficulty and level.
    void StartRun();
    /// An enemy of `kind` (its object's name) was killed.
    void CountKill(const std::string& kind);
    /// An upgrade item was picked; an "Item" in front of its name is dropped.
    void CountUpgrade(const std::string& item);
    void AddDamage(float amount);
    void AddCoins(int amount);
    void AddEnergy(int amount);
    /// The battle is won: it is kept and the win screen's summary is shown.
    void Won();
    /// The game-over screen comes up: its summary is shown; the battle is
    /// kept when it is left for the menu.
    void Lost();
    /// An extra life: the battle goes on.
    void Continued();
    /// Back to the menu: a battle not kept yet is kept now ("lost" after a
    /// game over, "quit" otherwise).
    void LeftBattle();

    /// This battle as the history keeps it, ending now with `result`.
    RunRecord Record(const std::string& result) const;
    /// The summary text for a battle and the best time before it.
    static std::string SummaryText(const RunRecord& record, double previousBest);

    static void Describe(engine::TypeBuilder<RunSummary>& t);

protected:
    void Created() override;
    void Tick(float deltaTime) override;

private:
    void Keep(const std::string& result, const engine::Ref<engine::Text>& label);
    void ReadLevelReached();
};

} // namespace game
