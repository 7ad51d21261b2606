#include "platform/automation/Script.h"

#include "platform/Engine.h"
#include "platform/random/Random.h"
#include "platform/scene/Scene.h"
#include "platform/store/Store.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace engine;

namespace {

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
                      ParseCase{"expect-active /A yes\n", 1, "expect-active: expected true or false, got \"yes\""}));

TEST(Automation, ParseReportsEveryProblemBeforeAnythingRuns)
{
    std::vector<ScriptProblem> problems;
    auto script = Script::Parse("frames 1\nbogus\nframes x\nseconds 1 # trailing comment\n", problems);
    EXPECT_FALSE(script.has_value());
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_EQ(problems[1].line, 3);
}

class Counter : public Component {
public:
    int count = 0;
    float speed = 1.5f;
    std::string label = "a b";
    void Add(int n) { count += n; }
    static void Describe(TypeBuilder<Counter>& t)
    {
        t.Field("count", &Counter::count).Field("speed", &Counter::speed).Field("label", &Counter::label);
        t.Operation("Add", &Counter::Add);
    }
};

struct AutomationRun : ::testing::Test {
    Registry registry;
    MemoryStore store;
    std::unique_ptr<Scene> scene;
    int frames = 0;

    AutomationRun()
    {
        RegisterEngineTypes(registry);
        registry.Add<Counter>("Counter");
        scene = std::make_unique<Scene>(registry);
        scene->ProvideService<KeyValueStore>(&store);
        AddEngineServices(*scene);
        SceneObject& root = scene->CreateObject("Root");
        SceneObject& child = scene->CreateObject("Child", &root);
        child.AddComponent<Counter>();
        child.AddComponent<Text>().text = "10:0";
    }

    bool Run(const char* text, std::string& output)
    {
        std::vector<ScriptProblem> problems;
        auto script = Script::Parse(text, problems);
        EXPECT_TRUE(script.has_value()) << (problems.empty() ? "" : problems[0].ToString());
        ScriptRunner runner(*scene, nullptr, [this] {
            ++frames;
            scene->Frame(1.0f / 60.0f);
        });
        std::ostringstream out;
        bool ok = runner.Run(*script, out);
        output = out.str();
        return ok;
    }
};

TEST_F(AutomationRun, CommandsActOnTheSceneAndTheStore)
{
    std::string out;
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
    EXPECT_EQ(frames, 32);
    EXPECT_EQ(store.GetInt("Coins"), 100);
    EXPECT_EQ(store.GetString("Day"), "12");
    EXPECT_FALSE(store.HasKey("Energy"));
}

TEST_F(AutomationRun, FailuresNameTheLineTheExpectedAndTheActualValue)
{
    std::string out;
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

} // namespace
