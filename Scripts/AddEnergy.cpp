#include "Scripts/AddEnergy.h"

#include "Scripts/SoftValueManager.h"

namespace game {

void AddEnergy::FirstRun()
{
    // A prize that runs before the currency manager has nothing to pay into.
    if (SoftValueManager* manager = SoftValueManager::singletone) {
        manager->AddEnergy(energyCount);
    }
}

void AddEnergy::Describe(engine::TypeBuilder<AddEnergy>& t) { t.Field("energyCount", &AddEnergy::energyCount); }

} // namespace game
