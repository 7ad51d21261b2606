/*
 * Calls BattlePlay on the AudioController when its object is deactivated, provided a LevelTimer
 * exists and is active and enabled.
 */
#include "Scripts/DisableBattleSound.h"

#include "Scripts/AudioController.h"
#include "Scripts/LevelTimer.h"

namespace game {

void DisableBattleSound::Deactivated()
{
    const LevelTimer* clock = LevelTimer::singletone;
    if (clock == nullptr || !clock->IsActiveAndEnabled()) {
        return;
    }
    if (AudioController* audio = AudioController::singletone) {
        audio->BattlePlay();
    }
}

} // namespace game
