/*
 * Keeps one remembered size, replaced only by reports with positive sides that arrive outside
 * fullscreen and the settling period.
 */
#include "platform/render/WindowedSizeKeeper.h"

namespace engine::render {

WindowedSizeKeeper::WindowedSizeKeeper(glm::ivec2 size, bool fullscreen) : windowed_(size), fullscreen_(fullscreen) {}

void WindowedSizeKeeper::EnterFullscreen(glm::ivec2 current, uint32_t now)
{
    if (fullscreen_) {
        return;
    }
    // During a switch back the window may still report the desktop's size.
    windowed_ = Kept(current, now);
    // Set after Kept has run; with the flag already up, Kept would ignore `current`.
    fullscreen_ = true;
}

glm::ivec2 WindowedSizeKeeper::LeaveFullscreen(uint32_t now)
{
    fullscreen_ = false;
    // Leaving at 2000 ignores reports through 2499; one at 2500 counts.
    settleUntil_ = now + kSettleMilliseconds;
    return windowed_;
}

bool WindowedSizeKeeper::Resized(glm::ivec2 current, uint32_t now)
{
    if (fullscreen_ || Settling(now) || current.x <= 0 || current.y <= 0) {
        return false;
    }
    windowed_ = current;
    return true;
}

glm::ivec2 WindowedSizeKeeper::Kept(glm::ivec2 current, uint32_t now) const
{
    // Same test as Resized, but nothing is stored.
    if (fullscreen_ || Settling(now) || current.x <= 0 || current.y <= 0) {
        return windowed_;
    }
    return current;
}

} // namespace engine::render
