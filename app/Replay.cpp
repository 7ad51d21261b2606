/*
 * Records a game so that it can be played again and checked against the first run. For a
 * recording, StartRecording hands the game a Recorder with a header of its starting state, and
 * FinishRecording writes the result out. For a replay, OpenReplay reads and judges the record, a
 * game is created from the options it returns, MakePlayer builds the player, and frames run until
 * the player is done and ReportReplay turns the outcome into an exit code. Both directions share
 * ProbeGameState, PressKey and the automation lines, so a change to one of these changes what old
 * records mean.
 */
#include "app/Replay.h"

#include "Scripts/HealthController.h"
#include "Scripts/LevelTimer.h"
#include "Scripts/PauseMenu.h"
#include "platform/automation/Script.h"
#include "platform/calendar/Calendar.h"
#include "platform/preferences/Preferences.h"

#if BV_HAS_WINDOW
#include "platform/render/InputRouter.h"
#endif

#include <fmt/format.h>

#include <charconv>
#include <ostream>
#include <sstream>

namespace app {

namespace replay = engine::replay;

namespace {

replay::StateItem Item(std::string name, const replay::Hasher& hash, std::string value)
{
    return replay::StateItem{std::move(name), hash.Short(), std::move(value)};
}

/// Line `number` (from 1) of `text`.
std::string_view LineOf(std::string_view text, int number)
{
    // Each pass cuts one line off the front: for "a\nb\nc" and number 2, one pass leaves "b\nc"
    // and the return gives "b". A number past the last line gives an empty view. The result points
    // into the caller's text and lives no longer than it.
    for (int i = 1; i < number && !text.empty(); ++i) {
        const size_t end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return text.substr(0, text.find('\n'));
}

// fmt prints a float in the shortest form that reads back as the same value, so two positions that
// differ only in the last bit still look different in a report.
std::string Shown(glm::vec3 p)
{
    return fmt::format("({0}, {1}, {2})", p.x, p.y, p.z);
}

} // namespace

std::vector<replay::StateItem> ProbeGameState(engine::Scene& scene)
{
    std::vector<replay::StateItem> items;
    if (const engine::SceneObject* player = scene.FindWithTag("Player")) {
        const glm::vec3 p = player->GetTransform().Position();
        items.push_back(Item("player.position", replay::Hasher().Add(p), Shown(p)));
    }
    // Health is read from the fill of the health bar, so the item is left out when the controller
    // exists but its bar does not.
    if (const game::HealthController* controller = game::HealthController::singletone) {
        if (const engine::Image* bar = controller->health.Get()) {
            const float health = bar->FillAmount();
            items.push_back(Item("player.health", replay::Hasher().Add(health), fmt::format("{0}", health)));
        }
    }
    if (const game::LevelTimer* clock = game::LevelTimer::singletone) {
        items.push_back(Item("clock", replay::Hasher().Add(clock->timer), fmt::format("{0}", clock->timer)));
    }
    // The id goes into the name because enemies can share a name; with index and generation two of
    // them keep separate items.
    for (const engine::SceneObject* enemy : scene.FindAllWithTag("Enemy")) {
        const glm::vec3 p = enemy->GetTransform().Position();
        items.push_back(Item(fmt::format("enemy {0}.{1} {2}", enemy->Id().index, enemy->Id().generation, enemy->Name()),
                             replay::Hasher().Add(p), Shown(p)));
    }
    if (const auto* store = scene.Service<engine::KeyValueStore>()) {
        for (const auto& [key, value] : store->Entries()) {
            replay::Hasher hash;
            std::string shown;
            // Numbers are hashed as numbers and strings as text, and the quotes keep 5 and "5"
            // apart in a report. std::get throws when the value holds another type, so a new kind
            // of store value needs a branch of its own here.
            if (const int* number = std::get_if<int>(&value)) {
                hash.Add(*number);
                shown = std::to_string(*number);
            } else {
                hash.Add(std::get<std::string>(value));
                shown = "\"" + std::get<std::string>(value) + "\"";
            }
            items.push_back(Item("store " + key, hash, std::move(shown)));
        }
    }
    return items;
}

// ---- recording ------------------------------------------------------------------------

replay::RecordHeader StartHeader(GameInstance& game)
{
    replay::RecordHeader h;
    h.build = replay::ExecutableFingerprint();
    h.content = replay::HashFolder(game.Options().assetsDir, ".json");
    h.seed = game.Options().seed;
    h.scene = game.Options().scene;
    // The clock travels as text: ReplayOptions reads it back with Calendar::Parse. A game without
    // a fixed clock leaves it empty.
    h.clock = game.FixedClock() ? engine::Calendar::Format(*game.FixedClock()) : std::string();
    if (const auto* p = game.GetScene().Service<engine::Preferences>()) {
        const auto number = [](float v) { return fmt::format("{0}", v); };
        // These names are matched by ApplyHeaderSettings, so a setting added or renamed here needs
        // the same change there. Numbers are written so that they read back as the same float.
        h.settings = {{"musicVolume", number(p->MusicVolume())}, {"effectsVolume", number(p->EffectsVolume())},
                      {"muted", p->Muted() ? "true" : "false"},  {"reducedFlashing", p->ReducedFlashing() ? "true" : "false"},
                      {"uiScale", number(p->UiScale())},         {"leftHanded", p->LeftHanded() ? "true" : "false"},
                      {"showStats", p->ShowStats() ? "true" : "false"}};
    }
    h.store = game.StartStore();
    h.rows = game.StartRows();
    return h;
}

void ApplyHeaderSettings(engine::Scene& scene, const replay::RecordHeader& header)
{
    auto* p = scene.Service<engine::Preferences>();
    if (p == nullptr) {
        return;
    }
    // Every value is read both ways and the name decides which reading counts. from_chars leaves
    // the number at 0 for a text such as "true", and a name without a branch is passed over.
    for (const auto& [name, value] : header.settings) {
        float number = 0.0f;
        std::from_chars(value.data(), value.data() + value.size(), number);
        const bool on = value == "true";
        if (name == "musicVolume") {
            p->SetMusicVolume(number);
        } else if (name == "effectsVolume") {
            p->SetEffectsVolume(number);
        } else if (name == "muted") {
            p->SetMuted(on);
        } else if (name == "reducedFlashing") {
            p->SetReducedFlashing(on);
        } else if (name == "uiScale") {
            p->SetUiScale(number);
        } else if (name == "leftHanded") {
            p->SetLeftHanded(on);
        } else if (name == "showStats") {
            p->SetShowStats(on);
        }
    }
}

void StartRecording(GameInstance& game)
{
    // The probe has to be the one MakePlayer gives the player, or the checks of the record and of
    // the replay would hold different items.
    game.SetRecorder(std::make_unique<replay::Recorder>(game.GetScene(), StartHeader(game), ProbeGameState));
}

int FinishRecording(GameInstance& game, const std::string& file, std::ostream& out, std::ostream& err)
{
    const replay::Recorder* recorder = game.GetRecorder();
    // A game that does not record is no error, so callers can call this at the end of any run.
    if (recorder == nullptr) {
        return 0;
    }
    if (auto problem = replay::SaveRecord(file, recorder->Result())) {
        err << "brackenvale: " << *problem << "\n";
        return 1;
    }
    out << fmt::format("recorded {0} frames and {1} checks to {2}\n", recorder->Result().frames.size(),
                       recorder->Result().checks.size(), file);
    return 0;
}

void PressKey(engine::Scene& scene, std::string_view key)
{
    // The key is noted first and recording is then held until this function returns. What the key
    // sets off is thus not recorded beside it; a replay presses the key again and sets it off
    // anew.
    replay::NoteKey(scene, key);
    replay::HoldRecording hold(scene);
    auto* preferences = scene.Service<engine::Preferences>();
    if (key == "back") {
        // The callback answers whether CloseTopmost closed something. A build without a window has
        // no input router to ask and answers false.
        game::PauseMenu::BackKey(scene, [&scene] {
#if BV_HAS_WINDOW
            return engine::render::CloseTopmost(scene).kind != engine::render::CloseTarget::Kind::None;
#else
            (void)scene;
            return false;
#endif
        });
    } else if (key == "pause") {
        game::PauseMenu::PauseKey(scene);
    } else if (key == "mute" && preferences != nullptr) {
        preferences->SetMuted(!preferences->Muted());
    } else if (key == "stats" && preferences != nullptr) {
        preferences->SetShowStats(!preferences->ShowStats());
    }
}

// ---- replaying ------------------------------------------------------------------------

ReplayStart OpenReplay(const std::string& file, const GameOptions& base, bool force, std::ostream& err)
{
    ReplayStart start;
    replay::ReadResult read = replay::LoadRecord(file);
    if (!read.record) {
        err << "brackenvale: --replay: " << read.error << "\n";
        start.exitCode = 2;
        return start;
    }
    // This refers into read.record, so it must not be used once the record has been moved out
    // below.
    const replay::RecordHeader& h = read.record->header;
    std::vector<std::string> other;
    if (h.build != replay::ExecutableFingerprint()) {
        other.push_back(fmt::format("another build ({0:016x}; this one is {1:016x})", h.build,
                                    replay::ExecutableFingerprint()));
    }
    // Only the .json files count, as in StartHeader; both places must hash the same folder with
    // the same suffix for the fingerprints to be comparable.
    if (const uint64_t content = replay::HashFolder(base.assetsDir, ".json"); h.content != content) {
        other.push_back(fmt::format("other content ({0:016x}; the assets here are {1:016x})", h.content, content));
    }
    for (const std::string& what : other) {
        err << "brackenvale: --replay: " << file << " was recorded with " << what
            << (force ? "; replaying anyway (--force): the checks may differ\n"
                      : "; replay it with the build and assets that made it, or add --force\n");
    }
    // The refusal waits until both fingerprints are compared, so a record with another build and
    // other content gets both messages at once.
    if (!other.empty() && !force) {
        start.exitCode = 2;
        return start;
    }
    // The options are copied from the record before it is moved; the other way round they would be
    // built from an emptied one.
    start.game = ReplayOptions(*read.record, base);
    start.record = std::move(read.record);
    return start;
}

GameOptions ReplayOptions(const replay::Record& record, const GameOptions& base)
{
    GameOptions game = base;
    game.seed = record.header.seed;
    game.scene = record.header.scene;
    // The game starts from the store and rows of the record, whatever the options in base said
    // about its start.
    game.fresh = true;
    game.startStore = record.header.store;
    game.startRows = record.header.rows;
    game.fixedClock = engine::Calendar::Parse(record.header.clock);
    return game;
}

replay::Player MakePlayer(GameInstance& game, const replay::Record& record)
{
    // The preferences go in before the first frame is played. The player keeps a reference to the
    // game for its automation lines, so the game must outlive it.
    ApplyHeaderSettings(game.GetScene(), record.header);
    return replay::Player(record, ProbeGameState, PressKey,
                          [&game](engine::Scene&, std::string_view line, std::string& problem) {
                              return PlayScriptLine(game, line, problem);
                          });
}

void PlayAll(GameInstance& game, replay::Player& player)
{
    while (!player.Done()) {
        const float frameTime = player.BeforeFrame(game.GetScene());
        // BeforeFrame can itself end the replay, and then no frame may follow, so Done is asked
        // again before its frame time is used.
        if (player.Done()) {
            break;
        }
        game.Frame(frameTime);
        player.AfterFrame(game.GetScene());
    }
}

void NoteScriptCommands(engine::ScriptRunner& runner, GameInstance& game, std::string_view text)
{
    // Only a recording game gets the hook: a script that relaunches the game
    // (which a record refuses) replaces it.
    if (game.GetRecorder() == nullptr) {
        return;
    }
    runner.SetCommandHook([&game, text](const engine::ScriptCommand& command, bool starting) {
        // The recorder is fetched anew at each call, as the game may no longer have the one it had
        // when the hook was set.
        replay::Recorder* recorder = game.GetRecorder();
        if (recorder == nullptr || engine::ScriptRunner::ChangesNothingBetweenFrames(command.verb)) {
            return;
        }
        // The line is noted before the hold begins, and the release comes when the command ends.
        // The verb test above gives the same answer at both calls, so a skipped command neither
        // holds nor releases.
        if (starting) {
            replay::NoteScriptLine(game.GetScene(), LineOf(text, command.line));
            recorder->Hold();
        } else {
            recorder->Release();
        }
    });
}

bool PlayScriptLine(GameInstance& game, std::string_view line, std::string& problem)
{
    std::vector<engine::ScriptProblem> problems;
    std::optional<engine::Script> script = engine::Script::Parse(line, problems);
    if (!script) {
        problem = fmt::format("the automation line \"{0}\" does not read", line);
        return false;
    }
    bool ranFrames = false;
    // Where a runner would normally play a frame, this one only remembers that it was asked to:
    // frames belong to the player, and extra ones would shift the replay against its record.
    engine::ScriptRunner runner(game.GetScene(), &game.Content(), [&] { ranFrames = true; });
    // A failing line failed when it was recorded too; its message was printed then.
    std::ostringstream quiet;
    runner.Run(*script, quiet);
    if (ranFrames) {
        problem = fmt::format("the automation line \"{0}\" runs frames", line);
        return false;
    }
    return true;
}

int ReportReplay(const replay::Player& player, const std::string& file, std::ostream& out)
{
    if (const std::optional<replay::Divergence>& d = player.Diverged()) {
        // A divergence with a problem text is one that has no list of differing items to show;
        // otherwise each differing item gets a line.
        if (!d->problem.empty()) {
            out << file << ": the replay went another way at second " << d->second << ": " << d->problem << "\n";
            return 1;
        }
        out << file << ": the replay differs from the record at second " << d->second << " (frame " << d->frame
            << "):\n";
        for (const std::string& line : d->differences) {
            out << "  " << line << "\n";
        }
        return 1;
    }
    // Without a divergence, checks left over still fail the replay, because they were not
    // compared.
    if (player.ChecksLeft() > 0) {
        out << file << ": the record holds " << player.ChecksLeft() << " checks after its last frame\n";
        return 1;
    }
    out << fmt::format("replayed {0} frames of {1}: all {2} checks match\n", player.FrameIndex(), file,
                       player.ChecksCompared());
    return 0;
}

int RunReplayHeadless(const std::string& file, const GameOptions& base, bool force, std::ostream& out,
                      std::ostream& err)
{
    ReplayStart start = OpenReplay(file, base, force, err);
    if (!start.record) {
        return start.exitCode;
    }
    std::string error;
    auto game = GameInstance::Create(start.game, error);
    if (game == nullptr) {
        // Ends the message with one line break: "x" gets one, "x\n" is left as it is, and an empty
        // message prints nothing.
        err << error << (error.empty() || error.back() == '\n' ? "" : "\n");
        return 2;
    }
    replay::Player player = MakePlayer(*game, *start.record);
    PlayAll(*game, player);
    return ReportReplay(player, file, out);
}

} // namespace app
