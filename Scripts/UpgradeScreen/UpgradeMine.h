#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// The mines' upgrade and the blast radius every mine reads. It lives outside
/// the upgrade panel, so it outlives battles: only the mine layer's
/// MineDeactive puts it back.
class UpgradeMine : public engine::Component {
public:
    /// The mine layer, hidden until the first pick.
    engine::ObjectRef mine;
    /// The radius marker, scaled to `radius`.
    engine::ObjectRef mineRadius;
    /// Picks so far.
    int upgradeLevel = 0;
    /// The blast radius is `radius` + 2.
    float radius = 1.0f;

    static constexpr float kStartRadius = 1.0f;
    static constexpr float kRadiusStep = 0.2f;
    static constexpr float kBlastMargin = 2.0f;

    /// First pick: shows the mine layer. Every later pick: radius + 0.2 and the marker rescaled.
    void Upgrade();
    /// How far a mine's blast reaches.
    float BlastRadius() const { return radius + kBlastMargin; }

    static void Describe(engine::TypeBuilder<UpgradeMine>& t);
};

} // namespace game
