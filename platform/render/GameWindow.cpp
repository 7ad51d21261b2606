/*
 * Opens an SDL window with an OpenGL 3.3 core context, feeds its input to an InputRouter and keeps
 * time for the frame loop. Open builds everything or returns null, and State holds the SDL handles
 * and closes them in its destructor. Poll empties the event queue, sending mouse and finger events
 * to the router as one pointer and turning keys and buttons into WindowEvents, and then reports
 * the controls that are held. The keeper windowed_ is told of size and fullscreen changes so that
 * the windowed size survives fullscreen. Now and WaitUntil share one clock, in seconds.
 */
#include "platform/render/GameWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

namespace engine::render {

struct GameWindow::State {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Pads opened by PadPlugged and not yet unplugged; each is closed exactly once, either on
    // removal or in the destructor.
    std::vector<SDL_GameController*> pads;
    /// The finger that acts as the pointer, while it is down.
    SDL_FingerID finger = 0;
    // At most one of fingerDown and mouseDown is true: each press is refused while the other holds
    // the pointer, so the router never gets two overlapping presses.
    bool fingerDown = false;
    bool mouseDown = false;

    // Runs after a partly failed Open too, hence the null checks. The context goes before the
    // window it was created for.
    ~State()
    {
        for (SDL_GameController* pad : pads) {
            SDL_GameControllerClose(pad);
        }
        if (context != nullptr) {
            SDL_GL_DeleteContext(context);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        // The window was the first part of SDL up and is the last one down.
        SDL_Quit();
    }

    // Window coordinates and pixels differ on high-DPI screens: with an 800 x 600 window and a
    // 1600 x 1200 drawable, (100, 50) becomes (200, 100). A window side of 0 gets a scale of 1
    // instead of a division by zero.
    glm::vec2 ToDrawable(int x, int y) const
    {
        int w = 0, h = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        const float sx = w > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
        const float sy = h > 0 ? static_cast<float>(dh) / static_cast<float>(h) : 1.0f;
        return {static_cast<float>(x) * sx, static_cast<float>(y) * sy};
    }

    /// The left mouse button and the mouse's motion, unless a finger is the pointer.
    void Mouse(const SDL_Event& e, InputRouter& router)
    {
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && !fingerDown) {
                mouseDown = true;
                router.PointerDown(ToDrawable(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            // Only a press that was passed on gets its release. A press refused because of a
            // finger, or already let go when the focus was lost, ends silently here.
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                mouseDown = false;
                router.PointerUp(ToDrawable(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            // Motion is passed on with no button held as well, so the router can follow a hovering
            // mouse.
            if (e.motion.which != SDL_TOUCH_MOUSEID && !fingerDown) {
                router.PointerMove(ToDrawable(e.motion.x, e.motion.y));
            }
            break;
        default:
            break;
        }
    }

    /// The first finger down is the pointer until it is lifted; `drawable`
    /// is the drawable size its normalised position scales to.
    void Finger(const SDL_Event& e, InputRouter& router, glm::vec2 drawable)
    {
        // SDL gives finger positions as fractions of the window, so 0.5 on a drawable 1080 wide is
        // pixel 540.
        const glm::vec2 p(e.tfinger.x * drawable.x, e.tfinger.y * drawable.y);
        // A finger that lands while the pointer is taken stays ignored until it is lifted and put
        // down again; it does not take over when the first one leaves.
        if (e.type == SDL_FINGERDOWN && !fingerDown && !mouseDown) {
            fingerDown = true;
            finger = e.tfinger.fingerId;
            // A finger does not hover on its way in, so the router gets the new position before
            // the press.
            router.PointerMove(p);
            router.PointerDown(p);
        } else if (fingerDown && e.tfinger.fingerId == finger) {
            router.PointerMove(p);
            if (e.type == SDL_FINGERUP) {
                fingerDown = false;
                router.PointerUp(p);
            }
        }
    }

    /// A gamepad plugged in or pulled out.
    void PadPlugged(const SDL_Event& e)
    {
        if (e.type == SDL_CONTROLLERDEVICEADDED) {
            // For an added device `which` is a device index, as opening needs, but for a removed
            // one it is an instance ID, which is what the search below compares. Mixing them up
            // would close the wrong pad.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                pads.push_back(pad);
            }
            return;
        }
        std::erase_if(pads, [&](SDL_GameController* pad) {
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == e.cdevice.which) {
                SDL_GameControllerClose(pad);
                return true;
            }
            return false;
        });
    }

    /// The stick keys held and the gamepads' left sticks and d-pads, to the router.
    void HeldControls(InputRouter& router) const
    {
        // SDL owns this array and refreshes it as events are pumped, so it is read after the queue
        // has been emptied.
        const Uint8* held = SDL_GetKeyboardState(nullptr);
        StickKeys keys;
        // Scancodes name physical positions, so the four move keys keep their shape on any
        // keyboard layout. KeyDown goes by keycodes instead, the letters the layout prints.
        keys.left = held[SDL_SCANCODE_A] != 0 || held[SDL_SCANCODE_LEFT] != 0;
        keys.right = held[SDL_SCANCODE_D] != 0 || held[SDL_SCANCODE_RIGHT] != 0;
        keys.up = held[SDL_SCANCODE_W] != 0 || held[SDL_SCANCODE_UP] != 0;
        keys.down = held[SDL_SCANCODE_S] != 0 || held[SDL_SCANCODE_DOWN] != 0;
        glm::vec2 pad(0.0f);
        for (SDL_GameController* p : pads) {
            const glm::vec2 axes(static_cast<float>(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX)) / 32767.0f,
                                 static_cast<float>(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY)) / 32767.0f);
            // Sticks of several pads add up, whereas the d-pads below are merged with the
            // keyboard's keys.
            pad += GamepadToStick(axes);
            keys.left = keys.left || SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
            keys.right = keys.right || SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
            keys.up = keys.up || SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0;
            keys.down = keys.down || SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0;
        }
        router.SetKeys(keys);
        router.SetGamepad(pad);
    }
};

namespace {

/// The app's own keys; held keys repeat only for the volume.
void KeyDown(const SDL_KeyboardEvent& key, WindowEvents& events)
{
    const SDL_Keycode code = key.keysym.sym;
    if (key.repeat != 0 && code != SDLK_MINUS && code != SDLK_EQUALS && code != SDLK_PLUS) {
        return;
    }
    if (code == SDLK_ESCAPE || code == SDLK_AC_BACK) {
        events.escape = true;
    } else if (code == SDLK_p) {
        events.pause = true;
    } else if (code == SDLK_m) {
        events.toggleMute = true;
    } else if (code == SDLK_F11 || (code == SDLK_RETURN && (key.keysym.mod & KMOD_ALT) != 0)) {
        events.toggleFullscreen = true;
    } else if (code == SDLK_F3) {
        events.toggleStats = true;
    } else if (code == SDLK_MINUS || code == SDLK_KP_MINUS) {
        // Steps add up over a poll, so two presses of + and one of - leave +1. The flags above
        // just stay set however often a key is pressed.
        events.volume -= 1;
    } else if (code == SDLK_EQUALS || code == SDLK_PLUS || code == SDLK_KP_PLUS) {
        events.volume += 1;
    }
}

} // namespace

// On failure `error` says why and nothing stays open: once SDL is up, returning null destroys w,
// and its State closes what was created.
std::unique_ptr<GameWindow> GameWindow::Open(const WindowConfig& config, std::string& error)
{
    // The pointer is either the mouse or a finger; SDL must not fake one from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The hints come before this so that they are in place when the video and controller
    // subsystems start.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("window: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<GameWindow> w(new GameWindow());
    // Created only after SDL has started, because its destructor calls SDL_Quit.
    w->state_ = std::make_unique<State>();
    State& s = *w->state_;
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before the loop below.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    // The first try uses the configured multisampling and the second none, for drivers that refuse
    // it. If the setting is already 0, the check at the end of the loop prevents a second
    // identical try.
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
            // The sample count is part of the window's pixel format, so the next try needs a new
            // window, not just a new context.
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
    // The keeper starts from the configured size, not from Size(), which may be the desktop's when
    // the window opens in fullscreen.
    w->windowed_ = WindowedSizeKeeper(glm::ivec2(config.width, config.height), config.fullscreen);
    // True only when vsync was asked for and the driver accepted it. Swap intervals apply to the
    // current context, so this has to follow SDL_GL_MakeCurrent.
    w->vsync_ = config.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!config.vsync) {
        SDL_GL_SetSwapInterval(0);
    }
    return w;
}

GameWindow::~GameWindow() = default;

// Fields of `events` are set or added to but never cleared here, so the caller passes a fresh one
// to hear about this poll alone.
void GameWindow::Poll(InputRouter& router, WindowEvents& events)
{
    State& s = *state_;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
        case SDL_QUIT:
            events.quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The keeper is called on the left of the ||, so it hears of every size change
                // even when events.resized is already true.
                events.resized = windowed_.Resized(Size(), SDL_GetTicks()) || events.resized;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && (s.mouseDown || s.fingerDown)) {
                // A release we will never hear about: let go now.
                s.mouseDown = s.fingerDown = false;
                // A lost focus brings no position, so the pointer is released where the router
                // last had it. With both flags cleared, a late button or finger release will not
                // cause a second PointerUp.
                router.PointerUp(router.Look().position);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            s.Mouse(e, router);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            s.Finger(e, router, DrawableSize());
            break;
        case SDL_KEYDOWN:
            KeyDown(e.key, events);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            s.PadPlugged(e);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B || e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK) {
                events.escape = true;
            } else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
                events.pause = true;
            }
            break;
        default:
            break;
        }
    }
    s.HeldControls(router);
}

void GameWindow::Swap()
{
    SDL_GL_SwapWindow(state_->window);
}

glm::ivec2 GameWindow::DrawableSize() const
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(state_->window, &w, &h);
    // At least 1 each way, so callers can divide by it or size a render target even when the
    // window has no area.
    return {std::max(w, 1), std::max(h, 1)};
}

// In window coordinates, the unit SDL_SetWindowSize takes, and not clamped as DrawableSize is.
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
    // Must be read before the switch, since afterwards the window may already have the desktop's
    // size.
    const glm::ivec2 before = Size();
    if (SDL_SetWindowFullscreen(state_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        // If SDL refuses, the keeper is not told, so its Fullscreen() still matches the window and
        // a later call can try again.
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
    // Needs the context that Open made current. A null answer is shown as "?".
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int samples = 0;
    // Asks for what the context really has, which is 0 if Open fell back to no multisampling.
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    return std::string(renderer != nullptr ? renderer : "?") + ", OpenGL " + (version != nullptr ? version : "?") +
           (samples > 1 ? ", " + std::to_string(samples) + " samples a pixel" : "");
}

// The counter's starting point is arbitrary, so only differences between two calls mean anything.
// The frequency does not change while the program runs and is read once.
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
