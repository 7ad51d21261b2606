/*
 * Tests the text scripts that drive and check a game: first that Script::Parse rejects bad lines
 * with exact messages, then that ScriptRunner carries out good ones. The AutomationRun fixture
 * builds a small scene, and its Run method parses a script, runs it and collects the report.
 * Frames advance only through a callback the fixture gives the runner, and a relaunch hook swaps
 * in a new scene while the key-value store stays. Tables of small scripts cover the single
 * commands, each with the first failure line it must print or none.
 */
#include "platform/automation/Script.h"

#include "platform/Engine.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/physics/Physics.h"
#include "platform/random/Random.h"
#include "platform/scene/Scene.h"
#include "platform/store/Store.h"
#include "platform/ui/Ui.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <sstream>

using namespace engine;

namespace {

// The line is counted from 1, and message is the text after the "line N: " prefix, which the test
// puts in front itself.
struct ParseCase {
    const char* text;
    int line;
    const char* message;
};

class ScriptParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ScriptParse, ReportsTheLineAndTheProblem)
{
    std::vector<ScriptProblem> problems;
    auto script = Script::Parse(GetParam().text, problems);
    EXPECT_FALSE(script.has_value());
    // One bad line gives exactly one problem; a wrong argument count must not lead to further
    // complaints about the same line.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, GetParam().line);
    EXPECT_EQ(problems[0].ToString(), "line " + std::to_string(GetParam().line) + ": " + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Automation, ScriptParse,
    ::testing::Values(ParseCase{"frames 2\njump 3\n", 2, "unknown command \"jump\""},
                      ParseCase{"# comment\n\nframes two\n", 3,
                                "frames: expected a whole number of frames from 0 to 10000000, got \"two\""},
                      ParseCase{"frames -1\n", 1, "frames: expected a whole number of frames from 0 to 10000000, got \"-1\""},
                      ParseCase{"frames 10000001\n", 1,
                                "frames: expected a whole number of frames from 0 to 10000000, got \"10000001\""},
                      ParseCase{"frames 99999999999\n", 1,
                                "frames: expected a whole number of frames from 0 to 10000000, got \"99999999999\""},
                      ParseCase{"seconds 1e9\n", 1, "seconds: expected seconds from 0 to 166666, got \"1e9\""},
                      ParseCase{"seconds -0.5\n", 1, "seconds: expected seconds from 0 to 166666, got \"-0.5\""},
                      ParseCase{"seconds inf\n", 1, "seconds: expected seconds from 0 to 166666, got \"inf\""},
                      ParseCase{"expect /A H.v 1 ~-0.5\n", 1, "expect: expected a tolerance like ~0.01, got \"~-0.5\""},
                      ParseCase{"touch sideways\n", 1, "touch: expected down or up, got \"sideways\""},
                      ParseCase{"joystick 1\n", 1, "joystick: expected 2 arguments, got 1"},
                      ParseCase{"expect /A Health\n", 1, "expect: expected 3 to 4 arguments, got 2"},
                      ParseCase{"expect /A Health 1\n", 1, "expect: expected Component.name, got \"Health\""},
                      ParseCase{"expect /A H.v 1 0.1\n", 1, "expect: expected a tolerance like ~0.01, got \"0.1\""},
                      ParseCase{"expect-text /A \"open\n", 1, "unterminated quote"},
                      ParseCase{"advert maybe\n", 1, "advert: expected loaded, failed, closed or rewarded, got \"maybe\""},
                      ParseCase{"expect-active /A yes\n", 1, "expect-active: expected true or false, got \"yes\""},
                      ParseCase{"expect-audio /A loud\n", 1, "expect-audio: expected playing or stopped, got \"loud\""},
                      ParseCase{"expect-cue shot -1\n", 1, "expect-cue: expected a number of plays, got \"-1\""},
                      ParseCase{"expect-param /A int Speed 1\n", 1,
                                "expect-param: expected bool, float or trigger, got \"int\""},
                      ParseCase{"expect-param /A bool moving true ~0.1\n", 1,
                                "expect-param: a tolerance is for float parameters"},
                      ParseCase{"expect-param /A bool moving 1\n", 1, "expect-param: expected true or false, got \"1\""},
                      ParseCase{"expect-param /A float Speed fast\n", 1, "expect-param: expected a number, got \"fast\""},
                      ParseCase{"expect-position /A 1 2\n", 1, "expect-position: expected 4 to 5 arguments, got 3"},
                      ParseCase{"expect-rotation /A 0 x 0\n", 1, "expect-rotation: expected three numbers X Y Z"},
                      ParseCase{"expect-velocity /A 0 0 0 0.5\n", 1,
                                "expect-velocity: expected a tolerance like ~0.01, got \"0.5\""},
                      ParseCase{"expect-count kind Enemy 3\n", 1, "expect-count: expected name, tag or type, got \"kind\""},
                      ParseCase{"expect-count tag Enemy >=3\n", 1,
                                "expect-count: expected a count like 3, >0 or <5, got \">=3\""},
                      ParseCase{"set-active /A on\n", 1, "set-active: expected true or false, got \"on\""},
                      ParseCase{"move /A 1 2 3 ~0.1\n", 1, "move: expected 4 arguments, got 5"},
                      ParseCase{"expect-return /A Counter 3\n", 1, "expect-return: expected Component.name, got \"Counter\""},
                      ParseCase{"expect-return /A C.Total 3 ~x\n", 1,
                                "expect-return: expected a tolerance like ~0.01, got \"~x\""},
                      ParseCase{"relaunch now\n", 1, "relaunch: expected 0 arguments, got 1"}));

TEST(Automation, ParseReportsEveryProblemBeforeAnythingRuns)
{
    std::vector<ScriptProblem> problems;
    auto script = Script::Parse("frames 1\nbogus\nframes x\nseconds 1 # trailing comment\n", problems);
    EXPECT_FALSE(script.has_value());
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_EQ(problems[1].line, 3);
}

// A component with an int, a float and a string field, and operations with and without arguments
// and results, so scripts have each kind of value to convert. The space in the label forces
// scripts to quote it.
class Counter : public Component {
public:
    int count = 0;
    float speed = 1.5f;
    std::string label = "a b";
    void Add(int n) { count += n; }
    int Total() const { return count; }
    // Strictly greater: with count at 3, asking about 2 gives true and asking about 3 would give
    // false.
    bool IsAbove(int n) const { return count > n; }
    // With speed at 1.5 a factor of 0.5 gives 0.75, which the script accepts as 0.7 ~0.1, and a
    // factor of 2 gives the 3.0 seen in the failure text.
    float Scaled(float factor) const { return speed * factor; }
    const std::string& Label() const { return label; }
    // The strings are the names scripts write after the dot, as in Counter.Add; renaming one
    // breaks the scripts below, while renaming the C++ member does not.
    static void Describe(TypeBuilder<Counter>& t)
    {
        t.Field("count", &Counter::count).Field("speed", &Counter::speed).Field("label", &Counter::label);
        t.Operation("Add", &Counter::Add)
            .Operation("Total", &Counter::Total)
            .Operation("IsAbove", &Counter::IsAbove)
            .Operation("Scaled", &Counter::Scaled)
            .Operation("Label", &Counter::Label);
    }
};

/// A small world for every command: a counter with a label, a speaker, an
/// animated dancer, a moving ball, a pack of tagged wolves (one asleep) and a
/// stored crate template. `relaunch` builds it all again on the same store.
struct AutomationRun : ::testing::Test {
    Registry registry;
    // Belongs to the fixture and not to a scene, so keys written before a relaunch can be read
    // after it.
    MemoryStore store;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<ContentLoader> loader;
    // Counts callback steps across all launches, which lets tests tell how much of a script really
    // ran.
    int frames = 0;
    int launches = 0;
    // Read by Run when it sets up the runner, so a test has to clear it before calling Run.
    bool relaunchable = true;

    AutomationRun()
    {
        // Types are registered once, before the first Launch; later launches reuse the same
        // registry.
        RegisterEngineTypes(registry);
        registry.Add<Counter>("Counter");
        Launch();
    }

    ~AutomationRun() override
    {
        // The loader was built on the scene, so it is released first.
        loader.reset();
        scene.reset();
    }

    // Builds the whole world from nothing, both in the constructor and on relaunch. Pointers and
    // references into the previous scene or loader are dead afterwards, so a caller that goes on
    // must fetch the new ones.
    void Launch()
    {
        ++launches;
        loader.reset();
        // The new scene is constructed before the assignment destroys the old one, so the two
        // exist together for a moment. The old loader is already gone by then.
        scene = std::make_unique<Scene>(registry);
        scene->ProvideService<KeyValueStore>(&store);
        AddEngineServices(*scene);
        SceneObject& root = scene->CreateObject("Root");
        // Doubles the child's scale of (1, 0.5, 1) to (2, 1, 2) in the world. This lets
        // expect-scale show that it compares world scale, and makes move convert a world position:
        // 4 0 -2 has to become 2 0 -1 locally.
        root.GetTransform().SetLocalScale(glm::vec3(2.0f));
        SceneObject& child = scene->CreateObject("Child", &root);
        child.GetTransform().SetLocalScale({1.0f, 0.5f, 1.0f});
        child.AddComponent<Counter>();
        child.AddComponent<Text>().text = "10:0";
        AudioSource& speaker = scene->CreateObject("Speaker").AddComponent<AudioSource>();
        // The duration keeps its default, which must be over within the half second that the
        // AudioPlaysThenStops script waits.
        speaker.clip = "beep";
        AddDancer();
        SceneObject& ball = scene->CreateObject("Ball");
        RigidBody& body = ball.AddComponent<RigidBody>();
        // Without gravity the velocity of (0, 0, 2) is still the same after the three frames of
        // the Velocity script.
        body.useGravity = false;
        body.SetVelocity({0.0f, 0.0f, 2.0f});
        SceneObject& pack = scene->CreateObject("Pack");
        for (int i = 0; i < 3; ++i) {
            SceneObject& wolf = scene->CreateObject("Wolf", &pack);
            wolf.SetTag("Enemy");
            // The first two wolves are active and the third is not, so a live count of Wolf or
            // Enemy is 2 of 3. All three share the path /Pack/Wolf; switching that path off
            // affects one object and leaves a count of 1.
            wolf.SetActive(i < 2);
        }
        loader = std::make_unique<ContentLoader>(*scene, "no-assets");
        // The template is given as text, so cloning needs no file. Each launch makes a new loader
        // and has to provide it again, or clone would fail after a relaunch.
        loader->ProvideTemplate("crate", R"({"name": "Crate", "tag": "Prize"})");
    }

    void AddDancer()
    {
        SceneObject& dancer = scene->CreateObject("Dancer");
        // A quarter turn about the Y axis, read back by expect-rotation as 0 90 0. Against 0 85 0
        // it is 5 degrees off, which a tolerance of 6 allows.
        dancer.GetTransform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
        Animator& animator = dancer.AddComponent<Animator>();
        animator.states = {"Idle", "Run"};
        // The condition holds from the start, since moving is set to true below, yet the state
        // changes only when a frame runs: scripts see Idle first and Run after "frames 1".
        animator.transitions = {"Idle->Run: bool moving true"};
        animator.parameters = {"float Speed", "trigger Hit"};
        animator.SetBool("moving", true);
        animator.SetFloat("Speed", 2.5f);
    }

    // Returns whether every command passed and puts the runner's report in output. A script that
    // does not parse fails the test at once, returns false and leaves output as it was.
    bool Run(const char* text, std::string& output)
    {
        std::vector<ScriptProblem> problems;
        auto script = Script::Parse(text, problems);
        EXPECT_TRUE(script.has_value()) << (problems.empty() ? "" : problems[0].ToString());
        if (!script) {
            return false;
        }
        // The callback looks up scene through the fixture on each step, so after a relaunch it
        // advances the new scene. Capturing a reference to the scene object itself would leave it
        // on the destroyed one.
        ScriptRunner runner(*scene, loader.get(), [this] {
            ++frames;
            scene->Frame(1.0f / 60.0f);
        });
        if (relaunchable) {
            runner.SetRelaunch([this](std::string& error) -> std::optional<ScriptTarget> {
                if (store.HasKey("BrokenSave")) {
                    error = "the save is broken";
                    return std::nullopt;
                }
                Launch();
                // Hands the runner the new scene and loader, because the ones it was constructed
                // with were destroyed in Launch.
                return ScriptTarget{scene.get(), loader.get()};
            });
        }
        std::ostringstream out;
        bool ok = runner.Run(*script, out);
        output = out.str();
        return ok;
    }
};

TEST_F(AutomationRun, CommandsActOnTheSceneAndTheStore)
{
    std::string out;
    // The two calls add up to 3 + 2 = 5, with * reaching the Counter without a path. The speed of
    // 2.25 lies 0.05 from 2.2 and so within ~0.1. Quotes keep "hello there" as a single argument.
    EXPECT_TRUE(Run("call /Root/Child Counter.Add 3\n"
                    "call * Counter.Add 2\n"
                    "expect /Root/Child Counter.count 5\n"
                    "set /Root/Child Counter.speed 2.25\n"
                    "expect * Counter.speed 2.2 ~0.1\n"
                    "set /Root/Child Counter.label \"hello there\"\n"
                    "expect /Root/Child Counter.label \"hello there\"\n"
                    "set-key Coins 100\n"
                    "set-key Day \"12\"\n"
                    "expect-key Coins 100\n"
                    "expect-key Day \"12\"\n"
                    "expect-key Energy missing\n"
                    "expect-text /Root/Child \"10:0\"\n"
                    "expect-active /Root/Child true\n"
                    "seconds 0.5\n"
                    "frames 2\n"
                    "expect-timescale 1\n",
                    out))
        << out;
    // Half a second is 30 frames at 60 per second, plus the 2 asked for directly.
    EXPECT_EQ(frames, 32);
    // Quoting decides the stored type: 100 without quotes is stored as an int, "12" with quotes as
    // a string.
    EXPECT_EQ(store.GetInt("Coins"), 100);
    EXPECT_EQ(store.GetString("Day"), "12");
    // Checking that a key is missing must not create it.
    EXPECT_FALSE(store.HasKey("Energy"));
}

TEST_F(AutomationRun, FailuresNameTheLineTheExpectedAndTheActualValue)
{
    std::string out;
    // A failed command does not end the script: five of the six lines fail and each adds its own
    // line to the report.
    EXPECT_FALSE(Run("expect /Root/Child Counter.count 4\n"
                     "frames 1\n"
                     "expect-key Coins 3\n"
                     "expect-text /Root/Child \"9:59\"\n"
                     "call /Nowhere Counter.Add 1\n"
                     "expect /Root/Child Counter.speed 1.6\n",
                     out));
    EXPECT_NE(out.find("line 1: expect: /Root/Child Counter.count: expected 4, got 0"), std::string::npos) << out;
    EXPECT_NE(out.find("line 3: expect-key: Coins: expected 3, got missing"), std::string::npos) << out;
    EXPECT_NE(out.find("line 4: expect-text: /Root/Child: expected \"9:59\", got \"10:0\""), std::string::npos) << out;
    EXPECT_NE(out.find("line 5: call: no object at /Nowhere"), std::string::npos) << out;
    EXPECT_NE(out.find("line 6: expect: /Root/Child Counter.speed: expected 1.6, got 1.5"), std::string::npos) << out;
    EXPECT_EQ(frames, 1);
}

/// One command run in the small world: a script that passes (no failure
/// text) or one whose first failing line must read as given.
struct VerbCase {
    // Becomes part of the GoogleTest name, so it needs to be unique within its table and free of
    // spaces and punctuation.
    const char* name;
    const char* script;
    // Cases that leave this out are expected to pass; a text here is compared with the first line
    // of the report.
    const char* failure = nullptr;
};

// GoogleTest finds this overload through the struct's namespace and prints the case name instead
// of the raw bytes of its pointers.
void PrintTo(const VerbCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class AutomationVerb : public AutomationRun, public ::testing::WithParamInterface<VerbCase> {};

TEST_P(AutomationVerb, PassesOrNamesTheLineTheExpectedAndTheActualValue)
{
    const VerbCase& c = GetParam();
    std::string out;
    const bool ok = Run(c.script, out);
    if (c.failure == nullptr) {
        EXPECT_TRUE(ok) << out;
        // A passing script prints nothing, so stray output counts as a failure too.
        EXPECT_EQ(out, "");
    } else {
        EXPECT_FALSE(ok);
        // Only the first report line is compared, as later commands may fail as well. If there is
        // no line break, find returns npos and substr takes the whole text.
        EXPECT_EQ(out.substr(0, out.find('\n')), c.failure) << out;
    }
}

// Every case starts in a newly built world, so none depends on another. Cue checks count plays of
// a clip since its own last check: after two plays "expect-cue beep 2" passes and an immediate
// "expect-cue beep 0" passes too, while leaving out the number asks for at least one. The failure
// text names the line of that last check, or the start of the game if there was none. Counts take
// in live objects only, so switching off /Pack brings the wolves to 0 even though they still
// exist.
const VerbCase kObserveCases[] = {
    {"AudioPlaysThenStops",
     "expect-audio /Speaker stopped\ncall /Speaker AudioSource.Play\nexpect-audio * playing\nseconds 0.5\n"
     "expect-audio /Speaker stopped\n"},
    {"AudioNotStarted", "expect-audio /Speaker playing\n",
     "line 1: expect-audio: /Speaker: expected playing, got stopped (clip \"beep\")"},
    {"AudioOnAnObjectWithout", "expect-audio /Root stopped\n", "line 1: expect-audio: /Root has no AudioSource"},
    {"CuesCountSinceTheirLastCheck",
     "expect-cue beep 0\ncall /Speaker AudioSource.Play\ncall /Speaker AudioSource.Play\nexpect-cue beep 2\n"
     "expect-cue beep 0\ncall /Speaker AudioSource.Play\nexpect-cue beep\n"},
    {"CueCheckedTwice", "call /Speaker AudioSource.Play\nexpect-cue beep 1\nexpect-cue beep\n",
     "line 3: expect-cue: beep: expected at least 1 play since line 2, got 0 (played: nothing)"},
    {"CueOfAnotherName", "call /Speaker AudioSource.Play\nexpect-cue boop 1\n",
     "line 2: expect-cue: boop: expected 1 play since the game started, got 0 (played: beep ×1)"},
    {"CueTooOften", "call /Speaker AudioSource.Play\ncall /Speaker AudioSource.Play\nexpect-cue beep 1\n",
     "line 3: expect-cue: beep: expected 1 play since the game started, got 2 (played: beep ×2)"},
    {"AnimatorParametersAndState",
     "expect-state /Dancer Idle\nframes 1\nexpect-state * Run\nexpect-param /Dancer bool moving true\n"
     "expect-param /Dancer float Speed 2.4 ~0.2\nexpect-param /Dancer trigger Hit false\n"
     "call /Dancer Animator.SetTrigger Hit\nexpect-param /Dancer trigger Hit true\n"},
    {"AnimatorBoolDiffers", "expect-param /Dancer bool moving false\n",
     "line 1: expect-param: /Dancer bool moving: expected false, got true"},
    {"AnimatorFloatDiffers", "expect-param /Dancer float Speed 2.4\n",
     "line 1: expect-param: /Dancer float Speed: expected 2.4, got 2.5"},
    {"AnimatorParameterUnknown", "expect-param /Dancer float Sped 1\n",
     "line 1: expect-param: /Dancer: the Animator has no parameter Sped"},
    {"AnimatorStateNotYet", "expect-state /Dancer Run\n", "line 1: expect-state: /Dancer: expected Run, got Idle"},
    {"AnimatorStateUnknown", "expect-state /Dancer Jump\n",
     "line 1: expect-state: /Dancer: expected Jump (no such state), got Idle"},
    {"Position", "move /Ball 1 2 3\nexpect-position /Ball 1 2 3\nexpect-position /Ball 1 2 3.05 ~0.1\n"},
    {"PositionDiffers", "move /Ball 1 2 3\nexpect-position /Ball 1 2 3.5 ~0.1\n",
     "line 2: expect-position: /Ball position: expected [1.0,2.0,3.5], got [1.0,2.0,3.0]"},
    {"Rotation", "expect-rotation /Dancer 0 90 0\nexpect-rotation /Dancer 0 85 0 ~6\n"},
    {"RotationDiffers", "expect-rotation /Dancer 0 0 0\n",
     "line 1: expect-rotation: /Dancer rotation: expected [0.0,0.0,0.0], got [0.0,90.0,0.0] (90.0 degrees apart)"},
    {"Scale", "expect-scale /Root/Child 2 1 2\n"},
    {"ScaleDiffers", "expect-scale /Root/Child 1 0.5 1\n",
     "line 1: expect-scale: /Root/Child scale: expected [1.0,0.5,1.0], got [2.0,1.0,2.0]"},
    {"Velocity", "frames 3\nexpect-velocity /Ball 0 0 2 ~0.001\n"},
    {"VelocityDiffers", "expect-velocity /Ball 0 0 0\n",
     "line 1: expect-velocity: /Ball velocity: expected [0.0,0.0,0.0], got [0.0,0.0,2.0]"},
    {"VelocityWithoutBody", "expect-velocity /Root 0 0 0\n", "line 1: expect-velocity: /Root has no RigidBody"},
    {"Tag", "expect-tag /Pack/Wolf Enemy\nexpect-tag /Root Untagged\n"},
    {"TagDiffers", "expect-tag /Root Enemy\n", "line 1: expect-tag: /Root: expected tag Enemy, got Untagged"},
    {"Counts",
     "expect-count name Wolf 2\nexpect-count tag Enemy >1\nexpect-count type Counter 1\nexpect-count name Nobody <1\n"
     "set-active /Pack/Wolf false\nexpect-count tag Enemy 1\nset-active /Pack false\nexpect-count name Wolf 0\n"},
    {"CountDiffers", "expect-count tag Enemy 3\n", "line 1: expect-count: tag Enemy: expected 3 live, got 2"},
    {"CountBelow", "expect-count type Counter <1\n", "line 1: expect-count: type Counter: expected <1 live, got 1"},
    {"CountOfAnUnknownType", "expect-count type Nothing 0\n", "line 1: expect-count: unknown component type Nothing"},
    {"Gone", "expect-gone /Nowhere\nexpect-gone /Root/Nobody\n"},
    {"NotGone", "expect-gone /Pack/Wolf\n", "line 1: expect-gone: /Pack/Wolf: expected gone, found it (active true)"},
};

INSTANTIATE_TEST_SUITE_P(Observe, AutomationVerb, ::testing::ValuesIn(kObserveCases),
                         [](const ::testing::TestParamInfo<VerbCase>& param) { return std::string(param.param.name); });

// A clone without a parent path lands at the top as /Crate, and with one it goes below that
// object. In the relaunch case the key keeps its 7, while the counter is back at 0, the crate is
// gone and the cue count starts again; the second clone works because the runner has taken over
// the new loader. Total takes no argument, so in "Counter.Total 2 3" the 2 is already one too
// many.
const VerbCase kArrangeCases[] = {
    {"CloneAtAPosition", "clone crate 1 0 2\nexpect-position /Crate 1 0 2\nexpect-count tag Prize 1\n"
                         "clone crate 0 0 0 /Pack\nexpect-position /Pack/Crate 0 0 0\nexpect-count name Crate 2\n"},
    {"CloneOfAnUnknownTemplate", "clone barrel 0 0 0\n", "line 1: clone: no stored template barrel"},
    {"CloneUnderNothing", "clone crate 0 0 0 /Nowhere\n", "line 1: clone: no object at /Nowhere"},
    {"SwitchOffAndOn",
     "set-active /Root/Child false\nexpect-active /Root/Child false\nset-active /Root/Child true\n"
     "expect-active /Root/Child true\n"},
    {"SwitchNothing", "set-active /Nowhere true\n", "line 1: set-active: no object at /Nowhere"},
    {"MoveUnderAScaledParent", "move /Root/Child 4 0 -2\nexpect-position /Root/Child 4 0 -2\n"},
    {"MoveNothing", "move /Nowhere 1 2 3\n", "line 1: move: no object at /Nowhere"},
    {"DeleteKey", "set-key Coins 5\ndelete-key Coins\nexpect-key Coins missing\n"},
    {"DeleteMissingKey", "delete-key Coins\n", "line 1: delete-key: Coins: expected a key to delete, got missing"},
    {"ReturnValues",
     "call /Root/Child Counter.Add 3\nexpect-return /Root/Child Counter.Total 3\n"
     "expect-return * Counter.IsAbove 2 true\nexpect-return /Root/Child Counter.Scaled 0.5 0.7 ~0.1\n"
     "expect-return /Root/Child Counter.Label \"a b\"\n"},
    {"ReturnDiffers", "expect-return /Root/Child Counter.Total 1\n",
     "line 1: expect-return: /Root/Child Counter.Total: expected 1, got 0"},
    {"ReturnFloatDiffers", "expect-return /Root/Child Counter.Scaled 2 3.5\n",
     "line 1: expect-return: /Root/Child Counter.Scaled: expected 3.5, got 3.0"},
    {"ReturnOfAnOperationWithoutResult", "expect-return /Root/Child Counter.Add 1 1\n",
     "line 1: expect-return: Counter.Add returns nothing to check"},
    {"ReturnWithAnArgumentTooMany", "expect-return /Root/Child Counter.Total 2 3\n",
     "line 1: expect-return: Total takes no argument: expected VALUE after it"},
    {"RelaunchKeepsTheStoreAndRebuildsTheWorld",
     "set-key Coins 7\ncall /Root/Child Counter.Add 2\ncall /Speaker AudioSource.Play\nexpect-cue beep 1\n"
     "clone crate 0 0 0\nrelaunch\nexpect-key Coins 7\nexpect /Root/Child Counter.count 0\nexpect-gone /Crate\n"
     "expect-cue beep 0\nclone crate 0 0 0\nexpect-count name Crate 1\n"},
    {"RelaunchThatFails", "set-key BrokenSave 1\nrelaunch\nexpect-key Coins 1\n",
     "line 2: relaunch: the game did not start again: the save is broken; the rest of the script is skipped"},
};

// A second prefix for the same suite keeps the names of the two tables apart, so a case name may
// appear in both.
INSTANTIATE_TEST_SUITE_P(Arrange, AutomationVerb, ::testing::ValuesIn(kArrangeCases),
                         [](const ::testing::TestParamInfo<VerbCase>& param) { return std::string(param.param.name); });

TEST_F(AutomationRun, RelaunchWithoutAHookFailsAndTheScriptGoesOn)
{
    // Run then installs no hook, and the relaunch command itself has to report that.
    relaunchable = false;
    std::string out;
    EXPECT_FALSE(Run("relaunch\nexpect-key Coins 1\n", out));
    EXPECT_EQ(out, "line 1: relaunch: this runner cannot start the game again\n"
                   "line 2: expect-key: Coins: expected 1, got missing\n");
    // The single launch is the one from the constructor.
    EXPECT_EQ(launches, 1);
}

TEST_F(AutomationRun, AFailedRelaunchSkipsTheRestOfTheScript)
{
    std::string out;
    EXPECT_FALSE(Run("set-key BrokenSave 1\nrelaunch\nframes 5\nexpect-key Coins 1\n", out));
    // "frames 5" comes after the failed relaunch, so not one step may have run.
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(out.find("line 4"), std::string::npos) << out;
}

} // namespace
