// Finding: the first live, active component of a type and the first active
// object with a tag, in creation order, as objects change state.

#include "tests/SceneTestKit.h"

namespace engine::scenetest {
namespace {

class Marker : public Component {
public:
    // Tells one marker from another in the expectations; tests use 0 and up, since FirstMarker()
    // returns -1 for no marker.
    int number = 0;
};

class SceneFind : public SceneKit {
public:
    SceneFind() { types.registry.Add<Marker>("Marker"); }

    Marker& AddMarker(SceneObject& object, int number)
    {
        auto& m = static_cast<Marker&>(object.AddComponent(std::make_unique<Marker>(), *types.registry.Find<Marker>()));
        m.number = number;
        return m;
    }

    int FirstMarker() const
    {
        const Marker* m = scene.FindFirst<Marker>();
        return m == nullptr ? -1 : m->number;
    }

    std::string FirstPlayer() const
    {
        const SceneObject* o = scene.FindWithTag("Player");
        return o == nullptr ? "none" : o->Name();
    }
};

TEST_F(SceneFind, PathPrefersTheNamesakeThatIsActive)
{
    // A hidden template and its live clone side by side under one parent.
    SceneObject& overlays = scene.CreateObject("Overlays");
    SceneObject& hidden = scene.CreateObject("Panel", &overlays);
    scene.CreateObject("Item", &hidden);
    hidden.SetActive(false);
    // With only one match for the path, an inactive object is still found; being active matters
    // only between namesakes.
    EXPECT_EQ(scene.FindPath("/Overlays/Panel/Item"), hidden.Child(0));

    // The clone answers to the same path as its template and is created later, so a search that
    // took the first name match would return the template here.
    SceneObject& live = scene.Clone(hidden, &overlays);
    live.SetActive(true);
    EXPECT_EQ(scene.FindPath("/Overlays/Panel"), &live);
    EXPECT_EQ(scene.FindPath("/Overlays/Panel/Item"), live.Child(0));

    // Once neither namesake is active, the earlier one is the answer.
    live.SetActive(false);
    EXPECT_EQ(scene.FindPath("/Overlays/Panel"), &hidden);
    EXPECT_EQ(scene.FindPath("/Overlays/Nothing"), nullptr);
}

TEST_F(SceneFind, FirstComponentOfATypeFollowsCreationOrderAndState)
{
    // Created first, so its marker 0 would win every step if detached objects were searched.
    SceneObject& stored = scene.CreateDetached("Stored");
    AddMarker(stored, 0);
    SceneObject& a = scene.CreateObject("A");
    Marker& m1 = AddMarker(a, 1);
    SceneObject& b = scene.CreateObject("B");
    Marker& m2 = AddMarker(b, 2);
    SceneObject& parent = scene.CreateObject("P");
    // This marker sits on a child, so switching the parent off tests the inherited state while the
    // child's own flag stays untouched.
    Marker& m3 = AddMarker(scene.CreateObject("C", &parent), 3);
    AddProbe(scene.CreateObject("Other"), "other");

    struct Step {
        const char* what;
        std::function<void()> act;
        int expected;
    };
    // Each step starts from the state the one before left, so the rows can't be reordered. With A
    // off and marker 2 disabled the answer is 3; switching P off then leaves none, which reads as
    // -1.
    const Step steps[] = {
        {"all active", [] {}, 1},
        {"first object off", [&] { a.SetActive(false); }, 2},
        {"second disabled", [&] { m2.SetEnabled(false); }, 3},
        {"parent of the third off", [&] { parent.SetActive(false); }, -1},
        {"third back: creation order, not activation order", [&] { parent.SetActive(true); }, 3},
        {"first back", [&] { a.SetActive(true); }, 1},
        {"second back", [&] { m2.SetEnabled(true); }, 1},
        {"first destroyed: live until the frame ends", [&] { scene.Destroy(a); }, 1},
        {"after the frame", [&] { Frames(1); }, 2},
        {"a clone comes last",
         [&] {
             // The clone copies number 0 but ranks by its own creation, after marker 3. So
             // disabling marker 2 yields 3, and 0 appears only once marker 3 is disabled too.
             scene.Clone(stored, {}, glm::quat(1, 0, 0, 0));
             m2.SetEnabled(false);
         },
         3},
        {"only the clone left", [&] { m3.SetEnabled(false); }, 0},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(FirstMarker(), step.expected) << step.what;
    }
    (void)m1;
    EXPECT_EQ(scene.FindFirst<Probe>()->label, "other");
}

TEST_F(SceneFind, AllComponentsOfATypeInCreationOrder)
{
    std::vector<Marker*> markers;
    for (int i = 0; i < 6; ++i) {
        markers.push_back(&AddMarker(scene.CreateObject("M"), i));
    }
    markers[1]->SetEnabled(false);
    markers[4]->Object().SetActive(false);
    // Going off and on again must not move marker 0 to the end: the result starts with 0 and lacks
    // only 1 and 4.
    markers[0]->SetEnabled(false);
    markers[0]->SetEnabled(true);
    std::vector<int> numbers;
    for (Marker* m : scene.FindAll<Marker>()) {
        numbers.push_back(m->number);
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 2, 3, 5}));
}

TEST_F(SceneFind, ManyInactiveBeforeTheFirstActiveOne)
{
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 200; ++i) {
        SceneObject& o = scene.CreateObject("M");
        AddMarker(o, i);
        objects.push_back(&o);
    }
    for (int i = 0; i < 150; ++i) {
        objects[i]->SetActive(false);
    }
    EXPECT_EQ(FirstMarker(), 150);
    EXPECT_EQ(FirstMarker(), 150);
    objects[20]->SetActive(true);
    EXPECT_EQ(FirstMarker(), 20);
    objects[20]->SetActive(false);
    for (int i = 150; i < 200; ++i) {
        scene.Destroy(*objects[i]);
    }
    // Destroyed objects count until the frame ends; after it, the pointers from index 150 up must
    // not be used.
    Frames(1);
    EXPECT_EQ(FirstMarker(), -1);
    // Activated in reverse, 149 before 3, so that an answer by activation order would be 149
    // instead of 3.
    objects[149]->SetActive(true);
    objects[3]->SetActive(true);
    EXPECT_EQ(FirstMarker(), 3);
    EXPECT_EQ(scene.FindAll<Marker>().size(), 2u);
}

TEST_F(SceneFind, FirstObjectWithATagFollowsTagChangesAndDestruction)
{
    SceneObject& stored = scene.CreateDetached("StoredPlayer");
    stored.SetTag("Player");
    SceneObject& a = scene.CreateObject("A");
    SceneObject& b = scene.CreateObject("B");
    SceneObject& c = scene.CreateObject("C");
    // Tagged before A and B, which were created earlier, so their later tagging must still put
    // them ahead.
    c.SetTag("Player");
    SceneObject& hidden = scene.CreateObject("Hidden");
    // Switched off before it is tagged: the tag must be on record when the object is shown later.
    hidden.SetActive(false);
    hidden.SetTag("Player");

    struct Step {
        const char* what;
        std::function<void()> act;
        std::string expected;
    };
    const Step steps[] = {
        {"only C is tagged and active", [] {}, "C"},
        {"B tagged: earlier in creation order", [&] { b.SetTag("Player"); }, "B"},
        {"A tagged", [&] { a.SetTag("Player"); }, "A"},
        {"A untagged", [&] { a.SetTag("Untagged"); }, "B"},
        {"A tagged again", [&] { a.SetTag("Player"); }, "A"},
        {"A off", [&] { a.SetActive(false); }, "B"},
        {"B destroyed: still there this frame", [&] { scene.Destroy(b); }, "B"},
        {"after the frame", [&] { Frames(1); }, "C"},
        {"C retagged", [&] { c.SetTag("Enemy"); }, "none"},
        {"hidden shown", [&] { hidden.SetActive(true); }, "Hidden"},
        {"A back on", [&] { a.SetActive(true); }, "A"},
        {"a clone of the template comes last",
         [&] {
             // C is now Enemy and B is destroyed, so taking out A and Hidden leaves the clone as
             // the only Player.
             a.SetTag("Untagged");
             hidden.SetActive(false);
             scene.Clone(stored, {}, glm::quat(1, 0, 0, 0));
         },
         "StoredPlayer"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(FirstPlayer(), step.expected) << step.what;
    }
    EXPECT_EQ(scene.FindWithTag("Enemy"), &c);
    EXPECT_EQ(scene.FindWithTag("Nothing"), nullptr);
}

TEST_F(SceneFind, AllObjectsWithATagInCreationOrder)
{
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 5; ++i) {
        SceneObject& o = scene.CreateObject(std::to_string(i));
        objects.push_back(&o);
    }
    // Tagging order 4, 0, 2, 3 differs from creation order; object 2 is then switched off and 1
    // has no tag, which leaves 0, 3, 4.
    for (int i : {4, 0, 2, 3}) {
        objects[i]->SetTag("Gem");
    }
    objects[2]->SetActive(false);
    std::vector<std::string> names;
    for (SceneObject* o : scene.FindAllWithTag("Gem")) {
        names.push_back(o->Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"0", "3", "4"}));
}

} // namespace
} // namespace engine::scenetest
