#pragma once

#include "platform/effects/Effects.h"
#include "platform/scene/Scene.h"

namespace game {

/// The ultimate strike's bomb. Each activation starts a drop from
/// `bombSpawnPoint` with the siren; the bomb falls under its own physics and,
/// on touching the "Ground", shows `disableCanvas` (the white flash), has the
/// first spawner lay the scorch decal and clear the field two seconds later,
/// plays the nuclear blast 2 units above the impact and switches itself off.
/// Switched off, it waits at `bombSpawnPoint`, at rest.
class BombAttack : public engine::Component {
public:
    /// Where every drop starts.
    engine::TransformRef bombSpawnPoint;
    /// The blast shown at impact.
    engine::Ref<engine::ParticleEffect> nukeExplosion;
    /// The scorch decal the spawner lays where the bomb struck.
    engine::TemplateRef explodeDecal;
    /// Switched on at impact.
    engine::ObjectRef disableCanvas;

    /// How far above the impact the blast plays.
    static constexpr float kBlastHeight = 2.0f;

    static void Describe(engine::TypeBuilder<BombAttack>& t);

protected:
    void Activated() override;
    void Deactivated() override;
    void TriggerContact(const engine::Contact& contact) override;

private:
    /// Back to the spawn point, with no speed left from the last drop.
    void ReturnToSpawnPoint();
};

} // namespace game
