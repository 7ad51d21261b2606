// Records of play and their replays: what the recorder notes and leaves out,
// round trips of real battles on the real content (the bot, a script, the
// pause key and a level-up), the report of a replay that goes another way,
// and the refusal of records from another build or other content.
#include "app/Bot.h"
#include "app/GameInstance.h"
#include "app/Replay.h"

#include "Scripts/RunHistory.h"
#include "Scripts/UpgradeScreen/UpgradeItem.h"
#include "platform/Engine.h"
#include "platform/automation/Script.h"
#include "platform/ui/Ui.h"
#include "tests/support/AppRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
namespace replay = engine::replay;
using Kind = replay::InputEvent::Kind;

// The step that the tests here record with. Frame counts in the tests follow from it: 60 frames
// are one second, and the 240 in TurnTheStick is 4 seconds.
constexpr float kFrame = 1.0f / 60.0f;

// ---- the recorder on a small scene -------------------------------------------------------

/// A scene with the input and interface services and one button.
struct SmallScene {
    // Declared before the scene, which is built from it and so must be created after it and
    // destroyed before it.
    engine::Registry registry;
    engine::Scene scene{registry};
    engine::SceneObject* button = nullptr;
    int clicks = 0;

    SmallScene()
    {
        engine::RegisterEngineTypes(registry);
        engine::AddPresentationServices(scene);
        engine::SceneObject& canvas = scene.CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        // The button is a child of the canvas, which gives it the path "/Canvas/Play" that a noted
        // click carries.
        button = &scene.CreateObject("Play", &canvas);
        button->AddComponent<engine::RectLayout>().size = glm::vec3(200.0f, 100.0f, 0.0f);
        button->AddComponent<engine::Image>();
        button->AddComponent<engine::Button>();
    }
    // The service is looked up on each call and dereferenced unchecked; the constructor has added
    // the presentation services by then.
    engine::InputService& Input() { return *scene.Service<engine::InputService>(); }
    engine::UiService& Ui() { return *scene.Service<engine::UiService>(); }
};

/// The stick and pointer as latched, for checks of small scenes.
std::vector<replay::StateItem> ProbeInput(engine::Scene& scene)
{
    const engine::InputService& in = *scene.Service<engine::InputService>();
    // The pointer's held state goes in as a third coordinate, so a press at an unchanged position
    // still changes the hash. The stick comes before the pointer here on purpose or not, but a
    // check lists them by name.
    return {{"stick", replay::Hasher().Add(glm::vec3(in.JoystickInput(), 0.0f)).Short(), ""},
            {"pointer", replay::Hasher().Add(glm::vec3(in.PointerPosition(), in.PointerHeld() ? 1.0f : 0.0f)).Short(), ""}};
}

// Reduces a frame to the order of its kinds, so a test can compare what was noted without spelling
// out the values.
std::vector<Kind> KindsOf(const replay::FrameInput& frame)
{
    std::vector<Kind> kinds;
    for (const replay::InputEvent& e : frame.events) {
        kinds.push_back(e.kind);
    }
    return kinds;
}

TEST(ReplayRecorder, NotesInputBetweenFramesOnlyAndDropsRepeats)
{
    SmallScene s;
    replay::Recorder recorder(s.scene, {}, ProbeInput);
    // One whole frame as a recorder needs it. Whatever "during" does happens between BeforeFrame
    // and AfterFrame and so counts as the game's own doing, while input given between two calls of
    // this lambda comes from outside and is noted for the next frame.
    const auto frame = [&](const std::function<void()>& during = {}) {
        recorder.BeforeFrame(kFrame);
        s.scene.Frame(kFrame);
        if (during) {
            during(); // as a component would, inside the frame
        }
        recorder.AfterFrame();
    };
    s.Input().SetJoystick({1.0f, 0.0f});
    s.Input().SetJoystick({1.0f, 0.0f}); // a repeat changes nothing
    frame([&] { s.Input().SetJoystick({0.0f, 0.0f}); });
    // The same value again: the game changed it meanwhile, so it counts.
    s.Input().SetJoystick({1.0f, 0.0f});
    {
        // Noting is held back for as long as this object lives. The braces end it before the next
        // frame, so the later pointer moves are noted again.
        replay::HoldRecording hold(s.scene);
        s.Input().PointerMove({5.0f, 5.0f}); // caused by something noted already
    }
    frame();
    s.Input().PointerMove({7.0f, 8.0f});
    s.Input().PointerMove({7.0f, 8.0f});
    // A press without a position takes the pointer's last one, so the event below is expected at
    // (7, 8).
    s.Input().PointerDown();
    s.Ui().SetWindowSize({540.0f, 960.0f});
    s.Ui().SetWindowSize({540.0f, 960.0f});
    frame();
    const replay::Record& r = recorder.Result();
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(KindsOf(r.frames[0]), std::vector<Kind>{Kind::Joystick});
    EXPECT_EQ(KindsOf(r.frames[1]), std::vector<Kind>{Kind::Joystick});
    // Five calls leave three events: the second move and the second window size repeat the value
    // just before them.
    EXPECT_EQ(KindsOf(r.frames[2]), (std::vector<Kind>{Kind::PointerMove, Kind::PointerDown, Kind::WindowSize}));
    EXPECT_EQ(r.frames[2].events[1].vector, glm::vec2(7.0f, 8.0f));
}

TEST(ReplayRecorder, NotesAClickGivenByHandButNotOneTheReleaseGives)
{
    SmallScene s;
    replay::Recorder recorder(s.scene, {}, ProbeInput);
    const glm::vec2 centre = s.Ui().BoxOf(*s.button).centre;
    // The three inputs come before the first frame, so all of them belong to frame 0, in this
    // order. The direct click is noted as a Click; the press and release are noted as themselves.
    s.Ui().ClickObject(*s.button);
    s.Input().PointerDown(centre);
    s.Input().PointerUp(centre);
    for (int i = 0; i < 3; ++i) {
        recorder.BeforeFrame(kFrame);
        s.scene.Frame(kFrame); // the release is latched and clicks in here
        recorder.AfterFrame();
    }
    const replay::Record& r = recorder.Result();
    ASSERT_EQ(KindsOf(r.frames[0]), (std::vector<Kind>{Kind::Click, Kind::PointerDown, Kind::PointerUp}));
    EXPECT_EQ(r.frames[0].events[0].target, s.button->Id());
    EXPECT_EQ(r.frames[0].events[0].name, "/Canvas/Play");
    // The click that the release causes happens inside a frame, so it must not be noted. If it
    // were, a replay would click twice: once from the release and once from the record.
    EXPECT_TRUE(r.frames[1].events.empty());
    EXPECT_TRUE(r.frames[2].events.empty());
}

TEST(ReplayRecorder, ChecksOncePerSecondOfUnscaledTimeEvenWhilePaused)
{
    SmallScene s;
    replay::Recorder recorder(s.scene, {}, ProbeInput);
    // Stops scaled time for the whole run. Checks counted in scaled time would not come at all.
    s.scene.SetTimeScale(0.0f);
    for (int i = 0; i < 150; ++i) {
        recorder.BeforeFrame(kFrame);
        s.scene.Frame(kFrame);
        recorder.AfterFrame();
    }
    const replay::Record& r = recorder.Result();
    // 150 frames of 1/60 s are 2.5 seconds, so the checks of seconds 1 and 2 are due and the third
    // is not.
    ASSERT_EQ(r.checks.size(), 2u);
    EXPECT_EQ(r.checks[0].second, 1u);
    EXPECT_EQ(r.checks[1].second, 2u);
    // The tolerance is one frame, because a sum of sixty rounded steps of 1/60 can reach 1.0 a
    // frame early or late.
    EXPECT_NEAR(static_cast<double>(r.checks[0].frame), 60.0, 1.0);
    EXPECT_EQ(r.checks[0].items.front().name, "pointer"); // sorted by name
}

TEST(ReplayPlayer, FeedsTheRecordedInputAndFindsTheFirstSecondThatDiffers)
{
    replay::Record record;
    {
        SmallScene s;
        replay::Recorder recorder(s.scene, {}, ProbeInput);
        // 200 frames are about 3.3 seconds, which gives the three checks expected below.
        for (int i = 0; i < 200; ++i) {
            // The value differs from the one before in each frame, so each frame has a stick
            // event. In frame 100 the press follows it and is therefore the last event, which the
            // change further down relies on.
            s.Input().SetJoystick({std::sin(i * 0.1f), 0.5f});
            if (i == 100) {
                s.Input().PointerDown({10.0f, 20.0f});
            }
            recorder.BeforeFrame(kFrame);
            s.scene.Frame(kFrame);
            recorder.AfterFrame();
        }
        record = recorder.Result();
    }
    ASSERT_EQ(record.checks.size(), 3u);
    // Replays a record in a scene of its own and gives the first divergence, if there is one, with
    // the number of checks compared.
    const auto play = [](const replay::Record& r) {
        SmallScene s;
        replay::Player player(r, ProbeInput, {}, {});
        while (!player.Done()) {
            // The step comes from the record and not from kFrame. BeforeFrame also feeds the
            // input, so it has to come before the scene's frame, and AfterFrame after it.
            const float dt = player.BeforeFrame(s.scene);
            s.scene.Frame(dt);
            player.AfterFrame(s.scene);
        }
        return std::make_pair(player.Diverged(), player.ChecksCompared());
    };
    const auto same = play(record);
    EXPECT_FALSE(same.first);
    EXPECT_EQ(same.second, 3u);

    // The press 100 frames in somewhere else: the first second still agrees.
    replay::Record changed = record;
    ASSERT_EQ(changed.frames[100].events.back().kind, Kind::PointerDown);
    changed.frames[100].events.back().vector.x += 1.0f;
    const auto other = play(changed);
    ASSERT_TRUE(other.first);
    // Frame 100 is at about 1.67 seconds: after the check of second 1 and before that of second 2,
    // which is the first to see the moved pointer.
    EXPECT_EQ(other.first->second, 2u);
    // The stick was not touched, so its item must still agree and the pointer is the only
    // difference.
    ASSERT_EQ(other.first->differences.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests that the line
    // begins with the text. The hashes after it are left open.
    EXPECT_EQ(other.first->differences[0].rfind("pointer: recorded ", 0), 0u) << other.first->differences[0];
}

TEST(ReplayPlayer, ComparesItemByItem)
{
    const replay::StateCheck recorded{4, 240, {{"a", 1, ""}, {"b", 2, ""}, {"gone", 3, ""}}};
    const replay::StateCheck replayed{4, 240, {{"a", 1, ""}, {"b", 5, "(1, 2, 3)"}, {"new", 6, ""}}};
    const std::vector<std::string> d = replay::CompareChecks(recorded, replayed);
    // The item "a" is the same on both sides and gives no line. The items of the replay come first
    // in their order, and those that are only in the record follow.
    ASSERT_EQ(d.size(), 3u);
    // The text in brackets is that of the replayed item. "new" has no text, so its line ends after
    // the hash.
    EXPECT_EQ(d[0], "b: recorded 00000002, replayed 00000005 (now (1, 2, 3))");
    EXPECT_EQ(d[1], "new: not in the record, replayed 00000006");
    EXPECT_EQ(d[2], "gone: recorded 00000003, gone in the replay");
}

// ---- round trips on the real content ------------------------------------------------------

class Folder : public testsupport::ScratchDir {
public:
    Folder() : ScratchDir("bv-replay") {}
};

// The options that recording and replay share. Each call builds them anew, so a test can change
// its copy, as the one with a history does.
app::GameOptions RealContent(const Folder& folder)
{
    app::GameOptions options;
    options.assetsDir = fs::path(BV_SOURCE_DIR) / "assets";
    options.dataDir = folder.Path();
    // Games in one test share the folder, and none may start from what an earlier one left there.
    // The test of the journals depends on it: it expects 2 given rows and 2 played ones.
    options.fresh = true;
    options.seed = 7; // the seed the scenarios run on: the level-up comes when they expect
    // The real time would differ between the recording and the replay, so the clock starts at a
    // fixed moment.
    options.fixedClock = engine::DateTime{2026, 12, 25, 10, 0, 0};
    return options;
}

/// Runs `script` on `game` with its commands noted; the failures go to the test.
void RunScript(app::GameInstance& game, const std::string& text)
{
    std::vector<engine::ScriptProblem> problems;
    std::optional<engine::Script> script = engine::Script::Parse(text, problems);
    // Leaves only this function when the script does not parse; the caller goes on with the game
    // as it is.
    ASSERT_TRUE(script) << (problems.empty() ? "" : problems[0].ToString());
    // The runner moves time on through the game's own Frame and not the scene's, so the frames
    // that a script waits for also pass through the recorder.
    engine::ScriptRunner runner(game.GetScene(), &game.Content(), [&] { game.Frame(kFrame); });
    // Has to come before Run, or the commands would run without being noted.
    app::NoteScriptCommands(runner, game, text);
    std::ostringstream out;
    EXPECT_TRUE(runner.Run(*script, out)) << out.str();
}

/// Plays `drive` on a game of the real content while recording it.
replay::Record RecordPlay(const Folder& folder, const std::function<void(app::GameInstance&)>& drive)
{
    std::string error;
    auto game = app::GameInstance::Create(RealContent(folder), error);
    EXPECT_TRUE(game) << error;
    // The ASSERT macros need a function that returns nothing, so the failure is noted by EXPECT
    // and the function leaves by hand before using the game.
    if (game == nullptr) {
        return {};
    }
    // Recording begins before any input is given, so the record holds the whole play from its
    // first frame.
    app::StartRecording(*game);
    drive(*game);
    // The result is copied into the return value while the game still lives. The game is destroyed
    // on return, which a following Replay needs.
    return game->GetRecorder()->Result();
}

/// Replays `record` in a new game; the recording one must be gone (the game's
/// managers are one a process).
std::pair<std::optional<replay::Divergence>, size_t> Replay(const Folder& folder, const replay::Record& record,
                                                            std::string* report = nullptr)
{
    std::string error;
    // The record is laid over the usual options, so the game starts from the state in the record's
    // header.
    auto game = app::GameInstance::Create(app::ReplayOptions(record, RealContent(folder)), error);
    EXPECT_TRUE(game) << error;
    if (game == nullptr) {
        return {};
    }
    replay::Player player = app::MakePlayer(*game, record);
    app::PlayAll(*game, player);
    if (report != nullptr) {
        std::ostringstream out;
        // The file name only appears in the report; no file of that name is read here.
        app::ReportReplay(player, "play.rec", out);
        *report = out.str();
    }
    return {player.Diverged(), player.ChecksCompared()};
}

// Counts the events of one kind whose name contains the given text. Without a name it counts them
// all.
size_t Count(const replay::Record& record, Kind kind, std::string_view name = {})
{
    size_t n = 0;
    for (const replay::FrameInput& f : record.frames) {
        for (const replay::InputEvent& e : f.events) {
            // The conditional binds more loosely than the && before it, so the whole condition
            // chooses between 1 and 0.
            n += e.kind == kind && (name.empty() || e.name.find(name) != std::string::npos) ? 1 : 0;
        }
    }
    return n;
}

void BotBattle(app::GameInstance& game)
{
    RunScript(game, "frames 1\nset-key Energy 1000\n");
    app::BotOptions bot;
    // Two battles leave two rows in the journal of runs. The test with a history counts on that: 2
    // rows after the first game, 4 after the second.
    bot.battles = 2;
    // Long enough for TurnTheStick, which looks for a stick event from second 4 on, and for the
    // more than ten checks of the round trip.
    bot.battleSeconds = 15.0f;
    std::ostringstream summary;
    EXPECT_EQ(app::RunBot(game, bot, summary), 0) << summary.str();
}

// The first battle's opening: its start button, the timer tutorial a touch
// closes, a far-reaching magnet that fills the level bar, and the pick.
constexpr const char* kLevelUp = "frames 1\n"
                                 "click /Battle/Overlays/OpeningTutor/StartButton\n"
                                 "seconds 3.05\n"
                                 "touch down\nframes 1\ntouch up\nframes 1\n"
                                 "seconds 4.95\n"
                                 "set /Battle/Player/Magnet SphereCollider.radius 14\n"
                                 "seconds 1.5\n"
                                 "expect-timescale 0\n"
                                 "click /Battle/Overlays/UpgradePanel/ItemBullets\n"
                                 "click /Battle/Overlays/GemTutor/OkButton\n"
                                 "joystick -1 0\n"
                                 "seconds 3\n";

void ScriptedBattle(app::GameInstance& game)
{
    RunScript(game, kLevelUp);
}

void PauseAndLevelUp(app::GameInstance& game)
{
    // The pause starts from a battle that already had its level-up, so one record holds both stops
    // of the game's time.
    RunScript(game, kLevelUp);
    app::PressKey(game.GetScene(), "pause");
    // A second and a half with game time stopped. The recorder goes by unscaled time, so checks
    // are still made in it.
    for (int i = 0; i < 90; ++i) {
        game.Frame(kFrame);
    }
    EXPECT_EQ(game.GetScene().TimeScale(), 0.0f);
    app::PressKey(game.GetScene(), "back"); // resumes
    // Two seconds for the game to get going again before the time scale is looked at.
    for (int i = 0; i < 120; ++i) {
        game.Frame(kFrame);
    }
    EXPECT_EQ(game.GetScene().TimeScale(), 1.0f);
}

// One kind of play and the proof that it took place: without the last two fields a case could pass
// on a record in which its special input never came.
struct RoundTrip {
    const char* name;
    void (*drive)(app::GameInstance&);
    /// Input the record must hold for the case to be what it says.
    Kind kind;
    // Looked for inside the event's name, so a part is enough: "ItemBullets" finds the whole click
    // command of the script.
    const char* what;
};

const RoundTrip kRoundTrips[] = {
    {"bot_battle", BotBattle, Kind::Call, "EnableFirstLevel"},
    {"scripted_battle", ScriptedBattle, Kind::Script, "ItemBullets"},
    {"pause_and_level_up", PauseAndLevelUp, Kind::Key, "pause"},
};

class ReplayRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ReplayRoundTrip, ReplaysWithEveryCheckTheSame)
{
    Folder folder;
    // The recording game is gone once this returns, so the replay below can create its own.
    const replay::Record record = RecordPlay(folder, GetParam().drive);
    // Guards against a pass on a play that stopped early. The scripted battle, for one, asks for
    // waits of 3.05 + 4.95 + 1.5 + 3 = 12.5 seconds.
    ASSERT_GT(record.checks.size(), 10u);
    EXPECT_GT(Count(record, GetParam().kind, GetParam().what), 0u);
    // Through the file, as a bug report would come.
    const replay::ReadResult read = replay::ReadRecord(replay::WriteRecord(record));
    ASSERT_TRUE(read.record) << read.error;
    std::string report;
    const auto [diverged, compared] = Replay(folder, *read.record, &report);
    EXPECT_FALSE(diverged) << report;
    // A replay that ended too soon would show no divergence either, so the number of checks
    // compared must be that of the record.
    EXPECT_EQ(compared, record.checks.size());
    EXPECT_NE(report.find("checks match"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Replay, ReplayRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- a record changed on purpose -----------------------------------------------------------

struct Change {
    // A way to spoil a record. The function "apply" changes it in place and returns an index into
    // its frames, which tells the test from where on a difference may be reported.
    const char* name;
    void (*drive)(app::GameInstance&);
    /// Changes the record; gives the first frame it changed (the one before
    /// the first check it changed).
    size_t (*apply)(replay::Record&);
    /// How the report's line on the differing item starts.
    const char* line;
};

/// The bot's stick of the first frame after 4 s that sets it, pushed the other way.
size_t TurnTheStick(replay::Record& r)
{
    for (size_t i = 240; i < r.frames.size(); ++i) {
        for (replay::InputEvent& e : r.frames[i].events) {
            if (e.kind == Kind::Joystick) {
                // A quarter turn and a push: (1, 0) becomes (0, 1) + (0, 0.7) = (0, 1.7). The
                // added part makes a released stick at (0, 0) into a push as well, where turning
                // alone would change nothing.
                e.vector = glm::vec2(-e.vector.y, e.vector.x) + glm::vec2(0.0f, 0.7f);
                return i;
            }
        }
    }
    // No stick event was found. The result is one past the last index, which the test's ASSERT_LT
    // turns into a failure.
    return r.frames.size();
}

/// The clock the record says it showed at second 3.
size_t AnotherClock(replay::Record& r)
{
    // Index 2 is the check of second 3. at() throws when the record is too short, so a missing
    // check fails the test.
    for (replay::StateItem& item : r.checks.at(2).items) {
        if (item.name == "clock") {
            // Flipping one bit is certain to give another hash, whatever the recorded one was.
            item.hash ^= 1;
        }
    }
    // A check's frame counts the frames run so far, so the index of the last of them is one less:
    // frame 180 gives 179.
    return r.checks.at(2).frame - 1;
}

size_t AnotherKeyAtTheStart(replay::Record& r)
{
    // The key goes into the starting state but into none of the recorded checks. The replay starts
    // with it, so its first check has an item that the record lacks.
    r.header.store.push_back({"Unheard", false, 12345, ""});
    return 0;
}

const Change kChanges[] = {
    {"the_stick", BotBattle, TurnTheStick, "player.position: recorded "},
    {"a_recorded_clock", ScriptedBattle, AnotherClock, "clock: recorded "},
    {"the_starting_store", ScriptedBattle, AnotherKeyAtTheStart, "store Unheard: not in the record"},
};

class ReplayChangedRecord : public ::testing::TestWithParam<Change> {};

TEST_P(ReplayChangedRecord, ReportsTheFirstSecondAndTheValueThatDiffer)
{
    Folder folder;
    replay::Record record = RecordPlay(folder, GetParam().drive);
    const size_t changed = GetParam().apply(record);
    // Ends the test when the change found nothing to change; an untouched record would replay
    // without a difference and the failure would mislead.
    ASSERT_LT(changed, record.frames.size());
    std::string report;
    const auto [diverged, compared] = Replay(folder, record, &report);
    ASSERT_TRUE(diverged) << report;
    // Every check before the change agrees; the first after it that differs is reported.
    const uint32_t second = diverged->second;
    // The index is turned back into a count of frames by the + 1. For the changed clock the bound
    // is exactly the frame of the altered check.
    EXPECT_GE(diverged->frame, changed + 1) << report;
    // The differing check is counted too and is the last one compared, so a difference at second 3
    // means three comparisons.
    EXPECT_EQ(compared, second) << report;
    EXPECT_NE(report.find("differs from the record at second " + std::to_string(second)), std::string::npos)
        << report;
    // The line break and two spaces make sure that the text starts one of the listed differences.
    // It may be any of them, since one changed input can move several values.
    EXPECT_NE(report.find("\n  " + std::string(GetParam().line)), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Replay, ReplayChangedRecord, ::testing::ValuesIn(kChanges),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Replay, AClickOfAnObjectThatIsNotThereIsAProblemOfTheInput)
{
    Folder folder;
    replay::Record record = RecordPlay(folder, BotBattle);
    bool moved = false;
    for (replay::FrameInput& f : record.frames) {
        for (replay::InputEvent& e : f.events) {
            if (!moved && e.kind == Kind::Click) {
                // Another generation makes the id name an object that does not exist, while the
                // rest of the event stays as recorded. Only the first click is changed, so there
                // is one known cause.
                e.target.generation += 7;
                moved = true;
            }
        }
    }
    ASSERT_TRUE(moved);
    std::string report;
    const auto [diverged, compared] = Replay(folder, record, &report);
    ASSERT_TRUE(diverged);
    // The report has to speak of input that could not be given, and not only of a value that
    // differs at some later check.
    EXPECT_NE(report.find("went another way"), std::string::npos) << report;
    EXPECT_NE(report.find("which is not there"), std::string::npos) << report;
}

// A player with a history: the record carries the journals' rows, so the
// replayed battles end on the same history (the end screen's best time and
// the Records screen read it) and add the same rows to it.
TEST(Replay, StartsFromTheJournalsTheRecordingStartedFrom)
{
    Folder folder;
    std::string error;
    std::vector<engine::JournalRow> earlier;
    {
        // This game lives in a block of its own, so that it is gone before the next one is
        // created.
        auto first = app::GameInstance::Create(RealContent(folder), error);
        ASSERT_TRUE(first) << error;
        BotBattle(*first);
        earlier = first->Store().Rows(game::kRunsJournal);
    }
    ASSERT_EQ(earlier.size(), 2u);

    app::GameOptions withHistory = RealContent(folder);
    // An empty store that is present, which is not the same as leaving the option unset: the game
    // is given a starting state and the rows below belong to it.
    withHistory.startStore.emplace();
    for (const engine::JournalRow& row : earlier) {
        withHistory.startRows.push_back({std::string(game::kRunsJournal), row});
    }
    replay::Record record;
    std::vector<engine::JournalRow> recorded;
    {
        auto game = app::GameInstance::Create(withHistory, error);
        ASSERT_TRUE(game) << error;
        app::StartRecording(*game);
        BotBattle(*game);
        // Both results are taken out while the game lives. The rows are what the replay has to
        // arrive at.
        record = game->GetRecorder()->Result();
        recorded = game->Store().Rows(game::kRunsJournal);
    }
    // The 2 rows given at the start and the 2 that the bot's battles added.
    ASSERT_EQ(recorded.size(), 4u);
    const replay::ReadResult read = replay::ReadRecord(replay::WriteRecord(record));
    ASSERT_TRUE(read.record) << read.error;
    // The header holds the rows from before the recording, so 2 and not 4. With the later ones in
    // it, the replay would add its own battles on top of them.
    EXPECT_EQ(read.record->header.rows.size(), earlier.size());

    // These options have no rows of their own, so the history can only come from the record.
    auto replayed = app::GameInstance::Create(app::ReplayOptions(*read.record, RealContent(folder)), error);
    ASSERT_TRUE(replayed) << error;
    replay::Player player = app::MakePlayer(*replayed, *read.record);
    app::PlayAll(*replayed, player);
    EXPECT_FALSE(player.Diverged());
    // Compares whole rows in their order, so the replayed battles must have written the same
    // values and not just as many rows.
    EXPECT_EQ(replayed->Store().Rows(game::kRunsJournal), recorded);
}

// ---- records of another build or other content ---------------------------------------------

struct Origin {
    // What is done to the origin of a good record and what opening it must then give. The deltas
    // are added to the header's two numbers, so 0 leaves one matching and 1 makes it foreign.
    const char* name;
    uint64_t buildDelta;
    uint64_t contentDelta;
    bool force;
    int exitCode; ///< 0: accepted
    const char* message;
};

const Origin kOrigins[] = {
    {"this_build", 0, 0, false, 0, ""},
    {"another_build", 1, 0, false, 2, "was recorded with another build"},
    {"other_content", 0, 1, false, 2, "was recorded with other content"},
    {"both", 1, 1, false, 2, "add --force"},
    {"another_build_forced", 1, 0, true, 0, "replaying anyway (--force)"},
};

class ReplayOrigin : public ::testing::TestWithParam<Origin> {};

TEST_P(ReplayOrigin, RefusesAnotherBuildOrContentUnlessForced)
{
    Folder folder;
    // Half a second of play, too short for a check. Only the header matters here, so the record is
    // kept small.
    replay::Record record = RecordPlay(folder, [](app::GameInstance& game) {
        for (int i = 0; i < 30; ++i) {
            game.Frame(kFrame);
        }
    });
    record.header.build += GetParam().buildDelta;
    record.header.content += GetParam().contentDelta;
    const fs::path file = folder.Path() / "play.rec";
    // A returned value would be a problem, so false means that the file was written.
    ASSERT_FALSE(replay::SaveRecord(file, record));
    std::ostringstream err;
    const app::ReplayStart start = app::OpenReplay(file.string(), RealContent(folder), GetParam().force, err);
    EXPECT_EQ(start.record.has_value(), GetParam().exitCode == 0) << err.str();
    EXPECT_EQ(start.exitCode, GetParam().exitCode);
    // Looked for in the accepted cases too: a forced replay goes ahead but must still say that it
    // does.
    EXPECT_NE(err.str().find(GetParam().message), std::string::npos) << err.str();
    if (GetParam().exitCode == 0) {
        EXPECT_EQ(start.game.seed, 7u);
        // RealContent leaves the starting store unset, so its presence shows that the options were
        // filled from the record.
        EXPECT_TRUE(start.game.startStore.has_value());
        EXPECT_EQ(start.game.fixedClock, (engine::DateTime{2026, 12, 25, 10, 0, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Replay, ReplayOrigin, ::testing::ValuesIn(kOrigins),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Replay, ADamagedFileIsRefusedWithItsName)
{
    Folder folder;
    const fs::path file = folder.Path() / "cut.rec";
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before it is opened below. It has no end line, which makes it count as truncated.
    std::ofstream(file) << "brackenvale-record 1\nbuild 1\nf 0.016\n";
    std::ostringstream err;
    // Forcing is on, to show that it only excuses another build or other content and not a damaged
    // file.
    const app::ReplayStart start = app::OpenReplay(file.string(), RealContent(folder), true, err);
    EXPECT_FALSE(start.record);
    EXPECT_EQ(start.exitCode, 2);
    EXPECT_NE(err.str().find("cut.rec: the record is truncated"), std::string::npos) << err.str();
}

} // namespace
