/*
 * Places the bar anew on every tick from the boss's current position, so a boss at height 1 has
 * its bar at 4; rotation is left alone. The contract reports a bar with no boss set.
 */
#include "Scripts/BossHealth.h"

#include "Scripts/ContentChecks.h"

#include "platform/math/Math.h"

namespace game {

void BossHealth::Tick(float)
{
    // A bar whose boss is gone stays where it was.
    if (const engine::SceneObject* boss = enemy.Get()) {
        GetTransform().SetPosition(boss->GetTransform().Position() + 3.0f * engine::kUp);
    }
}

namespace {

void SceneContract(const BossHealth& bar, engine::ContentCheck& check)
{
    if (bar.enemy.Get() == nullptr) {
        check.Error(bar, "BossHealth.enemy: set it to the boss the bar floats above");
    }
}

} // namespace

void BossHealth::Describe(engine::TypeBuilder<BossHealth>& t)
{
    t.Field("enemy", &BossHealth::enemy);
    t.Check(SceneContract);
}

} // namespace game
