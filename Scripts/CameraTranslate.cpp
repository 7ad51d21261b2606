/*
 * Finds the object tagged "Player" once, then copies its position each tick; rotation stays
 * untouched, and an empty reference moves nothing.
 */
#include "Scripts/CameraTranslate.h"

namespace game {

void CameraTranslate::Describe(engine::TypeBuilder<CameraTranslate>& t)
{
    t.Field("player", &CameraTranslate::player);
}

void CameraTranslate::FirstRun()
{
    player = GetScene().FindWithTag("Player");
}

void CameraTranslate::Tick(float deltaTime)
{
    if (const engine::Transform* target = player.Get()) {
        GetTransform().SetPosition(target->Position());
    }
}

} // namespace game
