/*
 * Feeds small JSON scenes and templates to ContentLoader and checks the result: exact error texts,
 * field values, resolved references, and which Created events fired. ContentFixture owns a
 * Registry, a Scene built on it and a loader built on the scene. The Recorder component reports
 * its events to the fixture through the global gEvents, so an event list shows both load order and
 * whether references were resolved in time. Failing loads are expected to return errors and no
 * roots. Later tests cover templates, content rules, checks that a component type adds in
 * Describe, and a tree comparison between a loaded object and its clone.
 */
#include "platform/content/Content.h"
#include "platform/content/Inspect.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Points at the running fixture's event list. A component is created by the loader and has no path
// to the fixture, so Recorder writes through this global; it is null outside a ContentFixture, and
// Created must test for that.
std::vector<std::string>* gEvents = nullptr;

class Health : public Component {
public:
    // Tests that omit "hp" get this 10, since a field the JSON leaves out keeps its initialiser.
    int hp = 10;
    static void Describe(TypeBuilder<Health>& t) { t.Field("hp", &Health::hp); }
};

// Registered on its own; a Ref<Health> field must accept it.
class Shield : public Health {};

// Has a field for each kind of value the tests read: numbers, bool, string, vectors, colour, lists
// and the reference types. The error cases rely on these names and types, so renaming "speed" or
// "lives" changes expected messages and suggestions.
class Mover : public Component {
public:
    float speed = 1.0f;
    int lives = 3;
    bool armed = false;
    std::string label = "m";
    glm::vec3 offset{0.0f};
    glm::vec4 tint{1.0f};
    std::vector<float> steps;
    ObjectRef target;
    TransformRef muzzle;
    TemplateRef bullet;
    // Accepts a Health or a type derived from it. The path in the JSON names an object; the loader
    // then looks for a matching component on that object and reports an error if there is none.
    Ref<Health> health;
    std::vector<Ref<Health>> healths;
    std::vector<ObjectRef> waypoints;

    // Binds JSON keys to members. A key not listed here is refused as an unknown field, as the
    // "sped" case shows, so a new member needs an entry before a test can set it.
    static void Describe(TypeBuilder<Mover>& t)
    {
        t.Field("speed", &Mover::speed).Field("lives", &Mover::lives).Field("armed", &Mover::armed);
        t.Field("label", &Mover::label).Field("offset", &Mover::offset).Field("tint", &Mover::tint);
        t.Field("steps", &Mover::steps).Field("target", &Mover::target).Field("muzzle", &Mover::muzzle);
        t.Field("bullet", &Mover::bullet).Field("health", &Mover::health).Field("healths", &Mover::healths);
        t.Field("waypoints", &Mover::waypoints);
    }
};

// Notes its Created event and whether its reference was resolved by then.
class Recorder : public Component {
public:
    ObjectRef target;
    static void Describe(TypeBuilder<Recorder>& t) { t.Field("target", &Recorder::target); }

protected:
    // Appends the object's name plus "+" if the target is live at that moment, or "-" if not. An
    // object "A" whose reference was already resolved gives "A+"; had events fired before
    // resolving, the same load would give "A-".
    void Created() override
    {
        if (gEvents != nullptr) {
            gEvents->push_back(Object().Name() + (target.IsLive() ? "+" : "-"));
        }
    }
};

// Shared set-up for the tests. Member order matters: the scene is built from the registry and the
// loader from the scene, and members are destroyed in reverse, so the loader goes first, then the
// scene, then the event list and the registry.
struct ContentFixture : ::testing::Test {
    Registry registry;
    std::vector<std::string> events;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<ContentLoader> loader;

    ContentFixture()
    {
        // The strings are the names that "type" uses in the JSON. They also appear in error texts
        // and feed the "did you mean" suggestion, as when "Movr" is answered with "Mover".
        registry.Add<Health>("Health");
        registry.Add<Shield>("Shield");
        registry.Add<Mover>("Mover");
        registry.Add<Recorder>("Recorder");
        scene = std::make_unique<Scene>(registry);
        // "tdata" is the folder name that shows up in template messages, such as
        // tdata/templates/nothing.json. Tests that need a template under this loader hand its text
        // over with ProvideTemplate before the load that uses it.
        loader = std::make_unique<ContentLoader>(*scene, "tdata");
        // Set last, once registry, scene and loader exist. The list starts empty for each test
        // because gtest builds a new fixture object per test.
        gEvents = &events;
    }
    // Runs before the members are destroyed, so a component that were to report during the scene's
    // teardown would find null and write nothing.
    ~ContentFixture() override { gEvents = nullptr; }

    // Parses text from memory; "test.json" is merely the label that appears at the front of the
    // error messages.
    LoadResult Load(const std::string& text) { return loader->LoadSceneText(text, "test.json"); }

    // Turns the errors into their full printed form, keeping their order, so a test can compare
    // the whole list at once and notice a missing, extra or reordered error.
    static std::vector<std::string> Texts(const LoadResult& result)
    {
        std::vector<std::string> out;
        for (const ContentError& e : result.errors) {
            out.push_back(e.ToString());
        }
        return out;
    }
};

// ---- one case per kind of problem, with its exact message -----------------------

struct ErrorCase {
    // Becomes the last part of the gtest test name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    std::string text;
    std::string error;
    // gtest finds this through argument-dependent lookup and uses it to print the parameter.
    // Without it a failure would show the raw bytes of the struct.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

// Wraps fields in a scene with one object "A" holding one Mover, so the component's pointer is
// always /objects/0/components/0. The text is pasted after a comma, so it must be at least one
// valid JSON member; an empty string would leave a trailing comma and a syntax error.
std::string OneMover(const std::string& fields)
{
    return R"({"objects": [{"name": "A", "components": [{"type": "Mover", )" + fields + "}]}]}";
}

// Builds a chain of depth objects, each the single child of the one before. Nested(2) opens two
// objects, closes both with "]}", then closes the scene's own array and object with a last "]}". A
// depth of 0 gives a scene with an empty "objects" array.
std::string Nested(int depth)
{
    std::string text = R"({"objects": [)";
    for (int i = 0; i < depth; ++i) {
        text += R"({"name": "N", "children": [)";
    }
    for (int i = 0; i < depth; ++i) {
        text += "]}";
    }
    return text + "]}";
}

// The list of accepted reference forms, shared by the two cases that expect it. It must stay above
// kErrorCases: variables in one source file are initialised in order of definition, and the table
// reads this string while it is being built.
const std::string kRefs = R"("/Path", "./Child", "../Sibling", "template:NAME" or null)";

// Each entry holds exactly one mistake, because the test compares against a list of one error.
// Some inputs sit just past a limit: "#12345" has five digits where six or eight are accepted, and
// the 52-letter string is cut to its first 40 characters plus "...". For "template:../x" the name
// ends at the first slash, so the message complains about "..". "Zebra" resembles no registered
// type and therefore gets no suggestion.
const ErrorCase kErrorCases[] = {
    {"UnknownTypeWithSuggestion", R"({"objects": [{"name": "A", "components": [{"type": "Movr"}]}]})",
     R"(test.json: /objects/0/components/0/type: unknown component type "Movr"; did you mean "Mover"?)"},
    {"UnknownType", R"({"objects": [{"name": "A", "components": [{"type": "Zebra"}]}]})",
     R"(test.json: /objects/0/components/0/type: unknown component type "Zebra")"},
    {"MissingType", R"({"objects": [{"name": "A", "components": [{"speed": 1}]}]})",
     R"(test.json: /objects/0/components/0: missing "type": the name of the component type)"},
    {"UnknownField", OneMover(R"("sped": 2)"),
     R"(test.json: /objects/0/components/0/sped: unknown field "sped" of Mover; did you mean "speed"?)"},
    {"UnknownFieldNoFields", R"({"objects": [{"name": "A", "components": [{"type": "Shield", "hp": 1}]}]})",
     R"(test.json: /objects/0/components/0/hp: unknown field "hp" of Shield (it has no fields))"},
    {"FloatGotString", OneMover(R"("speed": "fast")"),
     R"(test.json: /objects/0/components/0/speed: expected a number, got "fast")"},
    {"IntGotFraction", OneMover(R"("lives": 2.5)"),
     R"(test.json: /objects/0/components/0/lives: expected a whole number, got 2.5)"},
    {"IntOutOfRange", OneMover(R"("lives": 3000000000)"),
     R"(test.json: /objects/0/components/0/lives: expected a whole number from -2147483648 to 2147483647, got 3000000000)"},
    {"FloatOutOfRange", OneMover(R"("speed": 1e300)"),
     R"(test.json: /objects/0/components/0/speed: number too large for a float: 1e+300)"},
    {"BoolGotNumber", OneMover(R"("armed": 1)"),
     R"(test.json: /objects/0/components/0/armed: expected true or false, got 1)"},
    {"StringGotNumber", OneMover(R"("label": 5)"),
     R"(test.json: /objects/0/components/0/label: expected a string, got 5)"},
    {"VectorTooShort", OneMover(R"("offset": [1, 2])"),
     R"(test.json: /objects/0/components/0/offset: expected a vector [x, y, z], got an array of 2 values)"},
    {"VectorElement", OneMover(R"("offset": [1, "x", 3])"),
     R"(test.json: /objects/0/components/0/offset/1: expected a number, got "x")"},
    {"ColourHex", OneMover(R"("tint": "#12345")"),
     R"(test.json: /objects/0/components/0/tint: expected a colour [r, g, b, a] or "#rrggbb[aa]", got "#12345")"},
    {"ListGotNumber", OneMover(R"("steps": 3)"),
     R"(test.json: /objects/0/components/0/steps: expected an array of numbers, got 3)"},
    {"ListElement", OneMover(R"("steps": [1, true])"),
     R"(test.json: /objects/0/components/0/steps/1: expected a number, got true)"},
    {"LongStringShortened", OneMover(R"("speed": "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz")"),
     R"(test.json: /objects/0/components/0/speed: expected a number, got "abcdefghijklmnopqrstuvwxyzabcdefghijklmn...")"},
    {"EnabledGotString", OneMover(R"("enabled": "yes")"),
     R"(test.json: /objects/0/components/0/enabled: expected true or false, got "yes")"},
    {"ReferenceToNothing", OneMover(R"("target": "/A/Nope")"),
     R"(test.json: /objects/0/components/0/target: no object at "/A/Nope": "/A" has no child named "Nope")"},
    {"ReferenceToMissingRoot", OneMover(R"("target": "/Nope/X")"),
     R"(test.json: /objects/0/components/0/target: no object at "/Nope/X": no top-level object is named "Nope")"},
    {"ReferenceAboveTheTop", OneMover(R"("target": "../X")"),
     R"(test.json: /objects/0/components/0/target: no object at "../X": "/A" has no parent)"},
    {"ReferenceBareName", OneMover(R"("target": "A")"),
     "test.json: /objects/0/components/0/target: expected a reference (" + kRefs + R"(), got "A")"},
    {"ReferenceGotNumber", OneMover(R"("target": 3)"),
     "test.json: /objects/0/components/0/target: expected a reference (" + kRefs + "), got 3"},
    {"ReferenceEmptyName", OneMover(R"("target": "/A//B")"),
     R"(test.json: /objects/0/components/0/target: invalid path "/A//B": empty name between slashes)"},
    {"ComponentMissing", OneMover(R"("health": "/A")"),
     R"(test.json: /objects/0/components/0/health: "/A" has no Health component)"},
    {"ComponentListElementMissing",
     R"({"objects": [{"name": "A", "components": [{"type": "Health"}, {"type": "Mover", "healths": ["/A", "/B"]}]}, {"name": "B"}]})",
     R"(test.json: /objects/0/components/1/healths/1: "/B" has no Health component)"},
    {"AmbiguousChild",
     R"({"objects": [{"name": "A", "components": [{"type": "Mover", "target": "/A/B/C"}], "children": [{"name": "B"}, {"name": "B"}]}]})",
     R"(test.json: /objects/0/components/0/target: ambiguous path "/A/B/C": "/A" has 2 children named "B")"},
    {"AmbiguousRoot", R"({"objects": [{"name": "A", "components": [{"type": "Mover", "target": "/A"}]}, {"name": "A"}]})",
     R"(test.json: /objects/0/components/0/target: ambiguous path "/A": 2 top-level objects are named "A")"},
    {"MissingTemplate", OneMover(R"("bullet": "template:nothing")"),
     R"(test.json: /objects/0/components/0/bullet: no template "nothing": tdata/templates/nothing.json: no such file)"},
    {"InvalidTemplateName", OneMover(R"("bullet": "template:../x")"),
     R"(test.json: /objects/0/components/0/bullet: invalid template name "..": use letters, digits, "_" and "-")"},
    {"UnknownObjectKey", R"({"objects": [{"name": "A", "compnents": []}]})",
     R"(test.json: /objects/0/compnents: unknown key "compnents" (an object has name, tag, active, transform, components, children); did you mean "components"?)"},
    {"MissingName", R"({"objects": [{"tag": "T"}]})", R"(test.json: /objects/0: missing "name")"},
    {"NameWithSlash", R"({"objects": [{"name": "A/B"}]})",
     R"(test.json: /objects/0/name: invalid name "A/B": a name is not empty, has no "/" and is not "." or "..")"},
    {"ActiveGotString", R"({"objects": [{"name": "A", "active": "no"}]})",
     R"(test.json: /objects/0/active: expected true or false, got "no")"},
    {"TransformRotation", R"({"objects": [{"name": "A", "transform": {"rotation": [0, 90]}}]})",
     R"(test.json: /objects/0/transform/rotation: expected a vector [x, y, z], got an array of 2 values)"},
    {"TransformUnknownKey", R"({"objects": [{"name": "A", "transform": {"scal": [1, 1, 1]}}]})",
     R"(test.json: /objects/0/transform/scal: unknown key "scal" (a transform has position, rotation, scale); did you mean "scale"?)"},
    {"ObjectNotAnObject", R"({"objects": [3]})", R"(test.json: /objects/0: expected an object {"name": ...}, got 3)"},
    {"ChildrenNotAnArray", R"({"objects": [{"name": "A", "children": {}}]})",
     R"(test.json: /objects/0/children: expected an array of objects, got an object)"},
    {"SceneNotAnObject", "[]", R"(test.json: expected a scene {"objects": [...]}, got an empty array)"},
    {"SceneWithoutObjects", "{}", R"(test.json: missing "objects": the array of the scene's top-level objects)"},
    {"DuplicateKey", R"({"objects": [{"name": "A", "components": [{"type": "Mover", "speed": 1, "speed": 2}]}]})",
     R"(test.json: /objects/0/components/0: key "speed" is given twice)"},
    {"NestedTooDeep", Nested(130),
     "test.json: /objects/0" + [] {
         // Builds the pointer of the deepest object still accepted. /objects/0 is level 1, and the
         // loop runs for i = 1 to 127, adding 127 steps down to level 128. The error is placed on
         // that object's "children", whose entries would be level 129; Nested(130) reaches that
         // far.
         std::string p;
         for (int i = 1; i < 128; ++i) {
             p += "/children/0";
         }
         return p;
     }() + "/children: objects are nested more than 128 levels deep"},
};

// Combines the fixture with gtest's parameter interface. ContentFixture already derives from
// ::testing::Test, so WithParamInterface is the right base here; TestWithParam would bring in a
// second Test.
struct ContentErrors : ContentFixture, ::testing::WithParamInterface<ErrorCase> {};

} // namespace

TEST_P(ContentErrors, ReportsTheProblemWithFileAndPointer)
{
    LoadResult result = Load(GetParam().text);
    // Comparing with a one-element list also fails when the right error is followed by a second
    // one caused by the same mistake.
    EXPECT_EQ(Texts(result), std::vector<std::string>{GetParam().error});
    EXPECT_TRUE(result.roots.empty());
    // Runs a frame before counting, so objects whose removal is put off until a frame are gone as
    // well.
    scene->Frame(0.0f);
    EXPECT_EQ(scene->ObjectCount(), 0u) << "a broken file leaves nothing behind";
}

// The lambda names each test after its table entry instead of its index, so adding a case in the
// middle does not rename the others. The outer param is gtest's wrapper and the inner one is the
// ErrorCase.
INSTANTIATE_TEST_SUITE_P(Content, ContentErrors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

TEST_F(ContentFixture, InvalidJsonGivesLineAndColumn)
{
    struct Case {
        std::string text;
        int line;
        int column;
        // Just the beginning of the expected message. What follows it comes from the JSON library
        // and is not pinned here.
        std::string start;
    };
    // For the number overflow the column is that of the token's last character: "  1e999" starts
    // the number in column 3 and ends it in column 7. When input stops after a newline, the
    // position is the start of the next line, as in 2, 1.
    const Case cases[] = {
        {"{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}", 3, 18,
         "invalid JSON: syntax error while parsing object key - unexpected '}'"},
        {"{\"objects\": [\n", 2, 1, "invalid JSON: syntax error while parsing value - unexpected end of input"},
        {"", 1, 1, "invalid JSON: syntax error while parsing value - unexpected end of input"},
        {"{\"objects\": []}\n\n x", 3, 2, "invalid JSON: syntax error while parsing value - invalid literal"},
        // nlohmann throws this one without a position; the reader still has it.
        {"{\"objects\": [\n  1e999]}", 2, 7, "invalid JSON: number overflow parsing '1e999'"},
    };
    for (const Case& c : cases) {
        LoadResult result = Load(c.text);
        // Must be an ASSERT, since the next line indexes the first error and an empty list would
        // be read out of bounds.
        ASSERT_EQ(result.errors.size(), 1u) << c.text;
        const ContentError& e = result.errors[0];
        EXPECT_EQ(e.file, "test.json");
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_EQ(e.column, c.column) << c.text;
        EXPECT_EQ(e.message.substr(0, c.start.size()), c.start) << e.message;
        // Checks the printed form against the separate fields, including the unpinned tail of the
        // message, so ToString and the stored line and column cannot drift apart.
        EXPECT_EQ(e.ToString(), "test.json: line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": " +
                                    e.message);
    }
}

// Shows that a load goes on after the first mistake and gathers the rest, while still keeping none
// of the objects.
TEST_F(ContentFixture, ReportsEveryProblemOfAFileAndKeepsNothing)
{
    LoadResult result = Load(R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder", "target": "/B"}, {"type": "Mover", "speed": "fast", "lives": 1.5}]},
        {"name": "B", "components": [{"type": "Nope"}, {"type": "Mover", "target": "/C", "health": "/A"}],
         "children": [{"name": "B1", "tag": 4}]}
    ]})");
    // The order reflects two stages. Wrong values and types come first, through both objects and
    // their children; references are looked up afterwards, so the health and target errors of
    // /objects/1 follow the tag error of its child. Within a component the keys come in
    // alphabetical order, which puts "lives" before "speed" although the text has them the other
    // way round.
    EXPECT_EQ(Texts(result), (std::vector<std::string>{
                                 "test.json: /objects/0/components/1/lives: expected a whole number, got 1.5",
                                 R"(test.json: /objects/0/components/1/speed: expected a number, got "fast")",
                                 R"(test.json: /objects/1/components/0/type: unknown component type "Nope")",
                                 "test.json: /objects/1/children/0/tag: expected a string, got 4",
                                 R"(test.json: /objects/1/components/1/health: "/A" has no Health component)",
                                 R"(test.json: /objects/1/components/1/target: no object at "/C": no top-level object is named "C")",
                             }));
    EXPECT_TRUE(result.roots.empty());
    // The Recorder on "A" is valid and its target "/B" exists in the text, so an event here would
    // mean that components were started before the whole file was known to be good.
    EXPECT_TRUE(events.empty()) << "no component of a broken file gets an event";
    scene->Frame(0.0f);
    EXPECT_EQ(scene->ObjectCount(), 0u);
    EXPECT_TRUE(events.empty());
}

TEST_F(ContentFixture, ReadsEveryKindOfValue)
{
    LoadResult result = Load(R"({"objects": [{"name": "A", "tag": "Enemy", "active": false,
        "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
        "components": [{"type": "Mover", "enabled": false, "speed": 4, "lives": 7.0, "armed": true, "label": "x",
                        "offset": [0.5, -1, 2], "tint": "#ff000080", "steps": [1, 2.5]}]}]})");
    // gtest evaluates the streamed part only when the assertion fails. That matters because
    // Texts(result)[0] would index an empty list after a successful load.
    ASSERT_TRUE(result.Ok()) << Texts(result)[0];
    SceneObject* a = result.Root();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Tag(), "Enemy");
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_EQ(a->GetTransform().LocalPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(a->GetTransform().LocalScale(), glm::vec3(2, 2, 2));
    // Yaw 90 turns forward (+z) to +x.
    glm::vec3 forward = a->GetTransform().Forward();
    // Compared with a tolerance because the angles pass through floating-point trigonometry on
    // their way to a quaternion. Position and scale are stored as given and can be compared
    // exactly.
    EXPECT_NEAR(forward.x, 1.0f, 1e-6f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-6f);
    Mover* m = a->GetComponent<Mover>();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->Enabled());
    EXPECT_EQ(m->speed, 4.0f);
    // The JSON says 7.0: a number with a decimal point is accepted for an int as long as its value
    // is whole, unlike 2.5 in the error table.
    EXPECT_EQ(m->lives, 7);
    EXPECT_TRUE(m->armed);
    EXPECT_EQ(m->label, "x");
    EXPECT_EQ(m->offset, glm::vec3(0.5f, -1.0f, 2.0f));
    // "#ff000080" is read as pairs of hex digits, each divided by 255: ff gives 1, 00 gives 0, and
    // 80 is 128, so alpha is 128/255, about 0.502.
    EXPECT_EQ(m->tint, glm::vec4(1.0f, 0.0f, 0.0f, 128.0f / 255.0f));
    EXPECT_EQ(m->steps, (std::vector<float>{1.0f, 2.5f}));
    // Being inactive does not keep an object out of the scene: "A" was loaded with "active": false
    // and is attached all the same.
    EXPECT_TRUE(a->IsAttached());
}

TEST_F(ContentFixture, EulerDegreesApplyYawThenPitchThenRoll)
{
    // Pitch 90 about x tips forward (+z) down to -y; yaw 90 then carries the
    // object's right (+x) to -z. A pitch applied after the yaw would not.
    LoadResult result = Load(R"({"objects": [{"name": "A", "transform": {"rotation": [90, 90, 0]}}]})");
    ASSERT_TRUE(result.Ok());
    const Transform& t = result.Root()->GetTransform();
    glm::vec3 forward = t.Forward();
    glm::vec3 right = t.Right();
    // Tells the two orders apart. If the yaw came first and the pitch then turned about the fixed
    // x axis, forward would go to +x and stay there, giving y = 0, and right would end at +y,
    // giving z = 0.
    EXPECT_NEAR(forward.y, -1.0f, 1e-6f);
    EXPECT_NEAR(right.z, -1.0f, 1e-6f);
}

// Object "A" refers to "/B" and "/B/C", which come later in the text, so references can be looked
// up only after the objects of the file have been built.
TEST_F(ContentFixture, ReferencesMayPointForward)
{
    LoadResult result = Load(R"({"objects": [
        {"name": "A", "components": [{"type": "Mover", "target": "/B/C", "muzzle": "/B", "health": "/B/C",
                                       "waypoints": ["/B", "/B/C", null]}]},
        {"name": "B", "children": [{"name": "C", "components": [{"type": "Health", "hp": 4}]}]}
    ]})");
    ASSERT_TRUE(result.Ok()) << Texts(result)[0];
    ASSERT_EQ(result.roots.size(), 2u);
    SceneObject* b = result.roots[1].Get();
    SceneObject* c = b->Child(0);
    Mover* m = result.Root()->GetComponent<Mover>();
    EXPECT_EQ(m->target.Get(), c);
    // A transform reference is written as the path of an object and ends up pointing at that
    // object's transform.
    EXPECT_EQ(m->muzzle.Get(), &b->GetTransform());
    EXPECT_EQ(m->health.Get(), c->GetComponent<Health>());
    // The null entry keeps its place in the list as an empty reference, so indices in the loaded
    // vector match those in the JSON.
    ASSERT_EQ(m->waypoints.size(), 3u);
    EXPECT_EQ(m->waypoints[0].Get(), b);
    EXPECT_EQ(m->waypoints[1].Get(), c);
    EXPECT_TRUE(m->waypoints[2].IsEmpty());
}

// The Mover sits on /Root/Mid, so a relative path is walked from there.
// "./Leaf/../../Sibling/Deep" goes Mid, Leaf, back to Mid, up to Root, then down to Sibling and
// Deep.
TEST_F(ContentFixture, RelativePathsStartAtTheHoldingObject)
{
    struct Case {
        const char* path;
        // The path of the object that should be found. An empty string marks the case that must
        // fail: "../../Root" climbs from Mid to Root and then has no parent to climb to, as
        // top-level names are reached with a leading slash instead.
        const char* expected;
    };
    const Case cases[] = {
        {".", "/Root/Mid"},        {"..", "/Root"},           {"./Leaf", "/Root/Mid/Leaf"},
        {"../Sibling", "/Root/Sibling"}, {"../../Root", ""},  {"./Leaf/../../Sibling/Deep", "/Root/Sibling/Deep"},
        {"/Root/Sibling", "/Root/Sibling"}, {"../Sibling/./Deep", "/Root/Sibling/Deep"},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps a single /Root in it, so the FindPath below cannot meet
        // the tree of an earlier case.
        Scene local(registry);
        ContentLoader l(local, "tdata");
        std::string text = std::string(R"({"objects": [{"name": "Root", "children": [
            {"name": "Mid", "components": [{"type": "Mover", "target": ")") + c.path + R"("}],
             "children": [{"name": "Leaf"}]},
            {"name": "Sibling", "children": [{"name": "Deep"}]}]}]})";
        LoadResult result = l.LoadSceneText(text, "test.json");
        if (c.expected[0] == '\0') {
            ASSERT_EQ(Texts(result), std::vector<std::string>{std::string("test.json: /objects/0/children/0/components/0/target: no object at \"") + c.path + "\": \"/Root\" has no parent"});
            continue;
        }
        ASSERT_TRUE(result.Ok()) << c.path << ": " << Texts(result)[0];
        Mover* m = local.FindPath("/Root/Mid")->GetComponent<Mover>();
        // Guards the dereference on the next line; an ASSERT also leaves the loop at the first bad
        // case.
        ASSERT_NE(m->target.Get(), nullptr) << c.path;
        EXPECT_EQ(m->target->Path(), c.expected) << c.path;
    }
}

// The JSON names objects, and the declared type of the field decides which of their components is
// taken. "B" has its Shield behind a Mover and a Recorder, so the lookup has to skip components of
// other types.
TEST_F(ContentFixture, ComponentReferencesTakeTheComponentOfTheFieldsType)
{
    LoadResult result = Load(R"({"objects": [
        {"name": "A", "components": [{"type": "Mover", "health": "/B", "healths": ["/B", "/C"]}]},
        {"name": "B", "components": [{"type": "Mover"}, {"type": "Recorder"}, {"type": "Shield"}]},
        {"name": "C", "components": [{"type": "Health", "hp": 2}, {"type": "Shield"}]}
    ]})");
    ASSERT_TRUE(result.Ok()) << Texts(result)[0];
    Mover* m = result.Root()->GetComponent<Mover>();
    SceneObject* b = result.roots[1].Get();
    SceneObject* c = result.roots[2].Get();
    // A Shield is a Health; on C the first Health-typed component wins.
    EXPECT_EQ(m->health.Get(), b->GetComponent<Shield>());
    ASSERT_EQ(m->healths.size(), 2u);
    EXPECT_EQ(m->healths[0].Get(), b->GetComponent<Shield>());
    // Compares with the first entry of the component list, because "C" carries both a Health and a
    // Shield and either would fit the field.
    EXPECT_EQ(m->healths[1].Get(), c->Components()[0].get());
}

TEST_F(ContentFixture, EventsFireAfterEveryReferenceResolvedInDocumentOrder)
{
    LoadResult result = Load(R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder", "target": "/C"}]},
        {"name": "B", "components": [{"type": "Recorder", "target": "./B1"}],
         "children": [{"name": "B1", "components": [{"type": "Recorder", "target": "/C/C1"}]},
                      {"name": "B2", "active": false, "components": [{"type": "Recorder", "target": "/A"}]}]},
        {"name": "C", "components": [{"type": "Recorder", "target": "/A"}], "children": [{"name": "C1"}]}
    ]})");
    ASSERT_TRUE(result.Ok()) << Texts(result)[0];
    // Events run parent before child and in file order: A, B, B1, C. "A" points at "C", created
    // later, yet shows "+", so resolving was complete before the first event. B2 is inactive and
    // gets no event.
    EXPECT_EQ(events, (std::vector<std::string>{"A+", "B+", "B1+", "C+"}));
}

// A detached load builds and resolves the tree but leaves it out of the scene. The reference "/A"
// still resolves, although FindPath cannot see the object, because the loader also searches the
// tree it is loading.
TEST_F(ContentFixture, DetachedLoadFiresNoEventUntilAttached)
{
    LoadResult result = loader->LoadSceneText(
        R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "target": "/A"}]}]})", "test.json",
        LoadOptions{false});
    ASSERT_TRUE(result.Ok());
    EXPECT_FALSE(result.Root()->IsAttached());
    EXPECT_EQ(scene->FindPath("/A"), nullptr);
    EXPECT_TRUE(events.empty());
    // Attaching is what triggers Created; the reference was resolved during the load and is live
    // by then.
    scene->Attach(*result.Root());
    EXPECT_EQ(events, std::vector<std::string>{"A+"});
}

// ---- templates ------------------------------------------------------------------------

TEST_F(ContentFixture, TemplateReferencesLoadEachTemplateOnceAndKeepItDetached)
{
    loader->ProvideTemplate("bullet", R"({"name": "Bullet", "components": [{"type": "Recorder", "target": "./Trail"}],
                                          "children": [{"name": "Trail"}]})");
    LoadResult result = Load(R"({"objects": [
        {"name": "Gun", "components": [{"type": "Mover", "bullet": "template:bullet", "target": "template:bullet/Trail"}]},
        {"name": "Gun2", "components": [{"type": "Mover", "bullet": "template:bullet"}]}
    ]})");
    ASSERT_TRUE(result.Ok()) << Texts(result)[0];
    SceneObject* bullet = loader->Template("bullet");
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(loader->TemplateNameOf(*bullet), "bullet");
    Mover* m = result.Root()->GetComponent<Mover>();
    EXPECT_EQ(m->bullet.Get(), bullet);
    EXPECT_EQ(m->target.Get(), bullet->Child(0));
    EXPECT_EQ(result.roots[1]->GetComponent<Mover>()->bullet.Get(), bullet);
    // Detached objects are counted too, so the total is Gun, Gun2, Bullet and Trail. Loading the
    // template once per use would give 6.
    EXPECT_EQ(scene->ObjectCount(), 4u) << "two guns and one bullet template with its trail";
    EXPECT_FALSE(bullet->IsAttached());
    EXPECT_TRUE(events.empty()) << "a stored template gets no events";

    // Cloning is how a template enters the scene: the stored original stays detached and silent,
    // while the copy is attached and gets its event.
    SceneObject& shot = scene->Clone(*bullet, glm::vec3(1, 0, 0), glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(shot.IsAttached());
    EXPECT_EQ(events, std::vector<std::string>{"Bullet+"});
    // The reference pointed at the template's own Trail and must now point at the copy's,
    // otherwise every shot would share one target.
    EXPECT_EQ(shot.GetComponent<Recorder>()->target.Get(), shot.Child(0));
}

// Loading "bullet" pulls in "spark" on the way. Both texts have to be provided before the load,
// since the nested template is fetched while the outer one is being read.
TEST_F(ContentFixture, TemplatesMayUseOtherTemplates)
{
    loader->ProvideTemplate("spark", R"({"name": "Spark"})");
    loader->ProvideTemplate("bullet", R"({"name": "Bullet", "components": [{"type": "Mover", "bullet": "template:spark"}]})");
    LoadResult result = loader->LoadTemplate("bullet");
    ASSERT_TRUE(result.Ok()) << Texts(result)[0];
    EXPECT_EQ(result.Root()->GetComponent<Mover>()->bullet.Get(), loader->Template("spark"));
}

// Follows a chain in which the scene loads "level" and "level" loads "crate". Paths in both
// templates are looked up in the scene at the start of the chain, even though its objects are
// still being loaded.
TEST_F(ContentFixture, TemplatesLoadedByASceneNameItsObjectsButNotOnTheirOwn)
{
    // A level (and the crate it drops) names the battle screen of the scene
    // that loads it; its clones keep pointing there.
    loader->ProvideTemplate("crate", R"({"name": "Crate", "components": [{"type": "Mover", "target": "/Hud/Alert"}]})");
    loader->ProvideTemplate("level", R"({"name": "Level", "components": [{"type": "Mover", "bullet": "template:crate",
                                         "target": "/Hud"}]})");
    LoadResult result = Load(R"({"objects": [
        {"name": "Launcher", "components": [{"type": "Mover", "bullet": "template:level"}]},
        {"name": "Hud", "children": [{"name": "Alert"}]}
    ]})");
    ASSERT_TRUE(result.Ok()) << Texts(result)[0];
    SceneObject* hud = result.roots[1].Get();
    SceneObject* level = loader->Template("level");
    SceneObject* crate = loader->Template("crate");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(level->GetComponent<Mover>()->target.Get(), hud);
    EXPECT_EQ(crate->GetComponent<Mover>()->target.Get(), hud->Child(0)) << "a template loaded by a template sees the scene too";
    SceneObject& drop = scene->Clone(*crate, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    // Cloning redirects references that point inside the copied tree; this one points outside it,
    // so the clone keeps the original target.
    EXPECT_EQ(drop.GetComponent<Mover>()->target.Get(), hud->Child(0));

    // The template's own objects come first.
    loader->ProvideTemplate("own", R"({"name": "Hud", "components": [{"type": "Mover", "target": "/Hud"}]})");
    LoadResult own = Load(R"({"objects": [{"name": "User", "components": [{"type": "Mover", "bullet": "template:own"}]},
                                          {"name": "Hud"}]})");
    ASSERT_TRUE(own.Ok()) << Texts(own)[0];
    SceneObject* ownRoot = loader->Template("own");
    // Three objects could answer to "/Hud" here: the one left in the scene by the first load, the
    // one in the new text, and the template's own root. The template's root must win without an
    // ambiguity error.
    EXPECT_EQ(ownRoot->GetComponent<Mover>()->target.Get(), ownRoot);

    // Loaded on its own, a template names only its own objects and the running scene's.
    loader->ProvideTemplate("stray", R"({"name": "Stray", "components": [{"type": "Mover", "target": "/Screen/Alert"}]})");
    LoadResult stray = loader->LoadTemplate("stray");
    // Asserted before the next line reads the first text. The search below checks just the part
    // about the path and leaves the rest of the message open.
    ASSERT_EQ(stray.errors.size(), 1u);
    EXPECT_NE(Texts(stray)[0].find("no object at \"/Screen/Alert\""), std::string::npos) << Texts(stray)[0];
}

// A template that is still loading counts as included, so asking for it again is an error instead
// of endless recursion. The message spells out the chain from the first request to the repeated
// name.
TEST_F(ContentFixture, TemplateThatIncludesItselfIsAnError)
{
    loader->ProvideTemplate("loop", R"({"name": "Loop", "components": [{"type": "Mover", "bullet": "template:loop"}]})");
    loader->ProvideTemplate("a", R"({"name": "A", "components": [{"type": "Mover", "bullet": "template:b"}]})");
    loader->ProvideTemplate("b", R"({"name": "B", "children": [{"name": "C", "components": [{"type": "Mover", "bullet": "template:a"}]}]})");

    EXPECT_EQ(Texts(loader->LoadTemplate("loop")),
              std::vector<std::string>{R"(tdata/templates/loop.json: /components/0/bullet: template "loop" includes itself: loop -> loop)"});
    // Errors come innermost first. "a" starts loading "b", "b" asks for "a" and fails, then "a"
    // fails because of "b", and at last the scene fails because of "a". Template pointers have no
    // /objects/0 in front, since a template file holds one object directly.
    EXPECT_EQ(Texts(Load(OneMover(R"("bullet": "template:a")"))),
              (std::vector<std::string>{
                  R"(tdata/templates/b.json: /children/0/components/0/bullet: template "a" includes itself: a -> b -> a)",
                  R"(tdata/templates/a.json: /components/0/bullet: template "b" did not load (see the errors of tdata/templates/b.json))",
                  R"(test.json: /objects/0/components/0/bullet: template "a" did not load (see the errors of tdata/templates/a.json))",
              }));
    // A failed template must not stay stored, or a later reference could pick up a half-built
    // tree.
    EXPECT_EQ(loader->Template("a"), nullptr);
    EXPECT_EQ(loader->Template("b"), nullptr);
    scene->Frame(0.0f);
    EXPECT_EQ(scene->ObjectCount(), 0u);
}

TEST_F(ContentFixture, TemplateFilesLoadFromTheAssetsFolder)
{
    // BV_SOURCE_DIR has to be defined by the build as a string literal. Using it makes the test
    // independent of the directory it is started from.
    const std::string good = std::string(BV_SOURCE_DIR) + "/tests/data/content/good";
    // A second loader on the fixture's scene, reading real files. It shares the scene and registry
    // with the fixture's loader but is given its own folder and keeps its own templates.
    ContentLoader files(*scene, good);
    LoadResult result = files.LoadTemplate("enemy");
    ASSERT_TRUE(result.Ok()) << Texts(result)[0];
    SceneObject* enemy = result.Root();
    EXPECT_EQ(enemy->Name(), "Enemy");
    EXPECT_EQ(enemy->GetComponent<Mover>()->bullet.Get(), files.Template("bullet"));
    // Messages start at the last part of the folder, "good", so the expected text is the same on
    // every machine.
    EXPECT_EQ(Texts(files.LoadTemplate("ghost")), std::vector<std::string>{"good/templates/ghost.json: no such file"});

    LoadResult main = files.LoadScene("main");
    ASSERT_TRUE(main.Ok()) << Texts(main)[0];
    // Compares with the enemy loaded earlier in this test, so the scene must reuse the template
    // this loader already holds.
    EXPECT_EQ(scene->FindPath("/Spawner")->GetComponent<Mover>()->bullet.Get(), enemy);
    EXPECT_EQ(Texts(files.LoadScene("nope")), std::vector<std::string>{"good/scenes/nope.json: no such file"});
    // A scene may also be given as a path to a .json file. "scenes/../scenes" is reduced to
    // "scenes" before the message is made.
    EXPECT_EQ(Texts(files.LoadScene(good + "/scenes/../scenes/none.json")),
              std::vector<std::string>{"good/scenes/none.json: no such file"});
    // The space makes the name invalid, and that is reported in place of a missing file.
    EXPECT_EQ(Texts(files.LoadScene("main menu")),
              std::vector<std::string>{R"(good/scenes/main menu.json: invalid scene name "main menu": use letters, digits, "_" and "-")"});
}

TEST_F(ContentFixture, RulesSeeTheResolvedTreeAndTheirErrorsDiscardIt)
{
    // A rule runs after references are resolved, so a null target means that none was given, not
    // that it is still pending. This rule looks at root objects and does not descend into their
    // children.
    loader->AddRule([](ContentCheck& check) {
        for (SceneObject* root : check.Roots()) {
            for (const auto& c : root->Components()) {
                auto* m = dynamic_cast<Mover*>(c.get());
                if (m != nullptr && m->target.Get() == nullptr) {
                    // Passing the component gives the error the component's pointer; passing the
                    // object, as below, gives the object's. The rule thus never has to build a
                    // pointer itself.
                    check.Error(*c, "a Mover needs a target");
                }
            }
            if (root->CompareTag("Enemy") && root->FindChild("Legs") == nullptr) {
                check.Error(*root, "an Enemy needs a child named \"Legs\"");
            }
        }
    });
    LoadResult good = Load(R"({"objects": [{"name": "A", "tag": "Enemy", "children": [{"name": "Legs"}],
                                            "components": [{"type": "Mover", "target": "/B"}]}, {"name": "B"}]})");
    EXPECT_TRUE(good.Ok()) << Texts(good)[0];
    LoadResult bad = Load(R"({"objects": [{"name": "X"}, {"name": "E", "tag": "Enemy",
                                           "components": [{"type": "Recorder"}, {"type": "Mover"}]}]})");
    // Rule errors keep the order in which the rule reported them, here the Mover before its owner.
    // The index 1 in /components/1 counts the Recorder in front of it.
    EXPECT_EQ(Texts(bad), (std::vector<std::string>{"test.json: /objects/1/components/1: a Mover needs a target",
                                                     R"(test.json: /objects/1: an Enemy needs a child named "Legs")"}));
    EXPECT_TRUE(bad.roots.empty());
    // The Recorder in the rejected text would have reported if events ran before rules. The
    // accepted text has no Recorder, so the list must still be empty.
    EXPECT_TRUE(events.empty());
}

namespace {

// Carries two checks of its own, added in its Describe.
class Lamp : public Component {
public:
    int watts = 40;
    static void Describe(TypeBuilder<Lamp>& t)
    {
        t.Field("watts", &Lamp::watts);
        // Checks belong to the type and receive a typed Lamp, so no cast is needed. They run only
        // if the loader was given ComponentChecks as a rule, and one Lamp can fail both.
        t.Check([](const Lamp& lamp, ContentCheck& check) {
            if (lamp.watts <= 0) {
                check.Error(lamp, "a Lamp needs watts above 0");
            }
        });
        t.Check([](const Lamp& lamp, ContentCheck& check) {
            if (lamp.Object().ChildCount() == 0) {
                check.Error(lamp.Object(), "a Lamp needs a bulb child");
            }
        });
    }
};

// Leaves out the file name and joins pointer and message, for the test below, which does not use
// the fixture and its Texts helper.
std::vector<std::string> ErrorTexts(const LoadResult& result)
{
    std::vector<std::string> out;
    for (const ContentError& e : result.errors) {
        out.push_back(e.pointer + ": " + e.message);
    }
    return out;
}

} // namespace

TEST(ComponentChecks, RunEveryTypesChecksInDocumentOrderOnlyWhenAddedAsARule)
{
    Registry registry;
    registry.Add<Lamp>("Lamp");
    registry.Add<Health>("Health");
    Scene scene(registry);
    const std::string text = R"({"objects": [
        {"name": "Hall", "components": [{"type": "Health"}, {"type": "Lamp", "watts": 0}],
         "children": [{"name": "Bulb", "components": [{"type": "Lamp", "watts": -1}]}]},
        {"name": "Porch", "components": [{"type": "Lamp"}], "children": [{"name": "Bulb"}]}]})";

    // The same text must load without complaint when no rule was added, which shows that
    // registering Lamp is not enough to run its checks.
    ContentLoader plain(scene, "tdata");
    LoadResult unchecked = plain.LoadSceneText(text, "lamps.json", LoadOptions{false});
    EXPECT_TRUE(unchecked.Ok()) << ErrorTexts(unchecked)[0];
    // Removes the trees of the first load, which were never attached, before the second loader
    // works in the same scene.
    for (const ObjectRef& root : unchecked.roots) {
        scene.Destroy(root);
    }

    ContentLoader checked(scene, "tdata");
    checked.AddRule(ComponentChecks);
    LoadResult result = checked.LoadSceneText(text, "lamps.json", LoadOptions{false});
    // Hall's Lamp has 0 watts but also a child, so it fails one check. The Lamp on Bulb has -1
    // watts and no child, so it fails both, in the order Describe added them. Porch keeps the
    // default 40 watts and has a child, so it adds nothing.
    EXPECT_EQ(ErrorTexts(result), (std::vector<std::string>{
                                      "/objects/0/components/1: a Lamp needs watts above 0",
                                      "/objects/0/children/0/components/0: a Lamp needs watts above 0",
                                      "/objects/0/children/0: a Lamp needs a bulb child",
                                  }));
    EXPECT_TRUE(result.roots.empty());
}

// ---- cloning a loaded scene ---------------------------------------------------------------

namespace {

// A reference as "inside:<path below the root>" or "outside:<path>", so that a
// copy and its original compare equal exactly when references were remapped.
std::string Where(const FieldValue& value, const SceneObject& root)
{
    const SceneObject* target = nullptr;
    if (const auto* o = value.As<ObjectRef>()) {
        target = o->Get();
    } else if (const auto* c = value.As<ComponentRef>()) {
        // A component reference is compared through its owning object. The null test comes first
        // because an empty reference has no object to ask.
        target = c->Get() == nullptr ? nullptr : &c->Get()->Object();
    } else if (const auto* list = value.As<FieldList>()) {
        std::string out;
        for (const FieldValue& e : *list) {
            out += Where(e, root) + ";";
        }
        return out;
    } else {
        return FieldValueText(value);
    }
    if (target == nullptr) {
        return "none";
    }
    if (target->IsDescendantOf(root)) {
        return "inside:" + target->Path().substr(root.Path().size());
    }
    return "outside:" + target->Path();
}

// Walks both trees in step and passes the two roots down unchanged, since Where measures paths
// from them. Rotations are compared by the absolute dot product because q and -q describe the same
// turn. A failed ASSERT ends just the current call, so sibling objects are still compared.
void CompareTrees(const SceneObject& a, const SceneObject& aRoot, const SceneObject& b, const SceneObject& bRoot)
{
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.Tag(), b.Tag());
    EXPECT_EQ(a.ActiveSelf(), b.ActiveSelf());
    EXPECT_EQ(a.GetTransform().LocalScale(), b.GetTransform().LocalScale());
    if (&a != &aRoot) {
        // The roots differ on purpose: the copy was placed elsewhere.
        EXPECT_EQ(a.GetTransform().LocalPosition(), b.GetTransform().LocalPosition());
        // Setting a rotation normalises it again, which may move the last bit.
        EXPECT_NEAR(std::abs(glm::dot(a.GetTransform().LocalRotation(), b.GetTransform().LocalRotation())), 1.0f, 1e-6f);
    }
    // Has to stop on a mismatch: the loop indexes both lists with the size of the first.
    ASSERT_EQ(a.Components().size(), b.Components().size()) << a.Path();
    for (size_t i = 0; i < a.Components().size(); ++i) {
        const Component& ca = *a.Components()[i];
        const Component& cb = *b.Components()[i];
        // Must hold before the fields are read, because the getters of the first component's type
        // are applied to both components.
        ASSERT_EQ(ca.Type(), cb.Type());
        EXPECT_EQ(ca.Enabled(), cb.Enabled());
        for (const FieldInfo& f : ca.Type()->fields) {
            EXPECT_EQ(Where(f.get(ca), aRoot), Where(f.get(cb), bRoot)) << a.Path() << " " << ca.Type()->name << "." << f.name;
        }
    }
    // Guards the child loop in the same way, as it takes its bound from the first tree.
    ASSERT_EQ(a.ChildCount(), b.ChildCount());
    for (size_t i = 0; i < a.ChildCount(); ++i) {
        CompareTrees(*a.Child(i), aRoot, *b.Child(i), bRoot);
    }
}

} // namespace

// The loaded object mixes references into its own tree, references out to /World, a template and a
// null, along with values that differ from the defaults. A field that the clone failed to copy
// would fall back to its default and show up as a difference.
TEST_F(ContentFixture, LoadedSceneClonesFieldByField)
{
    loader->ProvideTemplate("bullet", R"({"name": "Bullet"})");
    LoadResult result = Load(R"({"objects": [
        {"name": "World", "components": [{"type": "Health"}]},
        {"name": "Enemy", "tag": "Enemy", "active": false, "components": [
            {"type": "Mover", "enabled": false, "speed": 2.25, "lives": -4, "armed": true, "label": "runner",
             "offset": [1, 2, 3], "tint": [0.1, 0.2, 0.3, 0.4], "steps": [0.5, 1e-3],
             "target": "./Legs", "muzzle": "./Gun/Tip", "bullet": "template:bullet", "health": "./Gun",
             "healths": ["./Gun", "/World"], "waypoints": ["/World", "./Legs", null]}],
         "children": [
            {"name": "Legs", "transform": {"position": [0, -1, 0.5], "rotation": [0, 30, 5], "scale": [1, 0.5, 1]}, "components": [{"type": "Recorder", "target": "/World"}]},
            {"name": "Gun", "components": [{"type": "Shield", "enabled": false}],
             "children": [{"name": "Tip"}]}]}
    ]})");
    ASSERT_TRUE(result.Ok()) << Texts(result)[0];
    SceneObject* enemy = result.roots[1].Get();
    // Placed at (5, 0, 0) while the original stands elsewhere, which is why CompareTrees skips
    // position and rotation for the roots.
    SceneObject& copy = scene->Clone(*enemy, glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
    CompareTrees(*enemy, *enemy, copy, copy);
    Mover* m = copy.GetComponent<Mover>();
    // Checks the remapping directly on the pointer, without relying on the text that Where
    // produces.
    EXPECT_TRUE(m->target->IsDescendantOf(copy));
    // The template lies outside the cloned tree, so the copy must refer to the same stored
    // template and not to a duplicate.
    EXPECT_EQ(m->bullet.Get(), loader->Template("bullet"));
}
