/*
 * Adds twelve script types, from BombAttack to DisableRedBtn, to the registry passed in, each
 * under a text equal to its class name.
 */
#include "Scripts/GameTypes.h"

#include "Scripts/BombAttack.h"
#include "Scripts/DecalDestroing.h"
#include "Scripts/DisableEffect.h"
#include "Scripts/DisableRedBtn.h"
#include "Scripts/DisableTimerTutor.h"
#include "Scripts/GoldTutor.h"
#include "Scripts/RotatorRotate.h"
#include "Scripts/SuperStrike.h"
#include "Scripts/TimerTutor.h"
#include "Scripts/TutorBehav.h"
#include "Scripts/UltimateStrike.h"
#include "Scripts/WhiteScreenAppear.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterStrikesTypes(engine::Registry& registry)
{
    // The text is written out apart from the template argument, so renaming a class does not
    // change its registered name. A new type needs its header above and a line here.
    registry.Add<BombAttack>("BombAttack");
    registry.Add<UltimateStrike>("UltimateStrike");
    registry.Add<SuperStrike>("SuperStrike");
    registry.Add<WhiteScreenAppear>("WhiteScreenAppear");
    registry.Add<DecalDestroing>("DecalDestroing");
    registry.Add<DisableEffect>("DisableEffect");
    registry.Add<RotatorRotate>("RotatorRotate");
    registry.Add<TutorBehav>("TutorBehav");
    registry.Add<TimerTutor>("TimerTutor");
    registry.Add<DisableTimerTutor>("DisableTimerTutor");
    registry.Add<GoldTutor>("GoldTutor");
    registry.Add<DisableRedBtn>("DisableRedBtn");
}

} // namespace game
