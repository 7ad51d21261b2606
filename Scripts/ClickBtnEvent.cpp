/*
 * Plays the shared AudioController's click on each pointer click, if one exists.
 */
#include "Scripts/ClickBtnEvent.h"

#include "Scripts/AudioController.h"

namespace game {

void ClickBtnEvent::PointerClick()
{
    if (AudioController* audio = AudioController::singletone) {
        audio->Click();
    }
}

} // namespace game
