/*
 * Turns pictures read from OpenGL the right way up and writes them as PNG files through
 * stb_image_write, whose function bodies are compiled here and so must not be compiled in a second
 * source file.
 */
#include "platform/render/Png.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>

namespace engine::render {

void FlipRows(Picture& picture)
{
    const size_t row = static_cast<size_t>(picture.width) * 4;
    // Height 5 swaps rows 0 and 4, then 1 and 3; the middle row stays.
    for (int y = 0; y < picture.height / 2; ++y) {
        auto top = picture.rgba.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * row);
        auto bottom = picture.rgba.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(picture.height - 1 - y) * row);
        std::swap_ranges(top, top + static_cast<ptrdiff_t>(row), bottom);
    }
}

std::optional<std::string> WritePng(const std::filesystem::path& file, const Picture& picture)
{
    // stb reads width * height * 4 bytes without knowing the buffer's size, so a mismatch has to
    // be stopped here.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4) {
        return "screenshot: the picture is empty";
    }
    const std::string name = file.string();
    if (stbi_write_png(name.c_str(), picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4) == 0) {
        return "screenshot: cannot write " + name;
    }
    return std::nullopt;
}

} // namespace engine::render
