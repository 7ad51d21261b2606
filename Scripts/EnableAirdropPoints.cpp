/*
 * Mirrors its own activation onto the airdropPoints object, on when activated and off when
 * deactivated; an empty reference is skipped in both.
 */
#include "Scripts/EnableAirdropPoints.h"

namespace game {

void EnableAirdropPoints::Activated()
{
    if (engine::SceneObject* points = airdropPoints.Get()) {
        points->SetActive(true);
    }
}

void EnableAirdropPoints::Deactivated()
{
    if (engine::SceneObject* points = airdropPoints.Get()) {
        points->SetActive(false);
    }
}

void EnableAirdropPoints::Describe(engine::TypeBuilder<EnableAirdropPoints>& t)
{
    t.Field("airdropPoints", &EnableAirdropPoints::airdropPoints);
}

} // namespace game
