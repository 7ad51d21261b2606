#include "Scripts/DisableBattleSound.h"

#include "Scripts/AudioController.h"

namespace game {

void DisableBattleSound::Deactivated()
{
    if (AudioController* audio = AudioController::singletone) {
        audio->BattlePlay();
    }
}

} // namespace game
