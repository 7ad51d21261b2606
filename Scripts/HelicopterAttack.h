#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// One helicopter pass per activation: from `startPoint` it flies along its
/// own -x for 4 seconds of scaled time, dropping a bomb at each drop point
/// every 0.2 seconds, then goes back to `startPoint` and switches itself off.
/// `timer` carries over from one pass to the next.
class HelicopterAttack : public engine::Component {
public:
    /// Where each pass starts.
    engine::TransformRef startPoint;
    /// Flying speed, units per second.
    float speed = 100.0f;
    /// The bomb to drop.
    engine::TemplateRef bomb;
    /// The drop points, moving with the helicopter.
    engine::ObjectRef bombSpawner;
    engine::ObjectRef bombSpawner2;
    /// Time since the last drop.
    float timer = 0.0f;
    /// Time since the pass began.
    float timer2 = 0.0f;

    static constexpr float kDropInterval = 0.2f;
    static constexpr float kPassTime = 4.0f;
    /// The push of each bomb along its own -x.
    static constexpr float kBombPush = 8000.0f;

    static void Describe(engine::TypeBuilder<HelicopterAttack>& t);

protected:
    void Activated() override;
    void Tick(float deltaTime) override;

private:
    void MoveToStart();
    void Drop(const engine::ObjectRef& point);
};

} // namespace game
