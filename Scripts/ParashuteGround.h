#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string>

namespace game {

/// On every supply crate: shows the alert and the countdown while the crate
/// is in the field, folds the parachute on landing, hides the crate when the
/// countdown runs out, and opens the reward wheel when the player reaches it.
/// The parachute is the crate's first child.
class ParashuteGround : public engine::Component {
public:
    /// The wheel screen, shown when the player reaches the crate.
    engine::ObjectRef spinWheel;
    /// Seconds of scaled time before the crate vanishes.
    float timer = 59.0f;
    /// The daily counter of crates reached.
    std::string COLLECT_AIRDROP = "collect_airdrop";
    /// Shown while a crate is in the field.
    engine::ObjectRef airDropAlert;
    /// The countdown label.
    engine::Ref<engine::Text> time;
    /// The parachute's local scale, saved at each activation.
    glm::vec3 parashuteScale{1.0f};

    static constexpr float kLifetime = 59.0f;
    /// Seconds the parachute takes to fold after landing.
    static constexpr float kFoldTime = 2.0f;

    /// Shows the wheel screen again for a prize at this crate's position.
    void RestartSpin();

    /// The countdown as shown: "00:" and the whole seconds left (59 shows "00:59", 9.7 "00:9").
    static std::string CountdownText(float seconds);

    static void Describe(engine::TypeBuilder<ParashuteGround>& t);

protected:
    void Activated() override;
    void Deactivated() override;
    void Tick(float deltaTime) override;
    void TriggerContact(const engine::Contact& contact) override;

private:
    engine::SceneObject* Parachute() const;
    void Land();
    void PickUp();
    void HideAlert();
    /// The wheel opened by this crate gets its prize position.
    void PlacePrizeHere();
};

} // namespace game
