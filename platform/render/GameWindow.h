#pragma once

#include "platform/render/InputRouter.h"
#include "platform/render/WindowedSizeKeeper.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>

/// The SDL window with its OpenGL 3.3 core context, and the translation of
/// SDL's events into the InputRouter's calls and the app's own keys:
///   mouse (left button) and the first finger     pointer
///   WASD, arrow keys, gamepad d-pad               stick keys
///   gamepad left stick                            stick
///   Escape, Android back, gamepad B / back        close the topmost screen
///   M                                             mute
///   F11, Alt+Enter                                fullscreen
///   - and + (or =)                                volume down and up
///   F3                                            frame statistics
/// Positions are drawable pixels (the window's pixels on a high-density
/// display), the coordinates the user interface is laid out in.

namespace engine::render {

struct WindowConfig {
    std::string title = "Brackenvale";
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    /// Ask for vertical sync (the app caps the frame rate as well).
    bool vsync = true;
    /// Samples per pixel for smooth edges of the world (0: none). Where the
    /// display offers no such format the window opens without.
    int multisample = 0;
};

/// What happened since the last Poll, besides input.
struct WindowEvents {
    bool quit = false;
    bool escape = false;
    /// P or a gamepad's Start: pause or resume.
    bool pause = false;
    bool toggleMute = false;
    bool toggleFullscreen = false;
    bool toggleStats = false;
    /// Volume steps: +1 per press of +, -1 per press of -.
    int volume = 0;
    /// The window's size changed (not counting fullscreen).
    bool resized = false;
};

class GameWindow {
public:
    /// Opens the window and makes its context current. nullptr (and why, in
    /// `error`) when there is no display or no OpenGL 3.3.
    static std::unique_ptr<GameWindow> Open(const WindowConfig& config, std::string& error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    /// Handles every pending event: input goes to `router`, the rest to `events`.
    void Poll(InputRouter& router, WindowEvents& events);
    /// Shows what was drawn.
    void Swap();

    glm::ivec2 DrawableSize() const;
    /// The window's size in screen coordinates (what the settings keep).
    glm::ivec2 Size() const;
    bool Fullscreen() const { return windowed_.Fullscreen(); }
    /// Switches fullscreen on or off; off gives the window its windowed size back.
    void SetFullscreen(bool on);
    /// The size the window has when not fullscreen (what the settings keep):
    /// the current size while windowed, the size before the switch while fullscreen.
    glm::ivec2 WindowedSize() const;
    /// Whether vertical sync could be switched on.
    bool VsyncOn() const { return vsync_; }
    /// The driver's name, for the log ("x11", "wayland").
    std::string VideoDriver() const;
    /// The OpenGL renderer, its version and the samples a pixel, for the log.
    std::string GlRenderer() const;

    /// Seconds on a steady high-resolution clock.
    static double Now();
    /// Sleeps until `deadline` (Now() seconds): coarse sleep, then a short spin.
    static void WaitUntil(double deadline);

private:
    GameWindow() = default;
    struct State;
    std::unique_ptr<State> state_;
    bool vsync_ = false;
    WindowedSizeKeeper windowed_{glm::ivec2(0, 0), false};
};

} // namespace engine::render
