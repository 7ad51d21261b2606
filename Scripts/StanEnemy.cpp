/*
 * Stuns an enemy by switching off its movement and gun, then schedules the call that switches them
 * on again. Either component may be absent.
 */
#include "Scripts/StanEnemy.h"

#include "Scripts/EnemyMove.h"
#include "Scripts/Shooting.h"

namespace game {

void StanEnemy::Describe(engine::TypeBuilder<StanEnemy>& t)
{
    t.Operation("Stan", &StanEnemy::Stan).Operation("EnableComponents", &StanEnemy::EnableComponents);
}

void StanEnemy::Stan()
{
    if (auto* move = GetComponent<EnemyMove>()) {
        move->SetEnabled(false);
    }
    if (auto* gun = GetComponent<Shooting>()) {
        gun->SetEnabled(false);
    }
    // The delayed call looks the components up afresh, so nothing is held across the wait.
    After(kStunTime, &StanEnemy::EnableComponents);
}

void StanEnemy::EnableComponents()
{
    auto* move = GetComponent<EnemyMove>();
    if (move != nullptr) {
        move->SetEnabled(true);
    }
    // An enemy that died during the stun keeps its gun switched off.
    if (auto* gun = GetComponent<Shooting>(); gun != nullptr && (move == nullptr || !move->isDeath)) {
        // Without an EnemyMove there is no death flag to consult, so the gun comes back on.
        gun->SetEnabled(true);
    }
}

} // namespace game
