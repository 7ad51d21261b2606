#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// Text: one TrueType font baked at start into a signed-distance atlas
/// (stb_truetype), so that one small texture draws crisp text at every size.
/// Atlas texels hold the distance to the glyph's outline: 128 on the
/// outline, more inside, kDistancePerUnit atlas pixels per step of 1/255.

namespace engine::render {

/// A glyph as baked: where it lies in the atlas and how it sits on the
/// baseline, in pixels at the bake size (y down, the pen on the baseline).
struct Glyph {
    /// Atlas rectangle, texels.
    int x = 0, y = 0, width = 0, height = 0;
    /// Offset of the rectangle's top-left corner from the pen.
    float left = 0.0f, top = 0.0f;
    float advance = 0.0f;
};

class FontAtlas {
public:
    /// Glyph height (ascent to descent) at which the atlas is baked.
    static constexpr float kBakeSize = 48.0f;
    /// Atlas pixels of empty border around each glyph's outline.
    static constexpr int kPadding = 6;
    /// Atlas value of the outline and its change per atlas pixel of distance.
    static constexpr int kOnEdge = 128;
    static constexpr float kDistancePerPixel = 128.0f / kPadding;

    /// Bakes the font in `ttf` (the bytes of a .ttf file). On failure returns
    /// nothing and says why in `error`.
    static std::optional<FontAtlas> FromMemory(std::vector<uint8_t> ttf, std::string& error);
    static std::optional<FontAtlas> FromFile(const std::filesystem::path& file, std::string& error);

    int Width() const { return width_; }
    int Height() const { return height_; }
    /// One byte per texel, rows top to bottom.
    const std::vector<uint8_t>& Pixels() const { return pixels_; }

    /// At the bake size: the distance from the top of a line to the baseline,
    /// and the height of a line.
    float Ascent() const { return ascent_; }
    float LineHeight() const { return lineHeight_; }

    /// The glyph of a code point, or nullptr when the font has none.
    const Glyph* Find(char32_t codePoint) const;
    /// The glyph drawn for a code point: its own, or '?' when it has none.
    const Glyph* GlyphFor(char32_t codePoint) const;
    /// Extra advance between two code points at the bake size (kerning).
    float Kerning(char32_t a, char32_t b) const;
    /// Width of a run of text drawn `pixelSize` high.
    float Measure(std::u32string_view text, float pixelSize) const;

private:
    FontAtlas() = default;

    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    float ascent_ = 0.0f, lineHeight_ = 0.0f;
    std::unordered_map<char32_t, Glyph> glyphs_;
    std::unordered_map<uint64_t, float> kerning_;
};

/// Decodes UTF-8; a malformed byte becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

/// One line of laid-out text: [begin, end) of the decoded text and its width.
struct TextLine {
    size_t begin = 0;
    size_t end = 0;
    float width = 0.0f;
};

/// Breaks text into lines at '\n' and, where a line would be wider than
/// `maxWidth` (pixels, at `pixelSize`), at the last space before that; a
/// single word wider than the line stays whole. Spaces at a wrap are dropped.
std::vector<TextLine> WrapText(const FontAtlas& font, std::u32string_view text, float pixelSize, float maxWidth);

/// Where to find a font when none is given: `preferred` first (if it names a
/// file), then DejaVu Sans in the usual font folders of the system and the
/// user, then any DejaVu or other TrueType file found under them. Empty
/// when there is none.
std::filesystem::path FindFontFile(const std::filesystem::path& preferred = {});

} // namespace engine::render
