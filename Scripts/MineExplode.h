#pragma once

#include "Scripts/UpgradeScreen/UpgradeMine.h"

#include "platform/effects/Effects.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// A laid mine: the first enemy to touch it sets it off. The blast stuns
/// every ordinary enemy within the mines' blast radius for 5 seconds (bosses
/// are untouched), shows the explosion and takes the mine away. It deals no
/// damage.
class MineExplode : public engine::Component {
public:
    /// The explosion; its object is cloned at each blast.
    engine::Ref<engine::ParticleEffect> explode;
    /// The mine's own object (itself in every copy).
    engine::ObjectRef mine;
    /// Where the blast radius comes from.
    engine::Ref<UpgradeMine> _upgradeMine;

    /// The explosion's clone stands this far above the mine.
    static constexpr float kEffectLift = 1.0f;

    static void Describe(engine::TypeBuilder<MineExplode>& t);

protected:
    void TriggerContact(const engine::Contact& contact) override;

private:
    void Explode();

    std::vector<engine::Collider*> hits_;
};

} // namespace game
