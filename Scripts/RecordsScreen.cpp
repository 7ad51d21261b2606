/*
 * Builds a table out of five multi-line labels each time the screen is activated. ShowRecords
 * reads the stored battle rows, has Bests reduce them to one entry per difficulty and level, and
 * appends a line per entry to every column before handing the texts to the labels.
 */
#include "Scripts/RecordsScreen.h"

#include "Scripts/RunHistory.h"
#include "Scripts/Services.h"

#include "platform/content/Content.h"

#include <fmt/format.h>

namespace game {

namespace {

// An unset label is skipped, so the other columns still fill.
void Fill(const engine::Ref<engine::Text>& label, const std::string& text)
{
    if (engine::Text* t = label.Get()) {
        t->SetText(text);
    }
}

} // namespace

void RecordsScreen::Activated()
{
    ShowRecords();
}

void RecordsScreen::ShowRecords()
{
    // Each column starts with its heading and every later line brings its own leading newline, so
    // no text ends in an empty line.
    std::string battleColumn = "Battle";
    std::string timeColumn = "Best time";
    std::string killsColumn = "Most kills";
    std::string levelColumn = "Top level";
    std::string runsColumn = "Battles";
    for (const RunBests& best : Bests(Store(*this).Rows(kRunsJournal))) {
        // Without a battle there is no best to show, so three columns get a dash while the count
        // shows 0: an unplayed first level on easy reads "easy 1", "-", "-", "-", "0". Every
        // column must gain exactly one line per pass, or the rows stop lining up across the
        // labels.
        const bool played = best.runs > 0;
        battleColumn += fmt::format("\n{0} {1}", best.difficulty, best.level);
        timeColumn += "\n" + (played ? TimeText(best.bestSeconds) : std::string("-"));
        killsColumn += "\n" + (played ? std::to_string(best.mostKills) : std::string("-"));
        levelColumn += "\n" + (played ? std::to_string(best.highestLevel) : std::string("-"));
        runsColumn += "\n" + std::to_string(best.runs);
    }
    Fill(battles, battleColumn);
    Fill(bestTimes, timeColumn);
    Fill(mostKills, killsColumn);
    Fill(highestLevels, levelColumn);
    Fill(runs, runsColumn);
}

namespace {

void SceneContract(const RecordsScreen& screen, engine::ContentCheck& check)
{
    // Pairing each label with its field name lets one loop report every unset column by name.
    const std::pair<const engine::Text*, const char*> columns[] = {{screen.battles.Get(), "battles"},
                                                                   {screen.bestTimes.Get(), "bestTimes"},
                                                                   {screen.mostKills.Get(), "mostKills"},
                                                                   {screen.highestLevels.Get(), "highestLevels"},
                                                                   {screen.runs.Get(), "runs"}};
    for (const auto& [label, field] : columns) {
        if (label == nullptr) {
            check.Error(screen, std::string("RecordsScreen.") + field + ": set it to its column's label");
        }
    }
}

} // namespace

void RecordsScreen::Describe(engine::TypeBuilder<RecordsScreen>& t)
{
    t.Field("battles", &RecordsScreen::battles)
        .Field("bestTimes", &RecordsScreen::bestTimes)
        .Field("mostKills", &RecordsScreen::mostKills)
        .Field("highestLevels", &RecordsScreen::highestLevels)
        .Field("runs", &RecordsScreen::runs)
        .Operation("ShowRecords", &RecordsScreen::ShowRecords);
    t.Check(SceneContract);
}

} // namespace game
