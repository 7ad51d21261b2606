#pragma once

#include "platform/effects/Effects.h"
#include "platform/scene/Scene.h"

namespace game {

/// A thrown boss grenade: lands on the ground, shows its marker and explodes
/// two seconds later, hurting the player once if close.
class Granade : public engine::Component {
public:
    /// The explosion to clone.
    engine::Ref<engine::ParticleEffect> explode;

    void Explode();

    static void Describe(engine::TypeBuilder<Granade>& t);

protected:
    void TriggerContact(const engine::Contact& contact) override;

private:
    bool landed_ = false;
};

} // namespace game
