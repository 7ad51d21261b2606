#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Drops the experience gems that dead enemies and bosses leave.
class SpawnGem : public engine::Component {
public:
    static SpawnGem* singletone;

    /// The gem template: inactive, tagged "Gem", with its Gem component
    /// switched off, a collider and the player reference filled in.
    engine::ObjectRef gem;

    ~SpawnGem() override;

    /// Drops one gem half a unit below `place`, with the template's rotation,
    /// under the level root.
    void PlaceGem(const engine::Transform& place);

    static void Describe(engine::TypeBuilder<SpawnGem>& t);

protected:
    void Created() override;
};

} // namespace game
