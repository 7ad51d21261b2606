/*
 * Resizes and shifts the object each tick to follow a meter's fill, working from the pose stored
 * on the first run so that nothing accumulates between frames.
 */
#include "Scripts/WorldBar.h"

#include <algorithm>

namespace game {

namespace {

// A shape scaled to nothing along one axis has no sensible normals.
constexpr float kThinnest = 0.001f;

} // namespace

void WorldBar::Describe(engine::TypeBuilder<WorldBar>& t)
{
    t.Field("meter", &WorldBar::meter).Field("width", &WorldBar::width);
}

void WorldBar::FirstRun()
{
    restPosition_ = GetTransform().LocalPosition();
    restScale_ = GetTransform().LocalScale();
}

void WorldBar::Tick(float)
{
    const engine::Image* image = meter.Get();
    if (image == nullptr) {
        return;
    }
    const float fill = image->FillAmount();
    engine::Transform& self = GetTransform();
    self.SetLocalScale(glm::vec3(restScale_.x * std::max(fill, kThinnest), restScale_.y, restScale_.z));
    // Half the lost length keeps the left end of a centred shape still: with width 2, scale 1 and
    // fill 0.25 the centre moves 0.75 left.
    self.SetLocalPosition(restPosition_ - glm::vec3((1.0f - fill) * width * restScale_.x * 0.5f, 0.0f, 0.0f));
}

} // namespace game
