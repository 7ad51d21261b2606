#include "app/Modes.h"

#include <iostream>

#if BV_HAS_WINDOW

#include "app/Replay.h"
#include "app/WindowBench.h"
#include "platform/ads/Ads.h"
#include "platform/automation/Script.h"
#include "platform/effects/Camera.h"
#include "platform/log/Log.h"
#include "platform/preferences/Preferences.h"
#include "platform/purchases/Purchases.h"
#include "platform/render/GameWindow.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/InputRouter.h"
#include "platform/render/SdlAudio.h"
#include "platform/render/Settings.h"
#include "platform/ui/Ui.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace app {

namespace {

namespace render = engine::render;

/// Real frame times above this are cut to it: after a stall (a dragged
/// window, a breakpoint) the game moves on by one long frame, not by a burst
/// of physics steps.
constexpr float kMaxFrameTime = 0.1f;
/// The frame time of screenshots and of the frame-rate test: fixed, so that
/// they do not depend on how fast the machine draws.
constexpr float kFixedFrameTime = 1.0f / 60.0f;
/// How long the note about a damaged save file stays up, seconds.
constexpr double kNoticeSeconds = 8.0;

/// Everything one window needs, in the order it has to be torn down backwards.
struct Session {
    std::unique_ptr<render::GameWindow> window;
    std::unique_ptr<render::GlRenderer> renderer;
    std::optional<render::FontAtlas> font;
    std::unique_ptr<render::SdlAudioBackend> audio;
    std::unique_ptr<GameInstance> game;
    std::unique_ptr<render::InputRouter> router;
    render::WorldFrame world;
    render::UiFrame ui;
    std::string notice;
    double noticeUntil = 0.0;
    bool showStats = false;
    std::string stats;
    /// The version of the player's preferences last applied (see ApplyPreferences).
    uint32_t appliedPreferences = ~0u;

    engine::Scene& Scene() { return game->GetScene(); }

    /// The player's preferences as the settings screen left them: the
    /// mixer's volumes, the interface size, the frame statistics. True when
    /// anything changed since the last call.
    bool ApplyPreferences()
    {
        const engine::Preferences* p = Scene().Service<engine::Preferences>();
        if (p == nullptr || p->Version() == appliedPreferences) {
            return false;
        }
        appliedPreferences = p->Version();
        if (audio != nullptr) {
            audio->GetMixer().SetKindVolumes(p->MusicVolume(), p->EffectsVolume());
            audio->GetMixer().SetMuted(p->Muted());
        }
        if (auto* service = Scene().Service<engine::UiService>()) {
            service->SetInterfaceScale(p->UiScale());
        }
        showStats = p->ShowStats();
        window->SetBindings(p->GetBindings());
        return true;
    }

    /// Gathers and draws one frame (does not swap).
    void Draw(double now)
    {
        Gather(now);
        Render();
    }

    /// What the frame will draw: the world's instances and the interface's quads.
    void Gather(double now)
    {
        ApplyPreferences();
        engine::Scene& scene = Scene();
        const glm::ivec2 drawable = window->DrawableSize();
        const float aspect = static_cast<float>(drawable.x) / static_cast<float>(drawable.y);
        render::BuildWorld(scene, render::FindCameraView(scene, aspect), world);

        render::OverlayLook overlays;
        if (auto* ads = dynamic_cast<engine::TestAdService*>(scene.Service<engine::AdService>())) {
            overlays.advert = &ads->Overlay();
        }
        if (auto* store = dynamic_cast<engine::TestStore*>(scene.Service<engine::PurchaseService>())) {
            overlays.purchase = &store->Overlay();
        }
        if (!notice.empty() && now < noticeUntil) {
            overlays.notice = notice;
            overlays.noticeAlpha = static_cast<float>(std::clamp(noticeUntil - now, 0.0, 1.0));
        }
        if (showStats) {
            overlays.stats = stats;
        }
        std::vector<engine::UiElement> elements;
        if (const auto* service = scene.Service<engine::UiService>()) {
            elements = service->Elements();
        }
        render::BuildUi(elements, *font, router->Look(), overlays, glm::vec2(drawable), ui);
    }

    void Render() { renderer->Draw(world, ui, window->DrawableSize()); }

    void SetWindowSize()
    {
        if (auto* service = Scene().Service<engine::UiService>()) {
            service->SetWindowSize(glm::vec2(window->DrawableSize()));
        }
    }
};

std::optional<engine::Script> ReadScript(const std::string& file)
{
    std::ifstream in(file);
    if (!in) {
        std::cerr << file << ": cannot be read\n";
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<engine::ScriptProblem> problems;
    std::optional<engine::Script> script = engine::Script::Parse(text.str(), problems);
    for (const auto& p : problems) {
        std::cerr << file << ": " << p.ToString() << "\n";
    }
    return script;
}

/// Opens the window, the font, the renderer, the audio device and the game.
/// Returns the exit code on failure.
std::optional<int> Start(const AppOptions& options, const render::WindowConfig& config, bool sound,
                         const render::WindowSettings& settings, Session& s)
{
    std::string error;
    s.window = render::GameWindow::Open(config, error);
    if (s.window == nullptr) {
        std::cerr << "brackenvale: cannot open a window (" << error << "); --headless runs without one\n";
        return 2;
    }
    const std::filesystem::path fontFile =
        render::FindFontFile(options.game.assetsDir / "fonts" / "DejaVuSans.ttf");
    if (fontFile.empty()) {
        std::cerr << "brackenvale: no TrueType font found; install fonts-dejavu-core\n";
        return 2;
    }
    s.font = render::FontAtlas::FromFile(fontFile, error);
    if (!s.font) {
        std::cerr << "brackenvale: " << error << "\n";
        return 2;
    }
    s.renderer = render::GlRenderer::Create(*s.font, error);
    if (s.renderer == nullptr) {
        std::cerr << "brackenvale: " << error << "\n";
        return 2;
    }
    std::string audioError;
    if (sound) {
        s.audio = render::SdlAudioBackend::Open(audioError);
        if (s.audio != nullptr) {
            s.audio->GetMixer().SetVolume(settings.volume);
            s.audio->GetMixer().SetMuted(settings.muted);
        }
    }
    s.game = GameInstance::Create(options.game, error, s.audio.get());
    if (s.game == nullptr) {
        std::cerr << error << (error.empty() || error.back() == '\n' ? "" : "\n");
        return 2;
    }
    if (auto* p = s.Scene().Service<engine::Preferences>()) {
        p->SetMusicVolume(settings.musicVolume);
        p->SetEffectsVolume(settings.effectsVolume);
        p->SetMuted(settings.muted);
        p->SetReducedFlashing(settings.reducedFlashing);
        p->SetUiScale(settings.uiScale);
        p->SetLeftHanded(settings.leftHanded);
        p->SetShowStats(settings.showStats);
        p->SetColourSafePalette(settings.colourSafePalette);
        p->SetDamageNumbers(settings.damageNumbers);
        p->SetBindings(settings.bindings);
    }
    s.ApplyPreferences();
    engine::log::Info("window: {0}, {1}", s.window->VideoDriver(), s.window->GlRenderer());
    if (sound && s.audio == nullptr) {
        engine::log::Warn("{0}; playing without sound", audioError);
    } else if (s.audio != nullptr) {
        engine::log::Info("audio: {0}", s.audio->Driver());
    }
    if (s.game->StoreNotice()) {
        s.notice = *s.game->StoreNotice();
        s.noticeUntil = render::GameWindow::Now() + kNoticeSeconds;
    }
    s.router = std::make_unique<render::InputRouter>(s.Scene());
    s.SetWindowSize();
    return std::nullopt;
}

int WriteScreenshot(Session& s, const std::string& file)
{
    const render::Picture picture = s.renderer->ReadPixels(s.window->DrawableSize());
    if (auto problem = render::WritePng(file, picture)) {
        std::cerr << *problem << "\n";
        return 1;
    }
    std::cout << "wrote " << file << " (" << picture.width << "x" << picture.height << ")\n";
    return 0;
}

/// Runs --script, if there is one, on fixed frames without drawing them.
/// Returns 1 when it fails (its failures are printed), 0 otherwise.
int RunScript(const AppOptions& options, Session& s)
{
    if (options.script.empty()) {
        return 0;
    }
    std::optional<engine::Script> script = ReadScript(options.script);
    if (!script) {
        return 1;
    }
    engine::ScriptRunner runner(s.Scene(), &s.game->Content(), [&] { s.game->Frame(kFixedFrameTime); });
    if (!runner.Run(*script, std::cout)) {
        std::cerr << options.script << ": " << runner.Failures().size() << " failing line"
                  << (runner.Failures().size() == 1 ? "" : "s") << "\n";
        return 1;
    }
    return 0;
}

/// --screenshot: the script (if any), then --frames frames drawn, then the picture.
int RunScreenshot(const AppOptions& options, Session& s)
{
    const int code = RunScript(options, s);
    const int frames = std::max(options.frames, 1);
    for (int i = 0; i < frames; ++i) {
        render::WindowEvents events;
        s.window->Poll(*s.router, events);
        s.SetWindowSize();
        s.game->Frame(kFixedFrameTime);
        s.Draw(0.0);
        if (i + 1 < frames) {
            s.window->Swap();
        }
    }
    const int written = WriteScreenshot(s, options.screenshot);
    return code != 0 ? code : written;
}

/// --fps-test N: the script (if any), a crowd of N enemies, --frames frames
/// as fast as the machine draws them, then one line of JSON.
int RunFrameRateTest(const AppOptions& options, Session& s)
{
    if (RunScript(options, s) != 0) {
        return 1;
    }
    engine::Scene& scene = s.Scene();
    const glm::ivec2 drawable = s.window->DrawableSize();
    const float aspect = static_cast<float>(drawable.x) / static_cast<float>(drawable.y);
    const render::CameraView camera = render::FindCameraView(scene, aspect);
    float fieldOfView = engine::Camera().fieldOfView;
    if (const engine::SceneObject* o = scene.FindWithTag("MainCamera")) {
        if (const auto* lens = o->GetComponent<engine::Camera>()) {
            fieldOfView = lens->fieldOfView;
        }
    }
    AddBenchCrowd(scene, camera, fieldOfView, aspect, options.fpsTest);

    const int frames = options.frames > 0 ? options.frames : 300;
    constexpr int kWarmUp = 20;
    double started = 0.0;
    double slowest = 0.0;
    double previous = 0.0;
    // Where the time goes: the game's frame, gathering, drawing up to the swap.
    double gameSeconds = 0.0, gatherSeconds = 0.0, drawSeconds = 0.0;
    for (int i = 0; i < kWarmUp + frames; ++i) {
        if (i == kWarmUp) {
            started = previous = render::GameWindow::Now();
            gameSeconds = gatherSeconds = drawSeconds = 0.0;
        }
        render::WindowEvents events;
        s.window->Poll(*s.router, events);
        if (events.quit) {
            break;
        }
        s.SetWindowSize();
        const double t0 = render::GameWindow::Now();
        s.game->Frame(kFixedFrameTime);
        const double t1 = render::GameWindow::Now();
        s.Gather(0.0);
        const double t2 = render::GameWindow::Now();
        s.Render();
        if (i + 1 == kWarmUp + frames && !options.screenshot.empty()) {
            WriteScreenshot(s, options.screenshot);
        }
        s.window->Swap();
        const double now = render::GameWindow::Now();
        gameSeconds += t1 - t0;
        gatherSeconds += t2 - t1;
        drawSeconds += now - t2;
        if (i >= kWarmUp) {
            slowest = std::max(slowest, now - previous);
            previous = now;
        }
    }
    const double seconds = render::GameWindow::Now() - started;
    const render::RenderStats& stats = s.renderer->Stats();
    std::cout << fmt::format(
        "{{\"enemies\": {}, \"shapes\": {}, \"width\": {}, \"height\": {}, \"frames\": {}, \"fps\": {:.1f}, "
        "\"meanFrameMs\": {:.2f}, \"slowestFrameMs\": {:.2f}, \"gameMs\": {:.2f}, \"gatherMs\": {:.2f}, "
        "\"drawMs\": {:.2f}, \"drawCalls\": {}, \"instances\": {}, \"uiQuads\": {}, \"renderer\": \"{}\"}}\n",
        options.fpsTest, s.world.ShapeCount(), drawable.x, drawable.y, frames, frames / seconds,
        seconds / frames * 1000.0, slowest * 1000.0, gameSeconds / frames * 1000.0, gatherSeconds / frames * 1000.0,
        drawSeconds / frames * 1000.0, stats.drawCalls, stats.instances, stats.uiQuads, s.window->GlRenderer());
    return 0;
}

/// The settings keep the windowed size, whether or not the window is fullscreen now.
void KeepWindowedSize(render::WindowSettings& settings, const render::GameWindow& window)
{
    const glm::ivec2 size = window.WindowedSize();
    if (size.x > 0 && size.y > 0) {
        settings.width = size.x;
        settings.height = size.y;
    }
}

/// A message when there is no display to open a window on, unless the video
/// driver was chosen by hand (SDL_VIDEODRIVER): SDL would otherwise fall back
/// to a window nobody sees, and the game would run on for ever.
std::optional<std::string> NoDisplay()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    return std::string("brackenvale: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                       "play headless with --headless --bot --fresh, or run under xvfb-run for pictures");
}

/// While the settings screen waits for a key or a button, the first one
/// pressed becomes the binding (Escape gives up; a key no binding may name
/// is passed over) and works nothing else.
void TakeBinding(engine::Scene& scene, render::WindowEvents& events)
{
    engine::Preferences* p = scene.Service<engine::Preferences>();
    const std::optional<engine::Preferences::Capture> capture = p != nullptr ? p->Capturing() : std::nullopt;
    if (!capture) {
        return;
    }
    const bool wantsKey = capture->kind == engine::BindingKind::Key;
    if (events.keyPressed == "Escape") {
        p->CancelCapture();
    } else if (const std::string& name = wantsKey ? events.keyPressed : events.buttonPressed;
               !name.empty() && (!wantsKey || engine::IsKeyName(name))) {
        p->Bind(capture->kind, capture->action, name);
    } else if (events.keyPressed.empty() && events.buttonPressed.empty()) {
        return; // nothing pressed yet: the window's own events go on
    }
    render::WindowEvents kept;
    kept.quit = events.quit;
    kept.resized = events.resized;
    events = kept;
}

/// The state of the interactive loop between frames: what is to be saved,
/// and the frame statistics.
struct PlayLoop {
    render::WindowSettings& settings;
    const std::filesystem::path& settingsFile;
    bool dirty = false;
    double dirtySince = 0.0;
    /// The preferences as the settings file holds them (loaded at the start).
    uint32_t keptPreferences = 0;
    double averageWork = 0.0; // seconds a frame takes before any waiting
    int framesThisSecond = 0;
    double secondStarted = 0.0;
    double fps = 0.0;

    void Changed(double now)
    {
        dirty = true;
        dirtySince = now;
    }
    void Save()
    {
        if (!settingsFile.empty()) {
            if (auto problem = render::SaveSettings(settingsFile, settings)) {
                engine::log::Warn("{0}", *problem);
            }
        }
        dirty = false;
    }
};

/// The app's keys: back, pause, sound, fullscreen, frame statistics. The
/// game's keys go through PressKey, so that a record of play notes them.
void HandleKeys(Session& s, const render::WindowEvents& events, PlayLoop& loop, double frameStart)
{
    engine::Scene& scene = s.Scene();
    render::WindowSettings& settings = loop.settings;
    if (events.escape) {
        PressKey(scene, "back");
    }
    if (events.pause) {
        PressKey(scene, "pause");
    }
    engine::Preferences* preferences = scene.Service<engine::Preferences>();
    if (events.toggleMute || events.volume != 0) {
        if (events.toggleMute && preferences != nullptr) {
            PressKey(scene, "mute");
            settings.muted = preferences->Muted();
        }
        settings.volume = std::clamp(settings.volume + 0.1f * static_cast<float>(events.volume), 0.0f, 1.0f);
        if (s.audio != nullptr) {
            s.audio->GetMixer().SetMuted(settings.muted);
            s.audio->GetMixer().SetVolume(settings.volume);
        }
        s.notice = settings.muted ? std::string("Sound off (M)")
                                  : fmt::format("Volume {0}%", static_cast<int>(std::lround(settings.volume * 100.0f)));
        s.noticeUntil = frameStart + 1.5;
        loop.Changed(frameStart);
    }
    if (events.toggleFullscreen) {
        s.window->SetFullscreen(!s.window->Fullscreen());
        settings.fullscreen = s.window->Fullscreen();
        KeepWindowedSize(settings, *s.window);
        loop.Changed(frameStart);
    }
    if (events.toggleStats && preferences != nullptr) {
        PressKey(scene, "stats");
    }
    if (events.resized) {
        KeepWindowedSize(settings, *s.window);
        loop.Changed(frameStart);
    }
}

/// The settings screen changes the preferences inside a game frame, after
/// which drawing applies them: what is kept is checked against its own mark.
void KeepPreferences(Session& s, PlayLoop& loop, double frameStart)
{
    const engine::Preferences* preferences = s.Scene().Service<engine::Preferences>();
    if (preferences == nullptr || preferences->Version() == loop.keptPreferences) {
        return;
    }
    render::WindowSettings& settings = loop.settings;
    loop.keptPreferences = preferences->Version();
    settings.musicVolume = preferences->MusicVolume();
    settings.effectsVolume = preferences->EffectsVolume();
    settings.muted = preferences->Muted();
    settings.reducedFlashing = preferences->ReducedFlashing();
    settings.uiScale = preferences->UiScale();
    settings.leftHanded = preferences->LeftHanded();
    settings.showStats = preferences->ShowStats();
    settings.colourSafePalette = preferences->ColourSafePalette();
    settings.damageNumbers = preferences->DamageNumbers();
    settings.bindings = preferences->GetBindings();
    loop.Changed(frameStart);
}

/// The frame statistics line, after a frame that took `worked` seconds.
void CountFrame(Session& s, PlayLoop& loop, double frameStart, double worked)
{
    loop.averageWork = loop.averageWork == 0.0 ? worked : loop.averageWork * 0.9 + worked * 0.1;
    ++loop.framesThisSecond;
    if (frameStart - loop.secondStarted >= 1.0) {
        loop.fps = loop.framesThisSecond / (frameStart - loop.secondStarted);
        loop.framesThisSecond = 0;
        loop.secondStarted = frameStart;
    }
    if (s.showStats) {
        const render::RenderStats& r = s.renderer->Stats();
        s.stats = fmt::format("{:.0f} fps  {:.1f} ms  {} draw calls  {} shapes  {} quads", loop.fps,
                              loop.averageWork * 1000.0, r.drawCalls, s.world.ShapeCount(), r.uiQuads);
    }
}

/// Vertical sync paces the loop when it works at the target rate; otherwise
/// (no vsync, a faster display) wait out the frame.
void Pace(Session& s, const PlayLoop& loop, double frameStart)
{
    const engine::Time& time = s.Scene().GetTime();
    const int target = time.targetFrameRate > 0 ? time.targetFrameRate : 60;
    const double period = 1.0 / target;
    if (!s.window->VsyncOn() || loop.averageWork < 0.85 * period) {
        render::GameWindow::WaitUntil(frameStart + period);
    }
}

/// The game as people play it.
int RunInteractive(Session& s, render::WindowSettings& settings, const std::filesystem::path& settingsFile)
{
    PlayLoop loop{settings, settingsFile};
    double previous = render::GameWindow::Now();
    loop.secondStarted = previous;
    if (const engine::Preferences* p = s.Scene().Service<engine::Preferences>()) {
        loop.keptPreferences = p->Version();
    }
    while (true) {
        const double frameStart = render::GameWindow::Now();
        render::WindowEvents events;
        s.window->Poll(*s.router, events);
        if (events.quit) {
            break;
        }
        TakeBinding(s.Scene(), events);
        HandleKeys(s, events, loop, frameStart);
        s.ApplyPreferences();
        KeepPreferences(s, loop, frameStart);
        s.router->BeforeFrame();
        s.SetWindowSize();

        const float frameTime = std::clamp(static_cast<float>(frameStart - previous), 0.0f, kMaxFrameTime);
        previous = frameStart;
        s.game->Frame(frameTime);
        s.Draw(frameStart);
        s.window->Swap();

        CountFrame(s, loop, frameStart, render::GameWindow::Now() - frameStart);
        if (loop.dirty && frameStart - loop.dirtySince > 1.0) {
            loop.Save();
        }
        Pace(s, loop, frameStart);
    }
    settings.fullscreen = s.window->Fullscreen();
    KeepWindowedSize(settings, *s.window);
    loop.Save();
    return 0;
}

/// A watched replay: the record's input and frame times, at the pace they were
/// played; the window's own input goes nowhere (a router on a scene of its
/// own), only closing it stops the replay.
int RunWatchedReplay(Session& s, const engine::replay::Record& record, const std::string& file)
{
    engine::Registry none;
    engine::Scene deaf(none);
    render::InputRouter ignored(deaf);
    engine::replay::Player player = MakePlayer(*s.game, record);
    while (!player.Done()) {
        const double frameStart = render::GameWindow::Now();
        render::WindowEvents events;
        s.window->Poll(ignored, events);
        if (events.quit) {
            std::cout << "stopped after " << player.FrameIndex() << " of " << player.FrameCount() << " frames\n";
            return player.Diverged() ? 1 : 0;
        }
        const float frameTime = player.BeforeFrame(s.Scene());
        if (player.Done()) {
            break;
        }
        s.game->Frame(frameTime);
        player.AfterFrame(s.Scene());
        s.Draw(frameStart);
        s.window->Swap();
        render::GameWindow::WaitUntil(frameStart + frameTime);
    }
    return ReportReplay(player, file, std::cout);
}

/// The window size a record was played at: its first, else the default.
glm::ivec2 RecordedWindowSize(const engine::replay::Record& record, glm::ivec2 otherwise)
{
    for (const engine::replay::FrameInput& frame : record.frames) {
        for (const engine::replay::InputEvent& e : frame.events) {
            if (e.kind == engine::replay::InputEvent::Kind::WindowSize) {
                return glm::ivec2(e.vector);
            }
        }
    }
    return otherwise;
}

/// Starts recording the window's game: the window size and interface scale
/// are noted again, as the recorder did not hear them being set.
void StartWindowRecording(Session& s)
{
    StartRecording(*s.game);
    s.SetWindowSize();
    if (auto* ui = s.Scene().Service<engine::UiService>()) {
        ui->SetInterfaceScale(ui->InterfaceScale());
    }
}

/// The settings file of interactive play; nothing for the pictures, the
/// frame-rate test and replays, which must come out the same on every machine.
render::WindowSettings LoadPlayerSettings(bool interactive, std::filesystem::path& settingsFile)
{
    render::WindowSettings settings;
    if (interactive) {
        settingsFile = render::SettingsPath();
        if (!settingsFile.empty()) {
            render::SettingsLoad loaded = render::LoadSettings(settingsFile);
            if (loaded.warning) {
                engine::log::Warn("{0}", *loaded.warning);
            }
            settings = loaded.settings;
        }
    }
    return settings;
}

/// The options with the settings file's physics threads, unless --threads
/// named a count.
AppOptions WithSettingsThreads(const AppOptions& options, const render::WindowSettings& settings)
{
    AppOptions chosen = options;
    if (!options.threadsGiven) {
        chosen.game.threads = static_cast<unsigned>(std::max(settings.threads, 0));
    }
    return chosen;
}

} // namespace

int RunWindow(const AppOptions& given)
{
    AppOptions options = given;
    std::optional<engine::replay::Record> record;
    if (!options.replay.empty()) {
        ReplayStart start = OpenReplay(options.replay, options.game, options.force, std::cerr);
        if (!start.record) {
            return start.exitCode;
        }
        record = std::move(start.record);
        options.game = start.game;
    } else if (!options.record.empty()) {
        // Days must not turn while a record is made: the calendar stands still.
        options.game.fixedClock = engine::SystemClock().Now();
    }
    const bool screenshot = !options.screenshot.empty();
    const bool frameRateTest = options.fpsTest > 0;
    const bool interactive = !screenshot && !frameRateTest && !record;

    std::filesystem::path settingsFile;
    render::WindowSettings settings = LoadPlayerSettings(interactive, settingsFile);
    render::WindowConfig config;
    const glm::ivec2 size = record ? RecordedWindowSize(*record, {540, 960}) : glm::ivec2(settings.width, settings.height);
    config.width = options.width > 0 ? options.width : frameRateTest ? 1280 : size.x;
    config.height = options.height > 0 ? options.height : frameRateTest ? 720 : size.y;
    config.fullscreen = interactive && settings.fullscreen;
    config.vsync = interactive;
    // Smooth edges for play; pictures and timings stay at one sample so that
    // they come out the same everywhere.
    config.multisample = interactive ? 4 : 0;

    if (std::optional<std::string> problem = NoDisplay()) {
        std::cerr << *problem << "\n";
        return 2;
    }
    Session s;
    if (std::optional<int> failed =
            Start(WithSettingsThreads(options, settings), config, interactive || record.has_value(), settings, s)) {
        return *failed;
    }
    if (record) {
        return RunWatchedReplay(s, *record, options.replay);
    }
    if (frameRateTest) {
        return RunFrameRateTest(options, s);
    }
    if (screenshot) {
        return RunScreenshot(options, s);
    }
    if (!options.record.empty()) {
        StartWindowRecording(s);
    }
    const int code = RunInteractive(s, settings, settingsFile);
    const int recorded = FinishRecording(*s.game, options.record, std::cout, std::cerr);
    return code != 0 ? code : recorded;
}

} // namespace app

#else

namespace app {

int RunWindow(const AppOptions& options)
{
    (void)options;
    std::cerr << "brackenvale: this build has no window; use --headless\n";
    return 2;
}

} // namespace app

#endif
