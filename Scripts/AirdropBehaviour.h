#pragma once

#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// The drop timer: every so often a supply crate is cloned at one of the drop
/// points and falls into the battle. The first crate ever also shows the
/// airdrop tutorial. Sits on the level, so every battle starts counting anew.
class AirdropBehaviour : public engine::Component {
public:
    /// The crate template (an inactive object with a ParashuteGround).
    engine::TemplateRef airDrop;
    /// First-time screens, shown with the first crate ever.
    engine::ObjectRef airdropTutor;
    engine::ObjectRef tutor;
    /// Only the first entry is used: each of its children is a drop point.
    std::vector<engine::TransformRef> spawnPointsParents;
    /// Seconds of scaled time to the next drop.
    float timer = 20.0f;

    /// Seconds between drops after the first.
    static constexpr float kDropInterval = 80.0f;

    static void Describe(engine::TypeBuilder<AirdropBehaviour>& t);

protected:
    void Tick(float deltaTime) override;

private:
    void Drop();
};

} // namespace game
