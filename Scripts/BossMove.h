#pragma once

#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string>

namespace game {

/// A boss: walks up to 10 units from the player, throws fans of grenades,
/// takes damage on its floating bar and, dying, leaves a gem and a big gem.
/// Boss 1's death lets boss 2 come.
class BossMove : public engine::Component {
public:
    /// 1 or 2: the throwing pattern, and whether death unlocks boss 2.
    int bossNumber = 1;
    /// The first object tagged "Player", looked up when the boss first runs.
    engine::TransformRef player;
    float rotSpeed = 10.0f;
    /// Walking speed, units per second.
    float speed = 10.0f;
    engine::Ref<engine::RigidBody> _rigidBody;
    float enemyHealth = 1.0f;
    float maxEnemyHealth = 1.0f;
    /// The state machine on the first child ("isRun", "Granade", "Death"; state "Run").
    engine::Ref<engine::Animator> _animator;
    bool isDeath = false;
    /// Scaled seconds until the next throw.
    float timer = 3.0f;
    /// Throws made in boss 2's current burst.
    int reload = 0;
    /// The grenade each throw clones where it stands.
    engine::ObjectRef granade;
    /// The boss's health bar.
    engine::Ref<engine::Image> health;
    /// The big gem left at death.
    engine::TemplateRef bigGem;

    void DamageEnemy(float damage);
    /// A fan of three grenades.
    void ThrowGranade();
    /// Leaves the big gem, unlocks boss 2 after boss 1, removes the boss.
    void DestroyEnemy();

    /// Full health for a difficulty: 30, 60, 90 (30 for any other text).
    static float HealthFor(const std::string& difficulty);

    static void Describe(engine::TypeBuilder<BossMove>& t);

protected:
    void Activated() override;
    void FirstRun() override;
    void Tick(float deltaTime) override;
    void PhysicsStep() override;

private:
    /// Fills the looked-up references that are still empty.
    void LookUp();
};

} // namespace game
