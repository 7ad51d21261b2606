#pragma once

#include "platform/effects/Effects.h"
#include "platform/scene/Scene.h"

#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace engine {
class Preferences;
}

namespace game {

/// How a figure looks in the colour-safe palette (a choice of the settings):
/// colours that people who see red and green alike can tell apart, and a
/// shape that tells the kind of figure apart without colour at all.
///   - every shape under the object whose colour is from[i] takes to[i];
///   - every shape under the object whose mesh is `meshFrom` takes `meshTo`
///     (a gem's sphere becomes a cube, an enemy bullet a cube);
///   - every object of `marks` shows only in that palette (the marks above
///     heads: a cone over an enemy, a cube over an ally).
/// Switching back gives every shape its own colour and mesh again. Figures
/// made from a template apply the palette as they come alive.
class PaletteLook : public engine::Component {
    // What every Tick reads comes first, next to the component's own fields:
    // a crowd's tick walk then fetches one or two of its cache lines.
    engine::ServiceCache<engine::Preferences> preferences_;

public:
    /// Whether the figure wears the colour-safe palette now.
    bool colourSafe = false;
    std::vector<glm::vec4> from;
    std::vector<glm::vec4> to;
    std::string meshFrom;
    std::string meshTo;
    std::vector<engine::ObjectRef> marks;

    /// Puts the figure in the palette `safe` chooses.
    void Wear(bool safe);
    /// Puts the figure in the palette the player chose.
    void Refresh();

    static void Describe(engine::TypeBuilder<PaletteLook>& t);

protected:
    void Activated() override;
    void Tick(float deltaTime) override;

private:
    bool Wanted() const;
};

} // namespace game
