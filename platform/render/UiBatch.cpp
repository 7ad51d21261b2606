/*
 * Turns the laid-out interface elements and the overlays into one flat list of textured or shaped
 * quads, where later quads lie over earlier ones. BuildUi is the entry point: it walks the
 * elements in their given order, which must put each parent before its children, and keeps one
 * Tint per depth so that a button's look reaches what is below it. For each element it lets the
 * image, text and joystick helpers append quads, then stamps the element's turn on whatever was
 * appended. The overlays come last and take their rectangles from LayoutOverlays, in units of a
 * 1080 by 1920 design scaled to the window.
 */
#include "platform/render/UiBatch.h"

#include "platform/ads/Ads.h"
#include "platform/input/Input.h"
#include "platform/purchases/Purchases.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace engine::render {

namespace {

/// How a button changes what it and the elements below it draw.
struct Tint {
    // Share of the way from the original colour to its own luminance: 0 keeps the colour, 1
    // removes it.
    float grey = 0.0f;
    float brightness = 1.0f;
    float opacity = 1.0f;
    /// Rects shrink by `shrink` about `centre` (1: not at all).
    glm::vec2 centre{0.0f};
    float shrink = 1.0f;
};

// Greys first, then darkens, then clamps only the RGB part; alpha is multiplied but may stay above
// 1. With the non-interactable look (grey 0.75, brightness 0.85, opacity 0.6), opaque red has luma
// 0.3, so its red becomes (0.25 + 0.225) * 0.85, about 0.40, its green and blue about 0.19 and its
// alpha 0.6.
glm::vec4 Apply(const Tint& t, glm::vec4 c)
{
    const float luma = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    glm::vec3 rgb = glm::mix(glm::vec3(c), glm::vec3(luma), t.grey) * t.brightness;
    return glm::vec4(glm::clamp(rgb, 0.0f, 1.0f), c.a * t.opacity);
}

// Moves both corners towards the tint's centre. With centre x 100 and shrink 0.95, edges at 50 and
// 150 become 52.5 and 147.5.
Rect Apply(const Tint& t, Rect r)
{
    // The exact comparison works because shrink keeps its initial 1 until a pressed button
    // multiplies it, and returning early spares untouched rects any rounding.
    if (t.shrink == 1.0f) {
        return r;
    }
    return Rect{t.centre + (r.min - t.centre) * t.shrink, t.centre + (r.max - t.centre) * t.shrink};
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    // The character is taken as unsigned because std::tolower is undefined for negative values,
    // which bytes above 127 would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// UiQuad stores a corner and a size, whereas Rect stores two corners, so the conversion happens
// here. A negative radius becomes 0, a square corner.
UiQuad ShapeQuad(const Rect& r, glm::vec4 colour, float radius)
{
    UiQuad q;
    q.rect = glm::vec4(r.min, r.Size());
    q.colour = colour;
    q.shape = glm::vec4(static_cast<float>(QuadMode::Shape), std::max(0.0f, radius), 0.0f, 0.0f);
    return q;
}

UiQuad RingQuad(glm::vec2 centre, float radius, float width, glm::vec4 colour)
{
    UiQuad q;
    q.rect = glm::vec4(centre - glm::vec2(radius), glm::vec2(2.0f * radius));
    q.colour = colour;
    q.shape = glm::vec4(static_cast<float>(QuadMode::Ring), width, 0.0f, 0.0f);
    return q;
}

// A square whose corner radius is half its side is a circle, so discs need no quad mode of their
// own.
UiQuad Disc(glm::vec2 centre, float radius, glm::vec4 colour)
{
    return ShapeQuad(Rect{centre - glm::vec2(radius), centre + glm::vec2(radius)}, colour, radius);
}

/// One glyph centred in `rect`, as large as fits.
void AddIcon(UiFrame& frame, const FontAtlas& font, char32_t icon, const Rect& rect, glm::vec4 colour)
{
    // A missing or blank glyph draws nothing at all, so a caller that wants a fallback must check
    // the font first, as AddImage does.
    const Glyph* g = font.Find(icon);
    if (g == nullptr || g->width == 0) {
        return;
    }
    // The outline's box inside the padded atlas rectangle.
    const float inkW = static_cast<float>(g->width - 2 * FontAtlas::kPadding);
    // Fitting by the outline rather than the padded rectangle makes the visible icon fill the box;
    // the padding may then reach beyond it.
    const float inkH = static_cast<float>(g->height - 2 * FontAtlas::kPadding);
    const glm::vec2 size = rect.Size();
    // The smaller ratio keeps the proportions, and the 1-pixel floor avoids dividing by zero. An
    // outline of 40 by 50 in a box of 100 by 100 gives min(2.5, 2) * 0.9 = 1.8.
    const float s = std::min(size.x / std::max(inkW, 1.0f), size.y / std::max(inkH, 1.0f)) * 0.9f;
    const glm::vec2 quadSize(static_cast<float>(g->width) * s, static_cast<float>(g->height) * s);
    UiQuad q;
    q.rect = glm::vec4(rect.Centre() - quadSize * 0.5f, quadSize);
    q.colour = colour;
    const float w = static_cast<float>(font.Width()), h = static_cast<float>(font.Height());
    q.uv = glm::vec4(static_cast<float>(g->x) / w, static_cast<float>(g->y) / h, static_cast<float>(g->x + g->width) / w,
                     static_cast<float>(g->y + g->height) / h);
    q.shape = glm::vec4(static_cast<float>(QuadMode::Glyph), 0.0f, s, 0.0f);
    frame.quads.push_back(q);
}

/// The picture "glow" of a sliced image: its border band in full colour and
/// its middle at kGlowMiddle of that opacity, so that the band's width (the
/// drawn border, which the border factor sets) shows as a bright rim.
void AddGlowFrame(UiFrame& frame, const Image& image, const Rect& r, glm::vec2 scale, const Tint& tint, glm::vec4 colour)
{
    constexpr float kGlowMiddle = 0.55f;
    // Apply can leave alpha above 1. Capping it before the multiplication below keeps the middle
    // at no more than 0.55, so the rim still stands out.
    colour.a = std::min(colour.a, 1.0f);
    const glm::vec2 size = r.Size();
    // At most half the shorter side, so that the middle never turns inside out: a border of 30 on
    // a rect of 100 by 40 becomes 20, which leaves a middle of no height.
    const float band = std::min(image.DrawnBorder() * tint.shrink * scale.x, 0.5f * std::min(size.x, size.y));
    const Rect middle{r.min + glm::vec2(band), r.max - glm::vec2(band)};
    frame.quads.push_back(ShapeQuad(middle, glm::vec4(glm::vec3(colour), colour.a * kGlowMiddle), 0.0f));
    if (band <= 0.0f) {
        return;
    }
    // The top and bottom strips take the full width and the side strips only the height between
    // them. The pieces must not overlap, since translucent colour would be blended twice there and
    // show as brighter corners.
    frame.quads.push_back(ShapeQuad(Rect{r.min, glm::vec2(r.max.x, r.min.y + band)}, colour, 0.0f));
    frame.quads.push_back(ShapeQuad(Rect{glm::vec2(r.min.x, r.max.y - band), r.max}, colour, 0.0f));
    frame.quads.push_back(ShapeQuad(Rect{glm::vec2(r.min.x, middle.min.y), glm::vec2(middle.min.x, middle.max.y)}, colour, 0.0f));
    frame.quads.push_back(ShapeQuad(Rect{glm::vec2(middle.max.x, middle.min.y), glm::vec2(r.max.x, middle.max.y)}, colour, 0.0f));
}

// Picks one of three looks: a known icon, the glow frame or a plain shape. It expects the untinted
// rect and applies the tint itself. Icons and glows return before the fill is cut, so any fill
// above 0 draws them whole.
void AddImage(UiFrame& frame, const FontAtlas& font, const Image& image, const Rect& rect, glm::vec2 scale,
              const Tint& tint)
{
    const glm::vec4 colour = Apply(tint, image.colour);
    // Below this the opacity is less than one step of an 8-bit channel, so the quad would cost
    // work without being seen.
    if (colour.a <= 0.002f) {
        return;
    }
    const Rect r = Apply(tint, rect);
    const glm::vec2 size = r.Size();
    if (size.x <= 0.0f || size.y <= 0.0f) {
        return;
    }
    const float fill = image.FillAmount();
    if (fill <= 0.0f) {
        return;
    }
    // The font is asked as well, so that an icon absent from the atlas falls through to the flat
    // shape instead of leaving a gap.
    if (char32_t icon = image.sprite.empty() ? 0 : IconFor(image.sprite); icon != 0 && font.Find(icon) != nullptr) {
        AddIcon(frame, font, icon, r, colour);
        return;
    }
    if (image.sliced && Lower(image.sprite) == "glow") {
        AddGlowFrame(frame, image, r, scale, tint, colour);
        return;
    }
    float radius = 0.0f;
    const std::string shape = Lower(image.shape);
    // The named shapes win over the sliced border, and an image with none of these keeps radius 0.
    if (shape == "circle") {
        radius = 0.5f * std::min(size.x, size.y);
    } else if (shape == "rounded") {
        radius = image.cornerRadius * tint.shrink * scale.x;
    } else if (image.sliced) {
        radius = image.DrawnBorder() * tint.shrink * scale.x;
    }
    // Corners cannot be rounder than half the shorter side. A "circle" in a rect of 100 by 40
    // therefore gets radius 20 and comes out as a capsule, not an ellipse.
    radius = std::min(radius, 0.5f * std::min(size.x, size.y));
    UiQuad q = ShapeQuad(r, colour, radius);
    if (fill < 1.0f) {
        switch (image.Direction()) {
        case FillDirection::Horizontal:
            // Origin 1 fills from the right, any other value from the left. For a rect from x 100
            // to 300 at fill 0.25, origin 1 shows 250 to 300 and the others 100 to 150. The 1e9
            // bounds leave the remaining sides uncut.
            if (image.fillOrigin == 1) {
                q.clip = glm::vec4(r.max.x - size.x * fill, -1e9f, 1e9f, 1e9f);
            } else {
                q.clip = glm::vec4(-1e9f, -1e9f, r.min.x + size.x * fill, 1e9f);
            }
            break;
        case FillDirection::Vertical:
            // As y grows downwards, origin 1 keeps the top part and any other value the bottom
            // part: from y 100 to 300 at fill 0.25, that is 100 to 150 or 250 to 300.
            if (image.fillOrigin == 1) {
                q.clip = glm::vec4(-1e9f, -1e9f, 1e9f, r.min.y + size.y * fill);
            } else {
                q.clip = glm::vec4(-1e9f, r.max.y - size.y * fill, 1e9f, 1e9f);
            }
            break;
        case FillDirection::Radial:
            // Writing a non-negative amount is what turns the radial cut on, because the default
            // of -1 means none. The origin is clamped as it selects one of four sides.
            q.radial = glm::vec4(fill, static_cast<float>(std::clamp(image.fillOrigin, 0, 3)),
                                 image.fillClockwise ? 1.0f : 0.0f, 0.0f);
            break;
        }
    }
    frame.quads.push_back(q);
}

/// The rim drawn round the sticks' white parts.
constexpr glm::vec4 kStickRim{0.05f, 0.07f, 0.09f, 0.55f};

// Draws the fixed stick from its current direction; all sizes follow from half the shorter side of
// the rect, so a rect without area draws nothing.
void AddJoystick(UiFrame& frame, const Joystick& stick, const Rect& rect, glm::vec2 scale)
{
    const glm::vec2 centre = rect.Centre();
    const float base = 0.5f * std::min(rect.Size().x, rect.Size().y);
    if (base <= 0.0f) {
        return;
    }
    // A stick with its own Image has had that picture drawn by BuildUi already, so the plain base
    // would only cover it.
    if (stick.GetComponent<Image>() == nullptr) {
        frame.quads.push_back(Disc(centre, base, glm::vec4(1.0f, 1.0f, 1.0f, 0.10f)));
        frame.quads.push_back(RingQuad(centre, base, std::max(2.0f, base * 0.06f), glm::vec4(1.0f, 1.0f, 1.0f, 0.45f)));
    }
    const glm::vec2 d = stick.Direction();
    const float reach = stick.range > 0.0f ? stick.range * scale.x : base;
    // The stick's y points up and the window's down, hence the sign change. With base 100, no
    // range set and direction (0, 1), the knob sits 75 pixels above the centre.
    const glm::vec2 knob = centre + glm::vec2(d.x, -d.y) * reach * 0.75f;
    const float alpha = stick.IsDragged() || glm::length(d) > 0.0f ? 0.85f : 0.6f;
    // A dark rim keeps the white knob visible on pale ground (snow).
    frame.quads.push_back(RingQuad(knob, base * 0.46f, std::max(2.0f, base * 0.05f), kStickRim));
    frame.quads.push_back(Disc(knob, base * 0.42f, glm::vec4(1.0f, 1.0f, 1.0f, alpha)));
}

// Base and knob arrive as finished window positions, so unlike AddJoystick this applies neither a
// direction nor a canvas scale. The knob's proportions match the fixed stick's, so keep the two in
// step.
void AddFloatingStick(UiFrame& frame, const FloatingStick& s)
{
    frame.quads.push_back(Disc(s.base, s.radius, glm::vec4(1.0f, 1.0f, 1.0f, 0.10f)));
    frame.quads.push_back(RingQuad(s.base, s.radius, std::max(2.0f, s.radius * 0.06f), glm::vec4(1.0f, 1.0f, 1.0f, 0.45f)));
    frame.quads.push_back(RingQuad(s.base, s.radius * 1.06f, std::max(2.0f, s.radius * 0.04f), kStickRim));
    frame.quads.push_back(RingQuad(s.knob, s.radius * 0.46f, std::max(2.0f, s.radius * 0.05f), kStickRim));
    frame.quads.push_back(Disc(s.knob, s.radius * 0.42f, glm::vec4(1.0f, 1.0f, 1.0f, 0.85f)));
}

Rect Centred(glm::vec2 centre, glm::vec2 size)
{
    return Rect{centre - size * 0.5f, centre + size * 0.5f};
}

void AddAdvert(UiFrame& frame, const FontAtlas& font, const AdOverlay& ad, const OverlayLayout& layout, glm::vec2 window)
{
    const float s = layout.scale;
    frame.quads.push_back(ShapeQuad(Rect{{0.0f, 0.0f}, window}, glm::vec4(0.05f, 0.06f, 0.09f, 0.96f), 0.0f));
    const glm::vec2 c = window * 0.5f;
    const Rect panel = Centred(c - glm::vec2(0.0f, 80.0f * s), glm::vec2(760.0f, 520.0f) * s);
    frame.quads.push_back(ShapeQuad(panel, glm::vec4(0.16f, 0.2f, 0.3f, 1.0f), 36.0f * s));
    AddText(frame, font, ad.title, Rect{panel.min + glm::vec2(0.0f, 40.0f * s), {panel.max.x, panel.min.y + 160.0f * s}},
            72.0f * s, glm::vec4(1.0f), TextAlignment::Centre);
    char line[64];
    if (ad.rewardEarned) {
        std::snprintf(line, sizeof line, "Reward earned");
    } else {
        // Rounding up keeps the count at 1 until the time is really over: 4.2 seconds show as 5
        // and 0.2 as 1. The floor at 0 prevents a negative count.
        std::snprintf(line, sizeof line, "Reward in %d s", static_cast<int>(std::ceil(std::max(ad.secondsLeft, 0.0f))));
    }
    AddText(frame, font, line, Rect{{panel.min.x, panel.min.y + 200.0f * s}, {panel.max.x, panel.min.y + 320.0f * s}},
            56.0f * s, glm::vec4(1.0f, 0.85f, 0.3f, 1.0f), TextAlignment::Centre);
    // AddText returns at once for an empty string, so nothing is drawn until the close button is
    // shown.
    AddText(frame, font, ad.closeShown ? "Closing now earns nothing" : "",
            Rect{{panel.min.x, panel.min.y + 360.0f * s}, {panel.max.x, panel.min.y + 460.0f * s}}, 36.0f * s,
            glm::vec4(0.8f, 0.85f, 0.95f, 1.0f), TextAlignment::Centre);
    if (ad.closeShown) {
        // Taken from the shared layout so that the drawn button and its clickable area coincide.
        // The rect is square, which lets half its width serve as the radius.
        const Rect& close = layout.advertClose;
        const float r = 0.5f * close.Size().x;
        frame.quads.push_back(Disc(close.Centre(), r, glm::vec4(1.0f, 1.0f, 1.0f, 0.9f)));
        AddIcon(frame, font, 0x2715, Centred(close.Centre(), close.Size() * 0.5f), glm::vec4(0.1f, 0.1f, 0.15f, 1.0f));
    }
}

void AddPurchase(UiFrame& frame, const FontAtlas& font, const PurchaseOverlay& p, const OverlayLayout& layout,
                 glm::vec2 window)
{
    const float s = layout.scale;
    frame.quads.push_back(ShapeQuad(Rect{{0.0f, 0.0f}, window}, glm::vec4(0.0f, 0.0f, 0.0f, 0.6f), 0.0f));
    const Rect& panel = layout.purchasePanel;
    frame.quads.push_back(ShapeQuad(panel, glm::vec4(0.96f, 0.96f, 0.98f, 1.0f), 40.0f * s));
    const glm::vec4 ink(0.12f, 0.13f, 0.18f, 1.0f);
    // Gives a text row in design units below the panel's top, inset by 40 at each side. At scale
    // 0.5, band(130, 90) runs from 65 to 110 pixels below the top.
    auto band = [&](float top, float height) {
        return Rect{{panel.min.x + 40.0f * s, panel.min.y + top * s}, {panel.max.x - 40.0f * s, panel.min.y + (top + height) * s}};
    };
    AddText(frame, font, "Test store", band(30.0f, 90.0f), 60.0f * s, ink, TextAlignment::Centre);
    AddText(frame, font, p.product.title.empty() ? p.product.id : p.product.title, band(130.0f, 90.0f), 48.0f * s, ink,
            TextAlignment::Centre);
    AddText(frame, font, p.product.price, band(220.0f, 80.0f), 48.0f * s, glm::vec4(0.1f, 0.5f, 0.2f, 1.0f),
            TextAlignment::Centre);
    AddText(frame, font, "No payment is taken", band(300.0f, 60.0f), 34.0f * s, glm::vec4(0.4f, 0.42f, 0.5f, 1.0f),
            TextAlignment::Centre);
    frame.quads.push_back(ShapeQuad(layout.purchaseConfirm, glm::vec4(0.2f, 0.65f, 0.3f, 1.0f), 28.0f * s));
    AddText(frame, font, "Buy", layout.purchaseConfirm, 48.0f * s, glm::vec4(1.0f), TextAlignment::Centre);
    frame.quads.push_back(ShapeQuad(layout.purchaseCancel, glm::vec4(0.55f, 0.57f, 0.62f, 1.0f), 28.0f * s));
    AddText(frame, font, "Cancel", layout.purchaseCancel, 48.0f * s, glm::vec4(1.0f), TextAlignment::Centre);
}

} // namespace

// Finds the words anywhere in the lower-cased name, and the first matching row wins, so the order
// of the table matters: "GoldStar" gives the coin's icon because that row precedes the star's.
char32_t IconFor(std::string_view spriteName)
{
    const std::string name = Lower(spriteName);
    struct Entry {
        std::array<std::string_view, 3> words;
        char32_t icon;
    };
    static constexpr Entry kIcons[] = {
        {{"coin", "gold", "money"}, 0x25CF},  {{"energy", "bolt", "lightning"}, 0x26A1},
        {{"gem", "diamond", "crystal"}, 0x25C6}, {{"heart", "health", "life"}, 0x2665},
        {{"star", "", ""}, 0x2605},           {{"close", "cross", ""}, 0x2715},
        {{"check", "tick", ""}, 0x2714},      {{"play", "arrow", ""}, 0x25B6},
        {{"settings", "gear", ""}, 0x2699},   {{"skull", "", ""}, 0x2620},
        {{"warning", "alert", ""}, 0x26A0},   {{"plus", "add", ""}, 0x271A},
        {{"shield", "", ""}, 0x2B22},         {{"armour", "armor", ""}, 0x25A3},
    };
    for (const Entry& e : kIcons) {
        for (std::string_view w : e.words) {
            // A search for an empty word succeeds at position 0 of any name, so unused slots must
            // be skipped or they would match everything.
            if (!w.empty() && name.find(w) != std::string::npos) {
                return e.icon;
            }
        }
    }
    return 0;
}

// Measures the angle from the origin's direction to the point and compares it with the filled
// share of a full turn. For amount 0.25, origin 0, clockwise, the offset (1, -1) lies 45 degrees
// round and is covered, while (1, 1) lies at 135 and is not.
bool RadialFillCovers(glm::vec2 offset, float amount, int origin, bool clockwise)
{
    if (amount >= 1.0f) {
        return true;
    }
    // Without this, an empty fill would still cover the points exactly on the starting ray, where
    // the angle is 0.
    if (amount <= 0.0f) {
        return false;
    }
    static constexpr glm::vec2 kOrigins[] = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};
    const glm::vec2 o = kOrigins[std::clamp(origin, 0, 3)];
    // With y down, atan2 grows clockwise on screen.
    float a = std::atan2(offset.y, offset.x) - std::atan2(o.y, o.x);
    if (!clockwise) {
        a = -a;
    }
    const float turn = glm::two_pi<float>();
    // The difference may be negative and fmod keeps the sign, so a turn is added and the remainder
    // taken again. This maps -90 degrees to 270.
    a = std::fmod(std::fmod(a, turn) + turn, turn);
    return a <= amount * turn;
}

// Wraps the text to the rect's width and centres the block of lines vertically. Nothing is
// clipped, so a block taller than the rect sticks out equally above and below.
void AddText(UiFrame& frame, const FontAtlas& font, std::string_view text, const Rect& rect, float pixelSize,
             glm::vec4 colour, TextAlignment alignment)
{
    if (text.empty() || pixelSize <= 0.5f || colour.a <= 0.002f) {
        return;
    }
    const std::u32string decoded = DecodeUtf8(text);
    const float s = pixelSize / FontAtlas::kBakeSize;
    const std::vector<TextLine> lines = WrapText(font, decoded, pixelSize, std::max(rect.Size().x, 1.0f));
    const float lineHeight = font.LineHeight() * s;
    // The block's top plus the ascent gives the first baseline. With the centre at y 100, two
    // lines of 20 pixels and an ascent of 16, the baselines are 96 and 116.
    float baseline = rect.Centre().y - 0.5f * lineHeight * static_cast<float>(lines.size()) + font.Ascent() * s;
    const float w = static_cast<float>(font.Width()), h = static_cast<float>(font.Height());
    for (const TextLine& line : lines) {
        float pen = alignment == TextAlignment::Left    ? rect.min.x
                    : alignment == TextAlignment::Right ? rect.max.x - line.width
                                                        : rect.Centre().x - 0.5f * line.width;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Glyph* g = font.GlyphFor(decoded[i]);
            if (g == nullptr) {
                continue;
            }
            // A glyph without a picture, such as a space, adds no quad but must still advance the
            // pen.
            if (g->width > 0 && g->height > 0) {
                UiQuad q;
                q.rect = glm::vec4(pen + g->left * s, baseline + g->top * s, static_cast<float>(g->width) * s,
                                   static_cast<float>(g->height) * s);
                q.colour = colour;
                q.uv = glm::vec4(static_cast<float>(g->x) / w, static_cast<float>(g->y) / h,
                                 static_cast<float>(g->x + g->width) / w, static_cast<float>(g->y + g->height) / h);
                q.shape = glm::vec4(static_cast<float>(QuadMode::Glyph), 0.0f, s, 0.0f);
                frame.quads.push_back(q);
            }
            pen += g->advance * s;
            // Kerning applies only between neighbours on the same line; the character after a line
            // break must not shift anything.
            if (i + 1 < line.end) {
                pen += font.Kerning(decoded[i], decoded[i + 1]) * s;
            }
        }
        baseline += lineHeight;
    }
}

// Depends on the window size alone, so drawing and click tests agree as long as both pass the same
// size.
OverlayLayout LayoutOverlays(glm::vec2 window)
{
    OverlayLayout l;
    // The smaller ratio makes the whole design fit either way round: a window of 1920 by 1080
    // gives min(1.78, 0.5625) = 0.5625.
    l.scale = std::min(window.x / 1080.0f, window.y / 1920.0f);
    const float s = l.scale;
    const float close = 120.0f * s;
    l.advertClose = Rect{{window.x - close - 40.0f * s, 40.0f * s}, {window.x - 40.0f * s, 40.0f * s + close}};
    const glm::vec2 c = window * 0.5f;
    l.purchasePanel = Centred(c, glm::vec2(840.0f, 620.0f) * s);
    const float top = l.purchasePanel.min.y + 420.0f * s;
    l.purchaseConfirm = Rect{{c.x + 20.0f * s, top}, {c.x + 360.0f * s, top + 140.0f * s}};
    l.purchaseCancel = Rect{{c.x - 360.0f * s, top}, {c.x - 20.0f * s, top + 140.0f * s}};
    // The text size here must match the one BuildUi uses for the statistics line, including the
    // 14-pixel minimum that keeps it legible in small windows. At scale 0.5 it is 15 pixels, so
    // the row is 19.5 high.
    const float statsHeight = std::max(14.0f, 30.0f * s) * 1.3f;
    l.stats = Rect{{8.0f, window.y - statsHeight - 6.0f}, {window.x, window.y - 6.0f}};
    l.notice = Rect{{40.0f * s, l.stats.min.y - 200.0f * s}, {window.x - 40.0f * s, l.stats.min.y - 20.0f * s}};
    return l;
}

void BuildUi(const std::vector<UiElement>& elements, const FontAtlas& font, const PointerLook& pointer,
             const OverlayLook& overlays, glm::vec2 window, UiFrame& out)
{
    out.quads.clear();
    out.window = window;
    std::vector<Tint> tints; // by depth: what the element at that depth passes down
    // Null unless the pointer is held, so that a button pressed earlier does not keep its pressed
    // look.
    const SceneObject* pressed = pointer.held ? pointer.pressedButton.Get() : nullptr;

    for (const UiElement& e : elements) {
        // Drops the entries of earlier siblings and their descendants, leaving the ancestors with
        // the parent last. For depths 0, 1, 2, 1 the final element cuts three entries to one and
        // inherits from the root, not from its sibling.
        tints.resize(static_cast<size_t>(std::max(e.depth, 0)));
        Tint tint = tints.empty() ? Tint{} : tints.back();
        const SceneObject& object = *e.object;
        const size_t firstQuad = out.quads.size();
        // Computed before the button's own shrink, so pressing does not pull the edge away from a
        // pointer near it, which would make the pressed look flicker.
        const Rect rect = Apply(tint, e.rect);
        if (const Button* button = object.GetComponent<Button>(); button != nullptr && button->IsActiveAndEnabled()) {
            if (!button->IsInteractable()) {
                // Grey is set while the other two multiply, so nested disabled buttons are equally
                // grey but ever fainter: two levels give opacity 0.36.
                tint.grey = 0.75f;
                tint.brightness *= 0.85f;
                tint.opacity *= 0.6f;
            } else if (pressed == &object && rect.Contains(pointer.position)) {
                tint.brightness *= 0.78f;
                tint.centre = rect.Centre();
                tint.shrink *= 0.95f;
            }
        }
        const Joystick* stick = object.GetComponent<Joystick>();
        const bool liveStick = stick != nullptr && stick->IsActiveAndEnabled();
        // While a floating stick is dragged it is the only stick on screen:
        // the fixed one (its own picture included) steps aside.
        const bool stickAside = liveStick && pointer.floatingStick.has_value();
        for (const auto& c : object.Components()) {
            if (!c->IsActiveAndEnabled() || stickAside) {
                continue;
            }
            if (const auto* image = dynamic_cast<const Image*>(c.get())) {
                // Gets the untouched e.rect, because AddImage applies the tint; passing the
                // already tinted rect would shrink it twice.
                AddImage(out, font, *image, e.rect, e.scale, tint);
            } else if (const auto* text = dynamic_cast<const Text*>(c.get())) {
                AddText(out, font, text->text, Apply(tint, e.rect), text->fontSize * e.scale.y * tint.shrink,
                        Apply(tint, text->colour), text->Alignment());
            }
        }
        // Drawn after the components so that the knob lies over the stick's own picture.
        if (liveStick && !stickAside) {
            AddJoystick(out, *stick, rect, e.scale);
        }
        // Covers every quad this element has added, whichever helper made it. Children are not
        // included, as each element applies its own turn.
        if (e.turn != 0.0f) {
            for (size_t i = firstQuad; i < out.quads.size(); ++i) {
                out.quads[i].turn = glm::vec4(glm::radians(e.turn), e.turnOffset, 0.0f);
            }
        }
        // Pushed after the button's changes so that the children inherit them; the list is now
        // depth + 1 long, as the next resize expects.
        tints.push_back(tint);
    }

    if (pointer.floatingStick) {
        AddFloatingStick(out, *pointer.floatingStick);
    }
    const OverlayLayout layout = LayoutOverlays(window);
    if (!overlays.notice.empty() && overlays.noticeAlpha > 0.0f) {
        const float s = layout.scale;
        const Rect band = layout.notice;
        out.quads.push_back(ShapeQuad(band, glm::vec4(0.55f, 0.12f, 0.1f, 0.92f * overlays.noticeAlpha), 30.0f * s));
        AddText(out, font, overlays.notice, Rect{band.min + glm::vec2(30.0f * s, 0.0f), band.max - glm::vec2(30.0f * s, 0.0f)},
                38.0f * s, glm::vec4(1.0f, 1.0f, 1.0f, overlays.noticeAlpha), TextAlignment::Centre);
    }
    // The order of these blocks decides what covers what: an advert hides the purchase panel and
    // the notice, and the statistics stay readable above everything.
    if (overlays.purchase != nullptr && overlays.purchase->visible) {
        AddPurchase(out, font, *overlays.purchase, layout, window);
    }
    if (overlays.advert != nullptr && overlays.advert->visible) {
        AddAdvert(out, font, *overlays.advert, layout, window);
    }
    if (!overlays.stats.empty()) {
        const float px = std::max(14.0f, 30.0f * layout.scale);
        const Rect r = layout.stats;
        // The backdrop is as wide as the measured text plus 16 pixels: the 8 by which the layout
        // indents the line and 8 more after it.
        out.quads.push_back(ShapeQuad(Rect{{0.0f, r.min.y - 4.0f}, {font.Measure(DecodeUtf8(overlays.stats), px) + 16.0f, window.y}},
                                      glm::vec4(0.0f, 0.0f, 0.0f, 0.5f), 0.0f));
        AddText(out, font, overlays.stats, r, px, glm::vec4(1.0f, 1.0f, 0.6f, 1.0f), TextAlignment::Left);
    }
}

} // namespace engine::render
