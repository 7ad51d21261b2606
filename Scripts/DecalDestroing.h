#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// A mark that fades away: from its first run, every colour on its object and
/// the objects under it (shape renderers, images) turns to transparent black over 15 seconds of
/// scaled time, and the object is destroyed as the fade ends. For scorch
/// decals, corpses and other clones that would otherwise pile up.
class DecalDestroing : public engine::Component {
public:
    static constexpr float kLife = 15.0f;

    void DestroyDecal();

    /// True when `mark` goes by itself: it carries a DecalDestroing or a
    /// Lifetime. Clones made outside the level root need one.
    static bool CleansItselfUp(const engine::SceneObject& mark);

    static void Describe(engine::TypeBuilder<DecalDestroing>& t);

protected:
    void FirstRun() override;
};

} // namespace game
