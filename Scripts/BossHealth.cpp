#include "Scripts/BossHealth.h"

#include "platform/math/Math.h"

namespace game {

void BossHealth::Tick(float)
{
    // A bar whose boss is gone stays where it was.
    if (const engine::SceneObject* boss = enemy.Get()) {
        GetTransform().SetPosition(boss->GetTransform().Position() + 3.0f * engine::kUp);
    }
}

void BossHealth::Describe(engine::TypeBuilder<BossHealth>& t) { t.Field("enemy", &BossHealth::enemy); }

} // namespace game
