/*
 * Bakes a TrueType font once into a distance-field atlas with glyph metrics and kerning, then
 * answers lookups and text measurements from that without touching the font again. FromFile reads
 * the bytes and hands them to FromMemory, which bakes the glyphs, packs their rectangles into
 * shelves, copies them into the pixel buffer and reads the kerning, in that order. Metrics are
 * kept in pixels at kBakeSize, and Measure scales their sum to the size asked for. DecodeUtf8
 * produces the code points that Measure and WrapText take, and FindFontFile looks for a path to
 * give to FromFile.
 */
#include "platform/render/Font.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine::render {

namespace {

/// What the atlas holds: printable ASCII and Latin-1, typographic marks and
/// the symbols the user interface draws as icons.
std::vector<char32_t> Repertoire()
{
    // Printable ASCII has to stay in the list: GlyphFor falls back to '?', and ReadKerning covers
    // just this range. U+FFFD is among the extras because DecodeUtf8 puts it in place of malformed
    // bytes. The gap from 127 to 159 holds control codes, which have nothing to draw.
    std::vector<char32_t> out;
    for (char32_t c = 32; c < 127; ++c) {
        out.push_back(c);
    }
    for (char32_t c = 160; c < 256; ++c) {
        out.push_back(c);
    }
    // 0x0445: the Cyrillic ha of the wheel's "Gold х2".
    const char32_t extra[] = {0x0445, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2212,
                              0x2190, 0x2191, 0x2192, 0x2193, 0x2196, 0x2197, 0x2198, 0x2199, 0x221E, 0x231B, 0x25B2, 0x25B6, 0x25BC, 0x25C0,
                              0x25C6, 0x25CF, 0x25CB, 0x2605, 0x2606, 0x2620, 0x2622, 0x2639, 0x263A, 0x2665,
                              0x2666, 0x2699, 0x26A0, 0x26A1, 0x2713, 0x2714, 0x2715, 0x2716, 0x271A, 0x2726,
                              0x25A3, 0x2B22, 0xFFFD};
    out.insert(out.end(), std::begin(extra), std::end(extra));
    return out;
}

// The first code point fills the high 32 bits and the second the low 32, so the order counts: 'A'
// (0x41) then 'V' (0x56) gives 0x0000004100000056, a different key from 'V' then 'A'.
uint64_t PairKey(char32_t a, char32_t b)
{
    return (static_cast<uint64_t>(a) << 32) | static_cast<uint64_t>(b);
}

/// One glyph's distance field, before it is placed in the atlas.
struct BakedGlyph {
    char32_t codePoint;
    int glyphIndex;
    // Allocated by stb_truetype and owned by hand: CopyIntoAtlas frees it. Null for a glyph
    // without an outline, such as the space.
    unsigned char* sdf;
    int w, h, xoff, yoff;
};

/// Where each baked glyph goes, and the atlas height that holds them all.
struct ShelfPacking {
    static constexpr int kWidth = 1024;
    // Top-left corners in the order of the baked list, not in packing order, so place[i] belongs
    // to baked[i].
    std::vector<std::pair<int, int>> place;
    int height = 64;
};

/// The distance fields of every glyph of the repertoire the font has (the
/// space always, even without a glyph of its own).
std::vector<BakedGlyph> BakeGlyphs(const stbtt_fontinfo& info, float scale)
{
    std::vector<BakedGlyph> baked;
    for (char32_t c : Repertoire()) {
        const int index = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
        // Index 0 means the font lacks the code point. Skipping it lets Find return nullptr and
        // GlyphFor substitute '?', rather than storing the font's missing-glyph shape many times
        // over.
        if (index == 0 && c != U' ') {
            continue;
        }
        // The zero sizes matter: for an empty outline stb_truetype returns null without writing
        // them, and the packing and copying then see a 0 by 0 rectangle.
        BakedGlyph b{c, index, nullptr, 0, 0, 0, 0};
        b.sdf = stbtt_GetGlyphSDF(&info, scale, index, FontAtlas::kPadding, FontAtlas::kOnEdge,
                                  FontAtlas::kDistancePerPixel, &b.w, &b.h, &b.xoff, &b.yoff);
        baked.push_back(b);
    }
    return baked;
}

/// Shelf packing, tallest first, one texel apart; the height a power of two.
ShelfPacking PackShelves(const std::vector<BakedGlyph>& baked)
{
    std::vector<size_t> order(baked.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // With the tallest first, a shelf's first glyph sets its height and the later ones waste
    // little space above the next shelf. Only indices are sorted, so the baked list keeps its
    // order.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return baked[a].h > baked[b].h; });
    ShelfPacking packing;
    packing.place.resize(baked.size());
    int x = 1, y = 1, shelf = 0;
    for (size_t i : order) {
        const BakedGlyph& b = baked[i];
        // The extra 1 keeps the last column free. A glyph 40 wide still fits at x = 983 (983 + 40
        // + 1 = 1024), but at x = 984 it starts a new shelf. The empty texels between glyphs keep
        // filtered sampling from picking up a neighbour.
        if (x + b.w + 1 > ShelfPacking::kWidth) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        packing.place[i] = {x, y};
        x += b.w + 1;
        shelf = std::max(shelf, b.h);
    }
    // The last shelf has not been added to y yet, so its height counts here. With y = 200 and a
    // shelf of 50 the need is 251, and the height doubles from 64 through 128 to 256.
    while (packing.height < y + shelf + 1) {
        packing.height *= 2;
    }
    return packing;
}

/// Copies every distance field to its place (freeing it) and lists the glyphs.
void CopyIntoAtlas(const stbtt_fontinfo& info, float scale, const std::vector<BakedGlyph>& baked,
                   const ShelfPacking& packing, std::vector<uint8_t>& pixels,
                   std::unordered_map<char32_t, Glyph>& glyphs)
{
    constexpr int kWidth = ShelfPacking::kWidth;
    for (size_t i = 0; i < baked.size(); ++i) {
        const BakedGlyph& b = baked[i];
        Glyph g;
        g.x = packing.place[i].first;
        g.y = packing.place[i].second;
        g.width = b.w;
        g.height = b.h;
        // The offsets already include the kPadding border, so the whole atlas rectangle can be
        // placed at the pen without correcting for it.
        g.left = static_cast<float>(b.xoff);
        g.top = static_cast<float>(b.yoff);
        int advance = 0, bearing = 0;
        // Advances come in font units and need the same scale as the outlines. The bearing is read
        // but not kept, since the offsets above already place the glyph.
        stbtt_GetGlyphHMetrics(&info, b.glyphIndex, &advance, &bearing);
        g.advance = static_cast<float>(advance) * scale;
        // The field is tightly packed at b.w bytes a row while the atlas has kWidth bytes a row,
        // hence the copy row by row. With a height of 0 the loop does not run and the null field
        // is never read.
        for (int row = 0; row < b.h; ++row) {
            std::copy_n(b.sdf + static_cast<ptrdiff_t>(row) * b.w, b.w,
                        pixels.begin() + static_cast<ptrdiff_t>(g.y + row) * kWidth + g.x);
        }
        if (b.sdf != nullptr) {
            // From here on the pointer in the baked list dangles, so the list must not be copied
            // from a second time.
            stbtt_FreeSDF(b.sdf, nullptr);
        }
        glyphs.emplace(b.codePoint, g);
    }
}

/// Kerning of the printable ASCII pairs, the ones that matter for labels.
void ReadKerning(const stbtt_fontinfo& info, float scale, std::unordered_map<uint64_t, float>& kerning)
{
    // Without either kerning table each of the 95 x 95 lookups would give 0, so they are skipped.
    if (info.kern == 0 && info.gpos == 0) {
        return;
    }
    for (char32_t a = 32; a < 127; ++a) {
        for (char32_t b = 32; b < 127; ++b) {
            const int k = stbtt_GetCodepointKernAdvance(&info, static_cast<int>(a), static_cast<int>(b));
            // Zero pairs are left out to keep the map small; Kerning answers 0 for a missing key.
            if (k != 0) {
                kerning[PairKey(a, b)] = static_cast<float>(k) * scale;
            }
        }
    }
}

} // namespace

std::optional<FontAtlas> FontAtlas::FromFile(const std::filesystem::path& file, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "font: cannot read " + file.string();
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FromMemory(std::move(bytes), error);
}

std::optional<FontAtlas> FontAtlas::FromMemory(std::vector<uint8_t> ttf, std::string& error)
{
    // The font info points into the bytes of ttf, so those must stay alive and unmoved until the
    // kerning is read. The finished atlas keeps no reference to them.
    stbtt_fontinfo info;
    // The empty check comes first because stb_truetype reads the header without knowing the
    // length. Index 0 takes the first font when the data is a collection.
    const int offset = ttf.empty() ? -1 : stbtt_GetFontOffsetForIndex(ttf.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info, ttf.data(), offset)) {
        error = "font: not a TrueType font";
        return std::nullopt;
    }
    FontAtlas atlas;
    const float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    atlas.ascent_ = static_cast<float>(ascent) * scale;
    // The descent is negative below the baseline, so subtracting it adds its depth. With ascent
    // 1900, descent -500 and line gap 100 the scale is 48 / 2400 = 0.02, the ascent 38 pixels and
    // the line height 50.
    atlas.lineHeight_ = static_cast<float>(ascent - descent + lineGap) * scale;

    std::vector<BakedGlyph> baked = BakeGlyphs(info, scale);
    const ShelfPacking packing = PackShelves(baked);
    atlas.width_ = ShelfPacking::kWidth;
    atlas.height_ = packing.height;
    // Zero is the value farthest outside an outline, so the gaps between glyphs read as empty. The
    // buffer must have its full size before CopyIntoAtlas writes into it.
    atlas.pixels_.assign(static_cast<size_t>(ShelfPacking::kWidth) * static_cast<size_t>(packing.height), 0);
    CopyIntoAtlas(info, scale, baked, packing, atlas.pixels_, atlas.glyphs_);
    ReadKerning(info, scale, atlas.kerning_);
    return atlas;
}

// The pointer leads into the atlas's own map and must not outlive it.
const Glyph* FontAtlas::Find(char32_t codePoint) const
{
    auto it = glyphs_.find(codePoint);
    return it == glyphs_.end() ? nullptr : &it->second;
}

const Glyph* FontAtlas::GlyphFor(char32_t codePoint) const
{
    if (const Glyph* g = Find(codePoint)) {
        return g;
    }
    // Still nullptr when the font has no '?' either, so callers have to check, as Measure does.
    return Find(U'?');
}

float FontAtlas::Kerning(char32_t a, char32_t b) const
{
    auto it = kerning_.find(PairKey(a, b));
    return it == kerning_.end() ? 0.0f : it->second;
}

// Kerning is added between neighbours but not after the last character. Two advances of 30 with a
// kerning of -2 make 58 at the bake size, which is 29 at a pixelSize of 24. A newline has no glyph
// and would count as '?', so WrapText measures runs without it.
float FontAtlas::Measure(std::u32string_view text, float pixelSize) const
{
    float width = 0.0f;
    for (size_t i = 0; i < text.size(); ++i) {
        if (const Glyph* g = GlyphFor(text[i])) {
            width += g->advance;
        }
        if (i + 1 < text.size()) {
            width += Kerning(text[i], text[i + 1]);
        }
    }
    return width * pixelSize / kBakeSize;
}

std::u32string DecodeUtf8(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The leading bits give the length: 0xxxxxxx is one byte, 110 two, 1110 three, 11110 four.
        // A stray continuation byte gets 0 and is replaced, as is a sequence cut off by the end of
        // the text.
        int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask drops the length bits. For E2 82 AC, 0xE2 & 0x0F is 2, the next byte makes it
        // 0x82 and the last 0x20AC, the euro sign.
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next >> 6) != 0x2) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so a valid character right after a broken sequence is
            // still decoded.
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(length);
    }
    return out;
}

// Each paragraph gives at least one line, even an empty one, so empty text yields one empty line
// and a final newline adds another. When "ab cd ef" has room for "ab cd", the space at 2 fits,
// then the one at 5, giving [0, 5) and, past the space, [6, 8).
std::vector<TextLine> WrapText(const FontAtlas& font, std::u32string_view text, float pixelSize, float maxWidth)
{
    std::vector<TextLine> lines;
    size_t start = 0;
    while (true) {
        size_t newline = text.find(U'\n', start);
        const size_t paragraphEnd = newline == std::u32string_view::npos ? text.size() : newline;
        size_t begin = start;
        while (true) {
            // The longest run from `begin` that fits, broken at a space.
            size_t end = paragraphEnd;
            if (font.Measure(text.substr(begin, end - begin), pixelSize) > maxWidth) {
                size_t lastBreak = std::u32string_view::npos;
                for (size_t i = begin; i < paragraphEnd; ++i) {
                    if (text[i] == U' ') {
                        if (font.Measure(text.substr(begin, i - begin), pixelSize) > maxWidth) {
                            break;
                        }
                        lastBreak = i;
                    }
                }
                // A space right at begin is no use as a break, since it would leave the line
                // empty.
                if (lastBreak != std::u32string_view::npos && lastBreak > begin) {
                    end = lastBreak;
                } else {
                    // One long word: keep it whole, up to the next space.
                    size_t space = text.find(U' ', begin);
                    // A space beyond the newline belongs to a later paragraph and must not stretch
                    // this line past its end.
                    end = space == std::u32string_view::npos || space >= paragraphEnd ? paragraphEnd : space;
                }
            }
            lines.push_back(TextLine{begin, end, font.Measure(text.substr(begin, end - begin), pixelSize)});
            begin = end;
            // Skipping the spaces starts the next line on a word and moves begin forward even when
            // the line just added was empty.
            while (begin < paragraphEnd && text[begin] == U' ') {
                ++begin;
            }
            if (begin >= paragraphEnd) {
                break;
            }
        }
        if (newline == std::u32string_view::npos) {
            break;
        }
        start = newline + 1;
    }
    return lines;
}

std::filesystem::path FindFontFile(const std::filesystem::path& preferred)
{
    // The error-code overloads make a missing or unreadable path count as not found instead of
    // throwing.
    std::error_code ec;
    if (!preferred.empty() && std::filesystem::is_regular_file(preferred, ec)) {
        return preferred;
    }
    std::vector<std::filesystem::path> folders;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && *dataHome != '\0') {
        folders.emplace_back(std::filesystem::path(dataHome) / "fonts");
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folders.emplace_back(std::filesystem::path(home) / ".local/share/fonts");
        folders.emplace_back(std::filesystem::path(home) / ".fonts");
    }
    folders.emplace_back("/usr/share/fonts");
    folders.emplace_back("/usr/local/share/fonts");
    const char* known[] = {"truetype/dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans.ttf", "TTF/DejaVuSans.ttf",
                           "DejaVuSans.ttf"};
    for (const auto& folder : folders) {
        for (const char* name : known) {
            if (std::filesystem::is_regular_file(folder / name, ec)) {
                return folder / name;
            }
        }
    }
    // No DejaVu where it usually is: look through the folders, DejaVu Sans
    // first, then any TrueType font.
    std::filesystem::path anyFont;
    // A DejaVuSans.ttf in a later folder still wins over another font met earlier, so the first
    // other font is only remembered until every folder has been searched. An error while walking
    // ends that folder and the search moves on. The extension must be lower-case ".ttf".
    for (const auto& folder : folders) {
        if (!std::filesystem::is_directory(folder, ec)) {
            continue;
        }
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::filesystem::path& p = it->path();
            if (p.filename() == "DejaVuSans.ttf") {
                return p;
            }
            if (anyFont.empty() && p.extension() == ".ttf") {
                anyFont = p;
            }
        }
    }
    return anyFont;
}

} // namespace engine::render
