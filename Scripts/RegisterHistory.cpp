#include "Scripts/GameTypes.h"

#include "Scripts/RecordsScreen.h"
#include "Scripts/RunSummary.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterHistoryTypes(engine::Registry& registry)
{
    // The battle's summary and the history of battles.
    registry.Add<RunSummary>("RunSummary");
    registry.Add<RecordsScreen>("RecordsScreen");
}

} // namespace game
