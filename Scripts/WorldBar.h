#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

namespace game {

/// Shows a fill meter in the world, for bars that float over a unit: the
/// object (a bar shape `width` long along its local x) shrinks towards its
/// left end as the meter empties. The meter itself need not be drawn.
class WorldBar : public engine::Component {
public:
    /// The fill meter shown.
    engine::Ref<engine::Image> meter;
    /// The bar's full length along local x.
    float width = 1.0f;

    static void Describe(engine::TypeBuilder<WorldBar>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;

private:
    glm::vec3 restPosition_{0.0f};
    glm::vec3 restScale_{1.0f};
};

} // namespace game
