/*
 * Stores level 1 on the first run only when no level is saved yet.
 */
#include "Scripts/PlayerCharackteristick.h"

#include "Scripts/Services.h"

namespace game {

void PlayerCharackteristick::FirstRun()
{
    engine::KeyValueStore& store = Store(*this);
    if (!store.HasKey(PLAYER_LEVEL)) {
        store.SetInt(PLAYER_LEVEL, 1);
    }
}

} // namespace game
