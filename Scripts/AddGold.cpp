#include "Scripts/AddGold.h"

#include "Scripts/SoftValueManager.h"

namespace game {

void AddGold::FirstRun()
{
    // A prize that runs before the currency manager has nothing to pay into.
    if (SoftValueManager* manager = SoftValueManager::singletone) {
        manager->AddCoins(goldCount);
    }
}

void AddGold::Describe(engine::TypeBuilder<AddGold>& t) { t.Field("goldCount", &AddGold::goldCount); }

} // namespace game
