#pragma once

#include <glm/vec4.hpp>

namespace engine {

/// Implemented by components whose colour can be tweened (images, labels,
/// shape renderers); TweenRunner::Colour drives it.
class ColourTarget {
public:
    virtual ~ColourTarget() = default;
    virtual glm::vec4 GetColour() const = 0;
    virtual void SetColour(glm::vec4 colour) = 0;
};

} // namespace engine
