#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace game {

/// Brings the ordinary enemies into a battle: one at a time, at a free spot
/// 10 to 20 units from the player on both ground axes, at an interval that
/// shortens in four waves (1, 0.8, 0.6, 0.3 seconds; waves change 10, 130 and
/// 250 seconds after the battle starts). Places the two bosses when the clock
/// asks, and clears the field for the ultimate strike.
class EnemySpawner : public engine::Component {
public:
    /// Enemy templates of waves 0, 1, 2, and 3 and later.
    std::vector<engine::TemplateRef> enemies0;
    std::vector<engine::TemplateRef> enemies1;
    std::vector<engine::TemplateRef> enemies2;
    std::vector<engine::TemplateRef> enemies3;
    /// Every enemy cloned since the last activation, in spawn order. Destroyed
    /// ones stay as dead handles until the next activation.
    std::vector<engine::ObjectRef> enemies;
    engine::TemplateRef boss1;
    engine::TemplateRef boss2;
    /// The player, found by its tag when the spawner first runs.
    engine::TransformRef player;
    /// Time left until the next spawn attempt.
    float timer = 0.8f;
    /// Spawn interval of the wave that made the latest spawn.
    float maxTimer = 1.0f;
    /// Time left until the wave index goes up.
    float changeSpawner = 10.0f;
    /// The wave index; 3 and above all behave as wave 3.
    int spawnIteration = 0;
    /// The signed bound of the latest spawn try: +20 or -20.
    float numb = 20.0f;

    static constexpr int kSpotTries = 30;
    static constexpr float kSpotRadius = 0.1f;
    static constexpr float kSpawnHeight = 1.0f;
    static constexpr float kWaveLength = 120.0f;
    static constexpr float kBossOffset = 5.0f;
    /// Spawning pauses this long after the ultimate strike clears the field.
    static constexpr float kPauseAfterUltimate = 6.0f;
    static constexpr float kUltimateDelay = 2.0f;
    /// A spawn is due once `timer` is this close to zero (far below one frame).
    static constexpr float kTimerSlack = 1e-4f;

    void AddEnemy(engine::SceneObject& enemy);
    /// Places boss 1 at a free diagonal point 5 units from the player; false
    /// when that point is blocked by a solid collider (nothing is placed).
    bool SpawnBoss1();
    /// The same test; boss 2 then goes 5 units along world +x from the player.
    bool SpawnBoss2();
    /// Starts DestroyAll on this spawner.
    void UseUltimate(engine::TemplateRef explodeDecal, engine::ObjectRef other, glm::vec3 tr);
    /// UseUltimate for buttons and automation, from one text: "DECAL GROUND X Y Z",
    /// DECAL and GROUND object paths of the running scene ("-" for none) and
    /// X Y Z the impact point. False, starting nothing, when the text does not read.
    bool UseUltimateFromText(const std::string& arguments);
    /// The ultimate strike's clearing: lays the decal at once on `other` (the
    /// ground the bomb touched) under `tr`, and two seconds later turns every
    /// listed enemy into a gem, pauses spawning for six seconds and lets the
    /// white flash fade out. Ends without clearing if the spawner is switched
    /// off during the wait.
    engine::Routine DestroyAll(engine::TemplateRef explodeDecal, engine::ObjectRef other, glm::vec3 tr);

    static void Describe(engine::TypeBuilder<EnemySpawner>& t);

protected:
    void Activated() override;
    void FirstRun() override;
    void Tick(float deltaTime) override;

private:
    engine::Transform* Player();
    bool FindFreeSpot(glm::vec3 around, glm::vec3& spot);
    const std::vector<engine::TemplateRef>& WaveTemplates(float& interval) const;
    /// The boss point test shared by both bosses; `spot` is the tested point.
    bool BossSpotFree(glm::vec3& spot);
    bool PlaceBoss(const engine::TemplateRef& boss, glm::vec3 at);

    std::vector<engine::Collider*> hits_;
};

} // namespace game
