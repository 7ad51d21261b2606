/*
 * Each activation schedules DisableEf for kShownFor seconds later, and that call switches the
 * object off.
 */
#include "Scripts/DisableEffect.h"

namespace game {

void DisableEffect::Describe(engine::TypeBuilder<DisableEffect>& t)
{
    t.Operation("DisableEf", &DisableEffect::DisableEf);
}

void DisableEffect::Activated()
{
    After(kShownFor, &DisableEffect::DisableEf);
}

void DisableEffect::DisableEf()
{
    Object().SetActive(false);
}

} // namespace game
