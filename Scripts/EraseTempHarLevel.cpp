/*
 * Empties the live settings' difficulty on activation, after which DifficultyText() gives an empty
 * text.
 */
#include "Scripts/EraseTempHarLevel.h"

#include "Scripts/GameSettings.h"

namespace game {

void EraseTempHarLevel::Activated()
{
    if (GameSettings* settings = GameSettings::singletone) {
        settings->tempHardLevel.reset();
    }
}

} // namespace game
