#include "platform/render/GameWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace engine::render {

struct GameWindow::State {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    /// Opens the gamepads it hears of, and closes them before SDL goes down.
    std::optional<DeviceInput> input;

    ~State()
    {
        input.reset();
        if (context != nullptr) {
            SDL_GL_DeleteContext(context);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        // The window was the first part of SDL up and is the last one down.
        SDL_Quit();
    }
};

std::unique_ptr<GameWindow> GameWindow::Open(const WindowConfig& config, std::string& error)
{
    // The pointer is either the mouse or a finger; SDL must not fake one from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("window: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<GameWindow> w(new GameWindow());
    w->state_ = std::make_unique<State>();
    State& s = *w->state_;
    s.input.emplace();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    for (int samples : {config.multisample, 0}) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
        s.window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(config.width, 1), std::max(config.height, 1), flags);
        if (s.window != nullptr) {
            s.context = SDL_GL_CreateContext(s.window);
            if (s.context != nullptr) {
                break;
            }
            SDL_DestroyWindow(s.window);
            s.window = nullptr;
        }
        if (samples == 0) {
            break;
        }
    }
    if (s.window == nullptr) {
        error = std::string("window: no window with an OpenGL 3.3 core context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(s.window, 240, 240);
    SDL_GL_MakeCurrent(s.window, s.context);
    w->windowed_ = WindowedSizeKeeper(glm::ivec2(config.width, config.height), config.fullscreen);
    w->vsync_ = config.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!config.vsync) {
        SDL_GL_SetSwapInterval(0);
    }
    return w;
}

GameWindow::~GameWindow() = default;

bool GameWindow::WindowEvent(const SDL_Event& e, InputRouter& router, WindowEvents& events)
{
    if (e.type == SDL_QUIT) {
        events.quit = true;
        return true;
    }
    if (e.type != SDL_WINDOWEVENT) {
        return false;
    }
    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        events.resized = windowed_.Resized(Size(), SDL_GetTicks()) || events.resized;
    } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Releases we will never hear about: let go now.
        state_->input->LetGo(router);
    }
    return true;
}

void GameWindow::Poll(InputRouter& router, WindowEvents& events)
{
    State& s = *state_;
    const glm::vec2 drawable(DrawableSize());
    const glm::vec2 windowSize(Size());
    const glm::vec2 windowToDrawable(windowSize.x > 0.0f ? drawable.x / windowSize.x : 1.0f,
                                     windowSize.y > 0.0f ? drawable.y / windowSize.y : 1.0f);
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        if (!WindowEvent(e, router, events)) {
            s.input->Handle(e, windowToDrawable, drawable, router, events);
        }
    }
    s.input->Steer(router);
}

void GameWindow::SetBindings(const Bindings& bindings)
{
    state_->input->SetBindings(bindings);
}

void GameWindow::Swap()
{
    SDL_GL_SwapWindow(state_->window);
}

glm::ivec2 GameWindow::DrawableSize() const
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(state_->window, &w, &h);
    return {std::max(w, 1), std::max(h, 1)};
}

glm::ivec2 GameWindow::Size() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(state_->window, &w, &h);
    return {w, h};
}

void GameWindow::SetFullscreen(bool on)
{
    if (on == windowed_.Fullscreen()) {
        return;
    }
    const glm::ivec2 before = Size();
    if (SDL_SetWindowFullscreen(state_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        return;
    }
    if (on) {
        windowed_.EnterFullscreen(before, SDL_GetTicks());
        return;
    }
    // Without a window manager nothing gives the old size back: the window
    // would keep the desktop's.
    const glm::ivec2 back = windowed_.LeaveFullscreen(SDL_GetTicks());
    SDL_SetWindowSize(state_->window, back.x, back.y);
}

glm::ivec2 GameWindow::WindowedSize() const
{
    return windowed_.Kept(Size(), SDL_GetTicks());
}

std::string GameWindow::VideoDriver() const
{
    const char* name = SDL_GetCurrentVideoDriver();
    return name != nullptr ? name : "";
}

std::string GameWindow::GlRenderer() const
{
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int samples = 0;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    return std::string(renderer != nullptr ? renderer : "?") + ", OpenGL " + (version != nullptr ? version : "?") +
           (samples > 1 ? ", " + std::to_string(samples) + " samples a pixel" : "");
}

double GameWindow::Now()
{
    static const Uint64 frequency = SDL_GetPerformanceFrequency();
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(frequency);
}

void GameWindow::WaitUntil(double deadline)
{
    double left = deadline - Now();
    if (left > 0.002) {
        SDL_Delay(static_cast<Uint32>((left - 0.0015) * 1000.0));
    }
    while (Now() < deadline) {
        // the last moment spins: SDL_Delay is only good to a millisecond or two
    }
}

} // namespace engine::render
