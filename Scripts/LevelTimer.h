#pragma once

#include "platform/animation/Animator.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string>

namespace game {

class EnemySpawner;

/// The battle clock on the clock's label: counts the battle down, calls the
/// two bosses in, declares the win when it runs out and charges the two strike
/// meters that enable the strike buttons.
class LevelTimer : public engine::Component {
public:
    static LevelTimer* singletone;

    /// Battle time left, seconds of scaled time.
    float timer = 20.0f;
    /// The ultimate strike meter; its object carries the ultimate button and an animator.
    engine::Ref<engine::Image> ultimateStrike;
    /// The super strike meter; its object carries the super button and an animator.
    engine::Ref<engine::Image> superStrike;
    /// Looked up on the meters' objects when created.
    engine::Ref<engine::Animator> ultimateStrikeAnimator;
    engine::Ref<engine::Animator> superStrikeAnimator;
    /// The strike charge both meters show, in full super meters. Not capped.
    float fillCount = 0.0f;
    /// The clock's own label; looked up when it first runs.
    engine::Ref<engine::Text> _text;
    /// The first live spawner; looked up when it first runs.
    engine::Ref<EnemySpawner> enemySpawner;
    bool isFirstBossSpawn = false;
    bool isFirstBossDead = false;
    /// Strikes used in this battle: 1 per super strike, 2 for the ultimate.
    int superCount = 0;
    engine::ObjectRef superstrikeTutor;
    engine::ObjectRef tutor;

    ~LevelTimer() override;

    void SetTimerAgain();
    void ShowSuperStrikeTutor();
    void DisableSuperStrikeTutor();
    void FillCountZero();
    void FillCountMinus();

    /// The clock text for a number of seconds: "10:0", "1:5", "0:9".
    static std::string ClockText(float seconds);

    static void Describe(engine::TypeBuilder<LevelTimer>& t);

protected:
    void Created() override;
    void Activated() override;
    void Deactivated() override;
    void FirstRun() override;
    void Tick(float deltaTime) override;

private:
    EnemySpawner* Spawner();
    bool RequestBoss1();
    bool RequestBoss2();
    void UpdateUltimateButton();
    void UpdateSuperButton();
};

} // namespace game
