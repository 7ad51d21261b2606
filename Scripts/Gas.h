#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// A gas cloud: pulses in size and hurts the player each time the player's
/// collider enters it, for half a second of scaled time from its first frame.
///
/// Scene contract: a trigger collider on its own object.
class Gas : public engine::Component {
public:
    static constexpr float kLife = 0.5f;
    static constexpr float kPulseTime = 0.4f;
    static constexpr float kMinScale = 0.5f;
    static constexpr float kMaxScale = 2.0f;
    static constexpr float kDamage = 0.1f;

    void DestroyGas();

    static void Describe(engine::TypeBuilder<Gas>& t);

protected:
    void FirstRun() override;
    void TriggerContact(const engine::Contact& contact) override;
};

} // namespace game
