#pragma once

#include <glm/vec2.hpp>

#include <cstdint>

namespace engine::render {

/// The window's windowed size, kept apart from its fullscreen state: the size
/// the settings store and the one leaving fullscreen gives back. Fullscreen
/// gives the window the desktop's size, and without a window manager nothing
/// gives the old one back, so the size the window reports while fullscreen,
/// and during the switch back, is not the player's. Times are milliseconds
/// on any steady clock (GameWindow passes SDL's ticks).
class WindowedSizeKeeper {
public:
    /// The window opens at `size`, fullscreen or not.
    WindowedSizeKeeper(glm::ivec2 size, bool fullscreen);

    bool Fullscreen() const { return fullscreen_; }

    /// The window, at `current`, goes fullscreen at `now`: its size now is
    /// the one to keep (unless a switch back is still settling).
    void EnterFullscreen(glm::ivec2 current, uint32_t now);
    /// The window leaves fullscreen at `now`: returns the size to give it
    /// back. Size events until the switch has settled are the switch's own.
    glm::ivec2 LeaveFullscreen(uint32_t now);
    /// The window reports `current` at `now`. True when that is the player
    /// resizing the window (kept from now on); false while fullscreen or
    /// while the switch back settles.
    bool Resized(glm::ivec2 current, uint32_t now);
    /// The size to store, the window being at `current` at `now`.
    glm::ivec2 Kept(glm::ivec2 current, uint32_t now) const;

    /// How long the size events of a switch back from fullscreen go on.
    static constexpr uint32_t kSettleMilliseconds = 500;

private:
    bool Settling(uint32_t now) const { return now < settleUntil_; }

    glm::ivec2 windowed_;
    bool fullscreen_;
    uint32_t settleUntil_ = 0;
};

} // namespace engine::render
