#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string>

namespace game {

/// The menu's records: for each difficulty and level, the best time, the
/// most kills, the highest in-battle level and the number of battles kept.
/// Five column labels, one line per difficulty and level under a heading,
/// filled each time the screen opens.
class RecordsScreen : public engine::Component {
public:
    /// "easy 1", "easy 2"... under "Battle".
    engine::Ref<engine::Text> battles;
    engine::Ref<engine::Text> bestTimes;
    engine::Ref<engine::Text> mostKills;
    engine::Ref<engine::Text> highestLevels;
    engine::Ref<engine::Text> runs;

    /// Fills the columns from the history.
    void ShowRecords();

    static void Describe(engine::TypeBuilder<RecordsScreen>& t);

protected:
    void Activated() override;
};

} // namespace game
