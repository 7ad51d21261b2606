/*
 * Counts its remaining life down each frame and destroys its own object once none is left.
 */
#include "Scripts/TowerDisable.h"

namespace game {

void TowerDisable::Describe(engine::TypeBuilder<TowerDisable>& t) { t.Field("timer", &TowerDisable::timer); }

void TowerDisable::Tick(float deltaTime)
{
    timer -= deltaTime;
    if (timer <= 0.0f) {
        GetScene().Destroy(Object());
    }
}

} // namespace game
