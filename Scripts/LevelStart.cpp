/*
 * Marks the mission as running on activation, unless its completion value is already nonzero.
 */
#include "Scripts/LevelStart.h"

#include "Scripts/Keys.h"
#include "Scripts/Services.h"

namespace game {

void LevelStart::Activated()
{
    engine::KeyValueStore& store = Store(*this);
    if (store.GetInt(keys::UNREAL1_COMPLETE) == 0) {
        store.SetInt(keys::UNREAL1, 1);
    }
}

} // namespace game
