#pragma once

#include "platform/render/View.h"

namespace engine {
class Scene;
}

namespace app {

/// The crowd of the frame-rate test: `count` enemies of five shapes each
/// (body, head, two legs, gun) with a running Animator, spread over the
/// ground the camera sees and walking in small circles so that every
/// transform changes every frame.
void AddBenchCrowd(engine::Scene& scene, const engine::render::CameraView& camera, float fieldOfView, float aspect,
                   int count);

} // namespace app
