/*
 * Exercises the content tools on two small components: checking a whole folder, printing field
 * values as text, parsing them back, and dumping objects to JSON. The fixture registers the
 * components first, since the scenes and loaders are built on that registry and content refers to
 * the components by their registered names. The folder checks read fixture files from disk, while
 * the other tests build objects in memory or load scene text with templates handed to the loader.
 * Expected messages are mostly compared in full, so wording, JSON pointers and order are all part
 * of what is pinned. The last test closes the circle by loading a dump into a second scene and
 * comparing the results.
 */
#include "platform/content/Content.h"
#include "platform/content/Inspect.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Shared by the whole process and raised by other tests that create a Health, so a test that reads
// it must set it to zero first.
int gCreated = 0;

// Counts its own creation, which lets a test tell reading content apart from bringing components
// to life.
class Health : public Component {
public:
    int hp = 10;
    static void Describe(TypeBuilder<Health>& t) { t.Field("hp", &Health::hp); }

protected:
    void Created() override { ++gCreated; }
};

// Its fields span the kinds of value content can hold: a number, text, vectors, lists, and
// references to objects, transforms, templates and a component of one type. The tests pick a field
// by name to get the type a text should be parsed as.
class Mover : public Component {
public:
    float speed = 1.0f;
    std::string label;
    glm::vec3 offset{0.0f};
    glm::vec4 tint{1.0f};
    std::vector<int> counts;
    ObjectRef target;
    TransformRef muzzle;
    TemplateRef bullet;
    Ref<Health> health;
    std::vector<ObjectRef> waypoints;

    // Field returns the builder, hence the chains. The strings are the keys used in content files
    // and by TypeOf, so renaming one means changing the fixtures as well.
    static void Describe(TypeBuilder<Mover>& t)
    {
        t.Field("speed", &Mover::speed).Field("label", &Mover::label).Field("offset", &Mover::offset);
        t.Field("tint", &Mover::tint).Field("counts", &Mover::counts).Field("target", &Mover::target);
        t.Field("muzzle", &Mover::muzzle).Field("bullet", &Mover::bullet).Field("health", &Mover::health);
        t.Field("waypoints", &Mover::waypoints);
    }
};

// Problems are reported relative to the folder's parent, which is why the expected texts begin
// with "bad/" or "good/" and do not depend on where the source tree lies.
std::string Data(const char* folder) { return std::string(BV_SOURCE_DIR) + "/tests/data/content/" + folder; }

struct InspectFixture : ::testing::Test {
    Registry registry;
    InspectFixture()
    {
        // These names are what "type" in content is matched against, and they also appear in
        // messages such as "has no Health component".
        registry.Add<Health>("Health");
        registry.Add<Mover>("Mover");
    }

    // The name must be one that Mover describes, because the lookup's result is dereferenced at
    // once.
    const FieldType& TypeOf(const char* field) const { return registry.Find<Mover>()->Field(field)->type; }
};

// Every number of two trees within `tolerance`, everything else equal.
void ExpectNear(const nlohmann::json& a, const nlohmann::json& b, double tolerance, const std::string& at = "")
{
    // Numbers are handled before the type check because the JSON library keeps integers and floats
    // as different types: 1 against 1.0 should be near, not a mismatch.
    if (a.is_number() && b.is_number()) {
        EXPECT_NEAR(a.get<double>(), b.get<double>(), tolerance) << at;
        return;
    }
    // A failed ASSERT leaves only this call; the callers up the recursion go on with their
    // remaining elements, so one run can report several differences.
    ASSERT_EQ(a.type(), b.type()) << at;
    if (a.is_array()) {
        ASSERT_EQ(a.size(), b.size()) << at;
        for (size_t i = 0; i < a.size(); ++i) {
            ExpectNear(a[i], b[i], tolerance, at + "/" + std::to_string(i));
        }
    } else if (a.is_object()) {
        // Equal sizes together with every key of one side being found in the other mean that the
        // key sets are the same, so no second loop is needed.
        ASSERT_EQ(a.size(), b.size()) << at;
        for (const auto& [key, value] : a.items()) {
            ASSERT_TRUE(b.contains(key)) << at << "/" << key;
            ExpectNear(value, b[key], tolerance, at + "/" + key);
        }
    } else {
        EXPECT_EQ(a, b) << at;
    }
}

} // namespace

// ---- validating a whole assets folder -------------------------------------------------------

TEST_F(InspectFixture, CheckContentPassesSoundContentSilently)
{
    std::ostringstream out;
    // Cleared right before the check, so that the count read below belongs to this call alone.
    gCreated = 0;
    EXPECT_EQ(CheckContent(registry, Data("good"), out), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(gCreated, 0) << "validation runs no component code";
}

TEST_F(InspectFixture, CheckContentPrintsEveryProblemOfEveryFileOnce)
{
    std::ostringstream out;
    // A template that fails gives two kinds of line: its own error, and a "did not load" at the
    // field that refers to it. The loop template shows both, with the cycle reported in its file
    // and the consequence in the scene.
    int count = CheckContent(registry, Data("bad"), out);
    // Scenes come first; a template's problems show where a scene first loads it.
    EXPECT_EQ(out.str(),
              "bad/scenes/main.json: /objects/0/components/0/hp: expected a whole number, got \"lots\"\n"
              "bad/scenes/main.json: /objects/1/components/0/type: unknown component type \"Spawner\"\n"
              "bad/templates/loop.json: /components/0/bullet: template \"loop\" includes itself: loop -> loop\n"
              "bad/scenes/main.json: /objects/1/components/1/bullet: template \"loop\" did not load (see the errors of "
              "bad/templates/loop.json)\n"
              "bad/scenes/main.json: /objects/1/components/1/target: no template \"ghost\": bad/templates/ghost.json: no such "
              "file\n"
              "bad/templates/broken.json: line 4, column 28: invalid JSON: syntax error while parsing object - unexpected "
              "string literal; expected '}'\n"
              "bad/scenes/menu.json: /objects/0/components/0/bullet: template \"broken\" did not load (see the errors of "
              "bad/templates/broken.json)\n"
              "bad/templates/bad.name.json: the file name is not a template name: use letters, digits, \"_\" and \"-\"\n");
    // One for each reported line, eight in all, so the returned count and the printed text have to
    // agree.
    EXPECT_EQ(count, 8);
}

TEST_F(InspectFixture, CheckContentRunsTheRulesAndAMissingFolderIsAnError)
{
    std::ostringstream out;
    // Rules see templates as well as scenes, so this one leaves templates alone. The scene in the
    // good folder has fewer than three roots, which gives exactly one problem.
    std::vector<ContentRule> rules{[](ContentCheck& check) {
        if (!check.IsTemplate() && check.Roots().size() < 3) {
            check.Error("/objects", "a scene needs a player, a spawner and a camera");
        }
    }};
    EXPECT_EQ(CheckContent(registry, Data("good"), out, rules), 1);
    EXPECT_EQ(out.str(), "good/scenes/main.json: /objects: a scene needs a player, a spawner and a camera\n");

    std::ostringstream missing;
    // A missing folder counts as a problem, so a mistyped path cannot pass for sound content.
    EXPECT_EQ(CheckContent(registry, Data("nowhere"), missing), 1);
    EXPECT_NE(missing.str().find("no such folder"), std::string::npos) << missing.str();
}

// ---- values as text ----------------------------------------------------------------------------

TEST_F(InspectFixture, FieldValuesPrintInContentNotation)
{
    Scene scene(registry);
    ContentLoader loader(scene, "tdata");
    loader.ProvideTemplate("bullet", R"({"name": "Bullet", "children": [{"name": "Trail"}]})");
    SceneObject& a = scene.CreateObject("A");
    SceneObject& b = scene.CreateObject("B", &a);
    Health& h = b.AddComponent<Health>();
    SceneObject& gone = scene.CreateObject("Gone");
    // The reference is taken while the object is alive and printed after it was destroyed and a
    // frame has run; the table expects null for it.
    ObjectRef goneRef = gone.Ref();
    scene.Destroy(gone);
    scene.Frame(0.0f);
    SceneObject* bullet = loader.Template("bullet");
    // The table below calls Child on this pointer, so the test must stop here if the template did
    // not load.
    ASSERT_NE(bullet, nullptr);

    struct Case {
        FieldValue value;
        const char* text;
    };
    // The float 0.1 prints as "0.1" and not with the digits it gains as a double, and 2.0 keeps
    // its fraction to stay distinct from a whole number. A component prints as the path of its
    // object, and an object inside a template as the template's name followed by the path below
    // its root.
    const Case cases[] = {
        {FieldValue(true), "true"},
        {FieldValue(-3), "-3"},
        {FieldValue(0.1f), "0.1"},
        {FieldValue(2.0f), "2.0"},
        {FieldValue(std::string("say \"hi\"")), R"("say \"hi\"")"},
        {FieldValue(glm::vec3(1.5f, 0.0f, -2.25f)), "[1.5,0.0,-2.25]"},
        {FieldValue(glm::vec4(1.0f, 0.5f, 0.25f, 0.1f)), "[1.0,0.5,0.25,0.1]"},
        {FieldValue(FieldList{FieldValue(1), FieldValue(2)}), "[1,2]"},
        {FieldValue(), "null"},
        {FieldValue(ObjectRef(&b)), R"("/A/B")"},
        {FieldValue(ComponentRef(&h)), R"("/A/B")"},
        {FieldValue(goneRef), "null"},
        {FieldValue(ObjectRef(bullet)), R"("template:bullet")"},
        {FieldValue(ObjectRef(bullet->Child(0))), R"("template:bullet/Trail")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldValueText(c.value, &loader), c.text);
    }
}

TEST_F(InspectFixture, ParsesFieldValuesFromAutomationText)
{
    Scene scene(registry);
    ContentLoader loader(scene, "tdata");
    loader.ProvideTemplate("bullet", R"({"name": "Bullet"})");
    SceneObject& a = scene.CreateObject("A");
    SceneObject& b = scene.CreateObject("B", &a);
    Health& h = b.AddComponent<Health>();
    // A gets a Mover but no Health, which is what makes "/A" a wrong answer for the health field
    // while "./B" is right.
    a.AddComponent<Mover>();

    struct Case {
        const char* field;
        const char* text;
        const char* printed; // FieldValueText of the result, or the error
        bool ok;
    };
    // The field's type decides how text is read: 42 is a string for label, and 2 becomes 2.0 for
    // speed. Paths starting with "./" are taken from A. In the colour, the last pair is alpha: hex
    // 80 is 128, and 128 / 255 gives 0.5019608. An error inside a list starts with the element's
    // index, as in "/1: ".
    const Case cases[] = {
        {"speed", "3.5", "3.5", true},
        {"speed", "2", "2.0", true},
        {"speed", "fast", "expected a number, got \"fast\"", false},
        {"label", "Hello world", "\"Hello world\"", true},
        {"label", "42", "\"42\"", true},
        {"label", "\"quoted\"", "\"quoted\"", true},
        {"offset", "[1, 2, 3]", "[1.0,2.0,3.0]", true},
        {"offset", "[1, 2]", "expected a vector [x, y, z], got an array of 2 values", false},
        {"tint", "#ff000080", "[1.0,0.0,0.0,0.5019608]", true},
        {"counts", "[1, 2.5]", "/1: expected a whole number, got 2.5", false},
        {"target", "/A/B", "\"/A/B\"", true},
        {"target", "./B", "\"/A/B\"", true},
        {"target", "null", "null", true},
        {"target", "/A/C", "no object at \"/A/C\": \"/A\" has no child named \"C\"", false},
        {"health", "./B", "\"/A/B\"", true},
        {"health", "/A", "\"/A\" has no Health component", false},
        {"bullet", "template:bullet", "\"template:bullet\"", true},
        {"waypoints", "[\"/A\", \"./B\"]", "[\"/A\",\"/A/B\"]", true},
    };
    for (const Case& c : cases) {
        ParsedField parsed = ParseFieldValue(c.text, TypeOf(c.field), scene, &a, &loader);
        EXPECT_EQ(parsed.Ok(), c.ok) << c.field << " " << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.Ok() ? FieldValueText(parsed.value, &loader) : parsed.error, c.printed) << c.field << " " << c.text;
    }
    ParsedField health = ParseFieldValue("./B", TypeOf("health"), scene, &a);
    ASSERT_TRUE(health.Ok());
    // Comparing addresses shows that the component itself was found, which the printed path alone
    // cannot tell.
    EXPECT_EQ(health.value.As<ComponentRef>()->Get(), &h);
    EXPECT_FALSE(ParseFieldValue("template:bullet", TypeOf("bullet"), scene, &a).Ok()) << "templates need a loader";
}

TEST_F(InspectFixture, DumpedObjectsLoadBackAsTheSameObjects)
{
    // Mixes the states that a dump could easily lose: an inactive object, a disabled component, a
    // null in a list, relative paths and rotations about several axes.
    const char* text = R"({"objects": [
        {"name": "Player", "tag": "Player", "transform": {"position": [1, 0, -2], "rotation": [10, 135, -20], "scale": [1, 2, 1]},
         "components": [{"type": "Health", "hp": 7}]},
        {"name": "Gun", "active": false, "components": [
            {"type": "Mover", "enabled": false, "speed": 0.1, "label": "g", "offset": [0.3, 0, 0], "tint": "#336699",
             "counts": [3, 1], "target": "./Muzzle", "health": "/Player", "bullet": "template:bullet",
             "waypoints": ["/Player", null, "./Muzzle"]}],
         "children": [{"name": "Muzzle", "transform": {"rotation": [0, -90, 0]}}]}
    ]})";
    Scene first(registry);
    ContentLoader firstLoader(first, "tdata");
    firstLoader.ProvideTemplate("bullet", R"({"name": "Bullet"})");
    LoadResult loaded = firstLoader.LoadSceneText(text, "a.json");
    ASSERT_TRUE(loaded.Ok()) << loaded.errors[0].ToString();
    nlohmann::json dumped = {{"objects", nlohmann::json::array()}};
    for (const ObjectRef& root : loaded.roots) {
        dumped["objects"].push_back(nlohmann::json::parse(DumpObject(*root, &firstLoader)));
    }
    // Written as "./Muzzle" but dumped as a full path.
    EXPECT_EQ(dumped["objects"][1]["components"][0]["target"], "/Gun/Muzzle");
    EXPECT_EQ(dumped["objects"][1]["components"][0]["bullet"], "template:bullet");
    EXPECT_EQ(dumped["objects"][1]["components"][0]["speed"].dump(), "0.1");

    Scene second(registry);
    ContentLoader secondLoader(second, "tdata");
    // Templates belong to a loader, so the second one needs its own copy before the dumped
    // "template:bullet" can resolve.
    secondLoader.ProvideTemplate("bullet", R"({"name": "Bullet"})");
    LoadResult reloaded = secondLoader.LoadSceneText(dumped.dump(), "b.json");
    ASSERT_TRUE(reloaded.Ok()) << reloaded.errors[0].ToString();
    ASSERT_EQ(reloaded.roots.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // The tolerance leaves room for the rounding that rotations pick up between angles and
        // quaternions; text, flags and references must still match exactly.
        ExpectNear(nlohmann::json::parse(DumpObject(*reloaded.roots[i], &secondLoader)), dumped["objects"][i], 1e-4);
    }
    glm::quat before = loaded.Root()->GetTransform().LocalRotation();
    glm::quat after = reloaded.Root()->GetTransform().LocalRotation();
    // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1;
    // its absolute value is near 1 in both cases.
    EXPECT_NEAR(std::abs(glm::dot(before, after)), 1.0f, 1e-6f);
}
