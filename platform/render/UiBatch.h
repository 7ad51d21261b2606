#pragma once

#include "platform/render/Font.h"
#include "platform/scene/Handle.h"
#include "platform/ui/Ui.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <optional>
#include <string>
#include <vector>

/// The user interface as a list of quads in draw order, gathered without
/// touching the GPU; the renderer draws the whole list with one instanced
/// call. Coordinates are window pixels, y down, as in Ui.h.
///
/// What an element draws, in this order:
///   Image     its colour (opacity in alpha) as a rectangle, a rounded
///             rectangle (shape "rounded", cornerRadius; a sliced image rounds
///             its corners by its drawn border) or a circle (shape "circle");
///             the fill amount cuts it horizontally, vertically or radially
///             from fillOrigin; a sprite naming a known icon (IconFor) draws
///             that icon in the image's colour instead of the flat shape; a
///             sliced image with the picture "glow" draws its border band
///             (the drawn border wide) in full colour and its middle at about
///             half that opacity (a flash with a bright rim).
///   Text      its label in the atlas font, fontSize canvas units high,
///             wrapped to the rect, vertically centred, aligned left,
///             centre or right.
///   Joystick  its knob, displaced by the stick's direction; a joystick
///             without an Image of its own also gets a base ring.
/// A Button tints what it and the elements below it draw: greyed when it is
/// not interactable, darker and slightly smaller while it is held down.

namespace engine {
class Scene;
struct AdOverlay;
struct PurchaseOverlay;
} // namespace engine

namespace engine::render {

enum class QuadMode : int { Shape = 0, Glyph = 1, Ring = 2 };

struct UiQuad {
    /// x, y of the top-left corner, width, height.
    glm::vec4 rect{0.0f};
    /// Straight (not premultiplied) RGBA.
    glm::vec4 colour{1.0f};
    /// Glyphs: the atlas rectangle as fractions of the atlas (u0, v0, u1, v1).
    glm::vec4 uv{0.0f};
    /// Only the part inside (x0, y0, x1, y1) is drawn.
    glm::vec4 clip{-1e9f, -1e9f, 1e9f, 1e9f};
    /// x: QuadMode; y: corner radius (Shape) or line width (Ring), pixels;
    /// z: glyphs: screen pixels per atlas pixel.
    glm::vec4 shape{0.0f};
    /// Radial fills: x the amount (negative: no radial cut), y the origin
    /// (0 top, 1 right, 2 bottom, 3 left), z 1 for clockwise.
    glm::vec4 radial{-1.0f, 0.0f, 1.0f, 0.0f};
    /// x: the turn in radians, anticlockwise on screen; y, z: the offset added
    /// after turning (UiElement::Turned). Shapes, clips and fills are worked
    /// out unturned; only the drawn corners turn.
    glm::vec4 turn{0.0f};
};

/// The touch stick that follows a drag begun on empty ground (InputRouter).
struct FloatingStick {
    glm::vec2 base{0.0f};
    glm::vec2 knob{0.0f};
    float radius = 0.0f;
};

/// What the pointer is doing, for the pressed look of buttons.
struct PointerLook {
    glm::vec2 position{-1.0f};
    bool held = false;
    /// The object whose Button the held pointer went down on.
    ObjectRef pressedButton;
    std::optional<FloatingStick> floatingStick;
};

/// What is drawn over the game: the services' test overlays and app notes.
struct OverlayLook {
    const AdOverlay* advert = nullptr;
    const PurchaseOverlay* purchase = nullptr;
    /// A note for the player at the top of the screen, fading with `noticeAlpha`.
    std::string notice;
    float noticeAlpha = 0.0f;
    /// A line of frame statistics in the top-left corner, when not empty.
    std::string stats;
};

struct UiFrame {
    glm::vec2 window{1.0f};
    std::vector<UiQuad> quads;
};

/// The icon drawn for an image's sprite name, as a code point of the atlas
/// font: names containing coin, energy/bolt/lightning, gem/diamond/crystal,
/// heart/health/life, star, close/cross, check/tick, play/arrow, settings/gear,
/// skull, warning, plus; 0 for any other name (the image draws flat).
char32_t IconFor(std::string_view spriteName);

/// Whether a radial fill of `amount` from `origin` (0 top, 1 right, 2 bottom,
/// 3 left) covers the point at `offset` from the image's centre (pixels,
/// y down). Mirrors the fragment shader.
bool RadialFillCovers(glm::vec2 offset, float amount, int origin, bool clockwise);

/// Adds text laid out in `rect` (see the header comment for the rules).
void AddText(UiFrame& frame, const FontAtlas& font, std::string_view text, const Rect& rect, float pixelSize,
             glm::vec4 colour, TextAlignment alignment);

/// Gathers the elements (UiService::Elements() of this frame) and then the overlays.
void BuildUi(const std::vector<UiElement>& elements, const FontAtlas& font, const PointerLook& pointer,
             const OverlayLook& overlays, glm::vec2 window, UiFrame& out);

/// Where the test overlays put their controls, for drawing and for clicks.
struct OverlayLayout {
    float scale = 1.0f;
    Rect advertClose;
    Rect purchasePanel;
    Rect purchaseConfirm;
    Rect purchaseCancel;
    /// The app's notes (volume, a damaged save) and the frame statistics sit
    /// at the bottom of the window, clear of the battle's top bar and the
    /// menu's title; the statistics line below the note.
    Rect notice;
    Rect stats;
};
OverlayLayout LayoutOverlays(glm::vec2 window);

} // namespace engine::render
