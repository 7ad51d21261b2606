#pragma once

#include "platform/render/Font.h"
#include "platform/render/Png.h"
#include "platform/render/UiBatch.h"
#include "platform/render/WorldBatch.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>

/// The OpenGL 3.3 core renderer. Needs a current context (GameWindow makes
/// one). One frame is, in this order:
///   1. clear to the camera's background;
///   2. opaque shapes, one instanced call per mesh kind (depth on);
///   3. blob shadows, one call (depth test, no depth writes);
///   4. see-through shapes, one call per mesh kind, far to near;
///   5. particle billboards, one call, premultiplied alpha;
///   6. the user interface, one call, in draw order.
/// Lighting: one directional light from above and behind the camera's usual
/// place, with a sky-to-ground ambient term and a faint rim.

namespace engine::render {

struct RenderStats {
    int drawCalls = 0;
    size_t instances = 0;
    size_t uiQuads = 0;
};

class GlRenderer {
public:
    /// Builds the meshes, shaders and the font texture. nullptr (and why, in
    /// `error`) when the context cannot run them.
    static std::unique_ptr<GlRenderer> Create(const FontAtlas& font, std::string& error);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Draws one frame into the default framebuffer of `drawable` pixels.
    void Draw(const WorldFrame& world, const UiFrame& ui, glm::ivec2 drawable);
    /// What the last frame drew.
    const RenderStats& Stats() const { return stats_; }
    /// The back buffer as drawn (call before swapping), rows top to bottom.
    Picture ReadPixels(glm::ivec2 drawable) const;

private:
    GlRenderer() = default;
    struct State;
    std::unique_ptr<State> state_;
    RenderStats stats_;
};

} // namespace engine::render
