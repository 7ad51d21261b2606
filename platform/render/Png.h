#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::render {

/// An RGBA picture, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

/// Turns rows read bottom to top (as OpenGL reads them) into top to bottom.
void FlipRows(Picture& picture);

/// Writes the picture as a PNG file. Returns the problem, if any.
std::optional<std::string> WritePng(const std::filesystem::path& file, const Picture& picture);

} // namespace engine::render
