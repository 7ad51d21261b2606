#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// The air strike (hidden until it is picked): whenever its timer has run
/// out, a bomb is released 25 units above an enemy near the player. With no
/// enemy in reach the timer stays run out and the search repeats every frame.
class AirStrikeAttack : public engine::Component {
public:
    /// The player; the search is centred on it.
    engine::ObjectRef player;
    /// The bomb template (a body, a trigger collider and AirBombBehaviour).
    engine::TemplateRef bomb;
    /// Time to the next bomb; stays at or below 0 while no enemy is in reach.
    float timer = 3.0f;
    /// The base interval.
    float timerConst = 3.0f;
    /// Picks so far in this battle.
    int upgradeLevel = 0;
    /// The current interval: timerConst ÷ upgradeLevel.
    float timerKoaf = 3.0f;

    static constexpr float kSearchRadius = 11.89f;
    static constexpr float kDropHeight = 25.0f;
    static constexpr float kReleaseForce = 1000.0f;
    static constexpr float kStartInterval = 3.0f;

    /// One pick more: the interval becomes timerConst ÷ picks.
    void UpgradeAirStrike();
    /// End of battle: level 0, interval 3 and the air strike hidden; the timer keeps its value.
    void SetLevelToZero();

    static void Describe(engine::TypeBuilder<AirStrikeAttack>& t);

protected:
    void Tick(float deltaTime) override;

private:
    /// The first collider in reach, in the query's order, tagged "Enemy".
    engine::SceneObject* FindTarget(glm::vec3 centre);

    std::vector<engine::Collider*> hits_;
};

} // namespace game
