// The lifecycle of components: the order of their events as objects join the
// scene, are activated, deactivated, enabled, disabled and destroyed, also from
// inside their own events and while the frame walks its lists.

#include "tests/SceneTestKit.h"

namespace engine::scenetest {
namespace {

// Drives small scenes through scripted changes and compares the exact sequence of events with an
// expected list. Probes append "label:event" to the fixture's log and then run their hook, so a
// script can act from inside an event; Frame puts "--" before each frame, Mark adds a script's own
// lines, and Take empties the log to drop setup noise. Cases that need only a script and a log are
// rows of one table; the tests after it also check services, refs, object counts, contacts or a
// second scene. Destroy only marks an object, and the removal comes at the end of a frame, which
// many expectations rest on.
struct EventCase {
    const char* name;
    std::function<void(SceneKit&)> script;
    Lines expected;

    friend void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }
};

// SceneKit is already a testing::Test, so only the parameter interface is mixed in; TestWithParam
// would bring a second Test base.
class SceneEvents : public SceneKit, public ::testing::WithParamInterface<EventCase> {};

TEST_P(SceneEvents, HappenInOrder)
{
    GetParam().script(*this);
    // The whole log is compared, so an extra event or one in the wrong order fails just as a
    // missing one does.
    EXPECT_EQ(log, GetParam().expected);
}

const EventCase kEventCases[] = {
    {"LoadedActive",
     [](SceneKit& k) {
         // Built outside the scene the way the loader builds it, then attached:
         // events in document order, parents before children.
         SceneObject& root = k.scene.CreateDetached("Root");
         k.AddProbe(root, "r1");
         k.AddProbe(root, "r2");
         SceneObject& left = k.scene.CreateDetached("Left", &root);
         k.AddProbe(left, "l");
         k.AddProbe(k.scene.CreateDetached("Leaf", &left), "g");
         k.AddProbe(k.scene.CreateDetached("Right", &root), "r");
         // Nothing has joined the scene yet, so this frame logs only its "--", with "attach" right
         // behind it.
         k.Frame();
         k.Mark("attach");
         // Each component gets created and activated back to back before the next one gets
         // created: r1 gets both before r2 gets either. In the frame after, all first runs come
         // before any tick.
         k.scene.Attach(root);
         k.Frame();
         k.Frame();
     },
     {"--",        "attach",      "r1:created", "r1:activated", "r2:created", "r2:activated",
      "l:created", "l:activated", "g:created",  "g:activated",  "r:created",  "r:activated",
      "--",        "r1:first",    "r2:first",   "l:first",      "g:first",    "r:first",
      "r1:tick",   "r2:tick",     "l:tick",     "g:tick",       "r:tick",     "--",
      "r1:tick",   "r2:tick",     "l:tick",     "g:tick",       "r:tick"}},

    {"ClonedInactiveActivatedLater",
     [](SceneKit& k) {
         SceneObject& tmpl = k.scene.CreateObject("Template");
         // Switched off before it has probes, so the template itself logs nothing in this case.
         // The copy's probes carry the same labels, because label is a described field, and every
         // t and tc line comes from them.
         tmpl.SetActive(false);
         k.AddProbe(tmpl, "t");
         k.AddProbe(k.scene.CreateObject("Part", &tmpl), "tc");
         SceneObject& copy = k.scene.Clone(tmpl, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
         k.Mark("cloned");
         k.Frame();
         k.Mark("activate");
         // The copy came out inactive like its template, so created was held back until now;
         // "cloned" and the frame after it show no events.
         copy.SetActive(true);
         k.Frame();
         k.Frame();
     },
     {"cloned", "--", "activate", "t:created", "t:activated", "tc:created", "tc:activated", "--", "t:first", "tc:first",
      "t:tick", "tc:tick", "--", "t:tick", "tc:tick"}},

    {"StoredTemplateClonedActive",
     [](SceneKit& k) {
         SceneObject& stored = k.scene.CreateDetached("Stored");
         k.AddProbe(stored, "s");
         k.Frame();
         k.Mark("clone");
         // The stored object stays outside the scene, but its clone joins at once and gets created
         // and activated within this call. The single s:tick shows that the original does not run.
         k.scene.Clone(stored, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
         k.Frame();
     },
     {"--", "clone", "s:created", "s:activated", "--", "s:first", "s:tick"}},

    {"ChildUnderInactiveParent",
     [](SceneKit& k) {
         SceneObject& parent = k.scene.CreateObject("Parent");
         parent.SetActive(false);
         k.AddProbe(parent, "p");
         // The child's own switch is on, yet the inactive parent holds back its created event too,
         // until the parent is switched on.
         SceneObject& child = k.scene.CreateObject("Child", &parent);
         k.AddProbe(child, "c");
         k.Frame();
         k.Mark("parent on");
         parent.SetActive(true);
         k.Mark("child off");
         child.SetActive(false);
         k.Mark("parent off");
         parent.SetActive(false);
         k.Mark("parent on");
         // Only p is activated: the child was switched off by itself, and its own switch outlasts
         // the parent going off and on. Neither gets created a second time.
         parent.SetActive(true);
         k.Mark("child on");
         child.SetActive(true);
     },
     {"--", "parent on", "p:created", "p:activated", "c:created", "c:activated", "child off", "c:deactivated",
      "parent off", "p:deactivated", "parent on", "p:activated", "child on", "c:activated"}},

    {"DeactivatedAndReactivated",
     [](SceneKit& k) {
         SceneObject& a = k.scene.CreateDetached("A");
         k.AddProbe(a, "a1");
         k.AddProbe(a, "a2");
         k.AddProbe(k.scene.CreateDetached("B", &a), "b");
         k.scene.Attach(a);
         k.Frame();
         k.Take();
         a.SetActive(false);
         k.Frame();
         // Coming back brings activated but neither created nor first again; the next frame goes
         // straight to the ticks.
         a.SetActive(true);
         k.Frame();
     },
     {"a1:deactivated", "a2:deactivated", "b:deactivated", "--", "a1:activated", "a2:activated", "b:activated", "--",
      "a1:tick", "a2:tick", "b:tick"}},

    {"ComponentDisabledAndEnabled",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateDetached("O");
         k.AddProbe(o, "e");
         // Disabled before the object joins: it still gets created on attach, but no activated,
         // first or tick until it is enabled.
         Probe& d = k.AddProbe(o, "d", false);
         k.scene.Attach(o);
         k.Frame();
         k.Mark("enable");
         d.SetEnabled(true);
         k.Frame();
         k.Mark("disable");
         d.SetEnabled(false);
         k.Frame();
         k.Mark("object off, enable");
         o.SetActive(false);
         // Enabling on an inactive object logs nothing by itself; d is activated together with e
         // once the object is back on.
         d.SetEnabled(true);
         k.Mark("object on");
         o.SetActive(true);
     },
     {"e:created",
      "e:activated",
      "d:created",
      "--",
      "e:first",
      "e:tick",
      "enable",
      "d:activated",
      "--",
      "d:first",
      "e:tick",
      "d:tick",
      "disable",
      "d:deactivated",
      "--",
      "e:tick",
      "object off, enable",
      "e:deactivated",
      "object on",
      "e:activated",
      "d:activated"}},

    {"EnabledByAnEarlierComponentBeforeItWasCreated",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateDetached("O");
         Probe& x = k.AddProbe(o, "x");
         Probe& y = k.AddProbe(o, "y", false);
         // x is activated before y has been created. Enabling y at that moment must not activate
         // it early or twice: the log has y:created, then a single y:activated.
         x.hook = Once("activated", [&y](Probe&) { y.SetEnabled(true); });
         k.scene.Attach(o);
     },
     {"x:created", "x:activated", "y:created", "y:activated"}},

    {"DisabledByAnEarlierComponentBeforeItWasActivated",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateDetached("O");
         Probe& x = k.AddProbe(o, "x");
         Probe& y = k.AddProbe(o, "y");
         // The reverse: y is switched off before its turn, so it still gets created, but no
         // activated, and the frame then runs x alone.
         x.hook = Once("activated", [&y](Probe&) { y.SetEnabled(false); });
         k.scene.Attach(o);
         k.Frame();
     },
     {"x:created", "x:activated", "y:created", "--", "x:first", "x:tick"}},

    {"AddedToAnActiveObject",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateObject("O");
         k.Frame();
         // On an object active in the scene, created and activated come inside this call; first
         // and tick wait for the next frame.
         k.AddProbe(o, "n");
         k.Frame();
     },
     {"--", "n:created", "n:activated", "--", "n:first", "n:tick"}},

    {"DestroyedDuringAFrameTick",
     [](SceneKit& k) {
         SceneObject& a = k.scene.CreateObject("A");
         SceneObject& b = k.scene.CreateObject("B");
         SceneObject& c = k.scene.CreateObject("C");
         Probe& pa = k.AddProbe(a, "a");
         k.AddProbe(b, "b");
         Probe& pc = k.AddProbe(c, "c");
         // A ref rather than the reference b, since it is asked about again after b has been
         // removed.
         ObjectRef bRef = b.Ref();
         k.Frame();
         // b comes after a in the tick order and is already marked when its turn comes, yet it
         // still ticks; it is deactivated only at the end of the frame.
         pa.hook = Once("tick", [&k, bRef](Probe&) { k.scene.Destroy(bRef); });
         // Later in the same frame the destroyed object is still there.
         pc.hook = [&k, bRef](Probe&, std::string_view e) {
             if (e == "tick") {
                 k.Mark(bRef.IsLive() && bRef->IsDestroyPending() ? "b:live" : "b:gone");
             }
         };
         k.Frame();
         // Logs the first "b:gone". The second comes from c's hook, which is not wrapped in Once
         // and so runs again in the third frame.
         k.Mark(bRef.IsLive() ? "b:live" : "b:gone");
         k.Frame();
     },
     {"a:created", "a:activated", "b:created",     "b:activated", "c:created", "c:activated", "--",     "a:first",
      "b:first",   "c:first",     "a:tick",        "b:tick",      "c:tick",    "--",          "a:tick", "b:tick",
      "c:tick",    "b:live",      "b:deactivated", "b:gone",      "--",        "a:tick",      "c:tick", "b:gone"}},

    {"ChildDestroysItsParentDuringATick",
     [](SceneKit& k) {
         SceneObject& parent = k.scene.CreateObject("P");
         k.AddProbe(parent, "p");
         SceneObject& child = k.scene.CreateObject("C", &parent);
         Probe& c = k.AddProbe(child, "c");
         k.Frame();
         k.Take();
         // The whole subtree goes at the end of this frame, the parent deactivated before the
         // child, and the frame after it is empty.
         c.hook = Once("tick", [&k, &parent](Probe&) { k.scene.Destroy(parent); });
         k.Frame();
         k.Frame();
     },
     {"--", "p:tick", "c:tick", "p:deactivated", "c:deactivated", "--"}},

    {"DestroysItselfInCreated",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateDetached("O");
         Probe& s = k.AddProbe(o, "s");
         // Since removal waits for the end of a frame, an object destroyed in its very first event
         // still gets the full run: activated, first, tick and then deactivated, once each.
         s.hook = Once("created", [&k](Probe& p) { k.scene.Destroy(p.Object()); });
         k.scene.Attach(o);
         k.Frame();
         k.Frame();
     },
     {"s:created", "s:activated", "--", "s:first", "s:tick", "s:deactivated", "--"}},

    {"DestroysItselfInActivated",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateDetached("O");
         Probe& s = k.AddProbe(o, "s");
         s.hook = Once("activated", [&k](Probe& p) { k.scene.Destroy(p.Object()); });
         k.scene.Attach(o);
         k.Frame();
         k.Frame();
     },
     {"s:created", "s:activated", "--", "s:first", "s:tick", "s:deactivated", "--"}},

    {"DestroysItselfInFirstRun",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateObject("O");
         Probe& s = k.AddProbe(o, "s");
         s.hook = Once("first", [&k](Probe& p) { k.scene.Destroy(p.Object()); });
         k.Frame();
         k.Frame();
     },
     {"s:created", "s:activated", "--", "s:first", "s:tick", "s:deactivated", "--"}},

    {"DestroysItselfInDeactivated",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateObject("O");
         Probe& s = k.AddProbe(o, "s");
         k.Frame();
         // Destroy is called on an object that is just being switched off. The next frame removes
         // it without a second deactivated, so the log ends in two bare "--" lines.
         s.hook = Once("deactivated", [&k](Probe& p) { k.scene.Destroy(p.Object()); });
         o.SetActive(false);
         k.Frame();
         k.Frame();
     },
     {"s:created", "s:activated", "--", "s:first", "s:tick", "s:deactivated", "--", "--"}},

    {"ReactivatesItselfInDeactivatedDuringRemoval",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateObject("O");
         Probe& s = k.AddProbe(o, "s");
         k.Frame();
         k.Take();
         // Switching the object on from its last event neither saves it nor brings another
         // activated; the following frame is empty.
         s.hook = Once("deactivated", [](Probe& p) { p.Object().SetActive(true); });
         k.scene.Destroy(o);
         k.Frame();
         k.Frame();
     },
     {"--", "s:tick", "s:deactivated", "--"}},

    {"DestroyedWhileInactive",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateObject("O");
         k.AddProbe(o, "s");
         // Its deactivated comes from this switch, not from the removal, which adds none. No frame
         // found it active, so it has no first run either.
         o.SetActive(false);
         k.scene.Destroy(o);
         k.Frame();
     },
     {"s:created", "s:activated", "s:deactivated", "--"}},

    {"ActivatedDuringATickRunsFromTheNextFrame",
     [](SceneKit& k) {
         SceneObject& a = k.scene.CreateObject("A");
         Probe& pa = k.AddProbe(a, "a");
         SceneObject& b = k.scene.CreateObject("B");
         b.SetActive(false);
         k.AddProbe(b, "b");
         k.Frame();
         // b gets created and activated inside a's tick but must not join the tick pass under way.
         // In the next frame b:first precedes a:tick, as first runs go before all ticks.
         pa.hook = Once("tick", [&b](Probe&) { b.SetActive(true); });
         k.Frame();
         k.Frame();
     },
     {"a:created", "a:activated", "--", "a:first", "a:tick", "--", "a:tick", "b:created", "b:activated", "--",
      "b:first", "a:tick", "b:tick"}},

    {"ClonedDuringATickRunsFromTheNextFrame",
     [](SceneKit& k) {
         SceneObject& a = k.scene.CreateObject("A");
         Probe& pa = k.AddProbe(a, "a");
         SceneObject& stored = k.scene.CreateDetached("Stored");
         k.AddProbe(stored, "s");
         k.Frame();
         // Here the scene gains a new object while its ticks are being walked; the copy joins at
         // once but first runs and ticks in the next frame.
         pa.hook = Once("tick", [&k, &stored](Probe&) { k.scene.Clone(stored, {}, glm::quat(1, 0, 0, 0)); });
         k.Frame();
         k.Frame();
     },
     {"a:created", "a:activated", "--", "a:first", "a:tick", "--", "a:tick", "s:created", "s:activated", "--",
      "s:first", "a:tick", "s:tick"}},

    {"ActivatedDuringAFirstRunTicksInThatFrame",
     [](SceneKit& k) {
         SceneObject& a = k.scene.CreateObject("A");
         Probe& pa = k.AddProbe(a, "a");
         SceneObject& b = k.scene.CreateObject("B");
         b.SetActive(false);
         k.AddProbe(b, "b");
         // Unlike activation during a tick, activation during the first runs is picked up by the
         // same pass, so b gets its first run and its tick in this very frame.
         pa.hook = Once("first", [&b](Probe&) { b.SetActive(true); });
         k.Frame();
     },
     {"a:created", "a:activated", "--", "a:first", "b:created", "b:activated", "b:first", "a:tick", "b:tick"}},

    {"SwitchedOffAndOnBeforeItsFirstRun",
     [](SceneKit& k) {
         SceneObject& o = k.scene.CreateObject("O");
         k.AddProbe(o, "s");
         // The pending first run is put off, not lost or run while inactive: the first frame logs
         // nothing, and the second runs it after reactivation.
         o.SetActive(false);
         k.Frame();
         o.SetActive(true);
         k.Frame();
     },
     {"s:created", "s:activated", "s:deactivated", "--", "s:activated", "--", "s:first", "s:tick"}},

    {"MovedUnderAnInactiveParentAndBack",
     [](SceneKit& k) {
         SceneObject& off = k.scene.CreateObject("Off");
         off.SetActive(false);
         SceneObject& o = k.scene.CreateObject("O");
         k.AddProbe(o, "s");
         // A move changes whether the object is active through its new parent: deactivated under
         // Off, activated again as a root, both inside the SetParent calls.
         o.SetParent(&off);
         o.SetParent(nullptr);
     },
     {"s:created", "s:activated", "s:deactivated", "s:activated"}},
};

// The row names become the test names, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Lifecycle, SceneEvents, ::testing::ValuesIn(kEventCases), CaseName<EventCase>);

using SceneLifecycle = SceneKit;

TEST_F(SceneLifecycle, OneFrameRunsItsStepsInOrder)
{
    auto& world = scene.AddService<StepCounter>();
    // A StepCounter records nothing until it is given a log, which is how the next test runs one
    // without "world:" lines.
    world.log = &log;
    SceneObject& o = scene.CreateObject("O");
    Probe& p = AddProbe(o, "p");
    p.logPhysics = true;
    Frames(2);
    Take();
    // A zero delay still waits for the timers of the next frame, which run after the ticks: p:bump
    // follows p:tick.
    p.After(0.0f, &Probe::Bump);
    // Marked before the frame, p still takes part in every step of it; its deactivated comes last,
    // after even the services' late step.
    scene.Destroy(o);
    // 1/60 s after two frames the accumulator holds a third of a step more
    // than one step, so this frame runs exactly one fixed step.
    scene.Frame(kFrame);
    EXPECT_EQ(log, (Lines{"p:physics", "world:step", "p:tick", "p:bump", "world:late", "p:deactivated"}));
}

TEST_F(SceneLifecycle, FirstRunComesBeforeTheFirstPhysicsStep)
{
    scene.AddService<StepCounter>();
    SceneObject& a = scene.CreateObject("A");
    Probe& pa = AddProbe(a, "a");
    pa.logPhysics = true;
    SceneObject& stored = scene.CreateDetached("Stored");
    // The clone copies logPhysics because it is a described field; otherwise the expected
    // s:physics would not show.
    AddProbe(stored, "s").logPhysics = true;
    Frames(1);
    // Cloned in the tick of the frame before one that steps physics.
    pa.hook = Once("tick", [this, &stored](Probe&) { scene.Clone(stored, {}, glm::quat(1, 0, 0, 0)); });
    Frames(1);
    // Drops the clone's created and activated, which came in the frame before, so the log below
    // holds one frame only.
    Take();
    Frames(1);
    // Guards the premise: one step fell in the first two frames and one in the third. If the third
    // frame ran no step, the log would say nothing about the order.
    ASSERT_EQ(scene.GetTime().physicsSteps, 2u);
    EXPECT_EQ(log, (Lines{"s:first", "a:physics", "s:physics", "a:tick", "s:tick"}));
}

TEST_F(SceneLifecycle, ReparentingIntoADestroyedSubtreeTakesTheObjectAlong)
{
    SceneObject& doomed = scene.CreateObject("Doomed");
    SceneObject& moved = scene.CreateObject("Moved");
    SceneObject& rescued = scene.CreateObject("Rescued", &doomed);
    AddProbe(moved, "m");
    AddProbe(rescued, "r");
    ObjectRef movedRef = moved.Ref();
    ObjectRef rescuedRef = rescued.Ref();
    scene.Destroy(doomed);
    // Being marked passes on to whatever is put under a marked parent, at once and not at the end
    // of the frame; Late, made under it below, is marked the same way.
    moved.SetParent(&doomed);
    EXPECT_TRUE(moved.IsDestroyPending());
    // Taken out of the doomed subtree after Destroy: it is still removed,
    // since its components were already told that they are leaving.
    rescued.SetParent(nullptr);
    SceneObject& created = scene.CreateObject("Late", &doomed);
    EXPECT_TRUE(created.IsDestroyPending());
    ObjectRef createdRef = created.Ref();
    Frames(1);
    EXPECT_FALSE(movedRef.IsLive());
    EXPECT_FALSE(rescuedRef.IsLive());
    EXPECT_FALSE(createdRef.IsLive());
    // Even Rescued, a root again by now, is gone: moving out does not take the mark away.
    EXPECT_EQ(scene.ObjectCount(), 0u);
    EXPECT_TRUE(scene.Roots().empty());
}

TEST_F(SceneLifecycle, DestroyingTwiceIsHarmless)
{
    SceneObject& o = scene.CreateObject("O");
    AddProbe(o, "s");
    AddProbe(scene.CreateObject("Child", &o), "c");
    ObjectRef ref = o.Ref();
    scene.Destroy(o);
    scene.Destroy(o);
    // Leaves a delayed destruction waiting for an object that this same test removes in the next
    // frame.
    scene.Destroy(ref, 0.5f);
    scene.Destroy(*o.Child(0));
    Frames(1);
    scene.Destroy(ref);
    // 40 frames of 1/60 s are about 0.67 s, more than the 0.5 s delay, so the delayed call falls
    // due with its object long gone.
    Frames(40);
    EXPECT_EQ(log, (Lines{"s:created", "s:activated", "c:created", "c:activated", "s:first", "c:first", "s:tick",
                          "c:tick", "s:deactivated", "c:deactivated"}));
    EXPECT_FALSE(ref.IsLive());
}

TEST_F(SceneLifecycle, ObjectsMadeInDeactivatedDuringRemovalStay)
{
    SceneObject& o = scene.CreateObject("O");
    Probe& p = AddProbe(o, "s");
    SceneObject& other = scene.CreateObject("Other");
    ObjectRef otherRef = other.Ref();
    ObjectRef madeRef;
    // Runs while the scene is removing o: it adds an object and marks another one in the middle of
    // that work. Other goes in the same frame, while Made, which nobody marked, is the one object
    // left.
    p.hook = [&](Probe&, std::string_view e) {
        if (e == "deactivated") {
            madeRef = scene.CreateObject("Made").Ref();
            scene.Destroy(otherRef);
        }
    };
    scene.Destroy(o);
    Frames(1);
    EXPECT_TRUE(madeRef.IsLive());
    EXPECT_FALSE(otherRef.IsLive());
    EXPECT_EQ(scene.ObjectCount(), 1u);
}

TEST_F(SceneLifecycle, ContactsReachTheActiveComponentsOfALiveObject)
{
    struct Case {
        const char* name;
        std::function<void(SceneObject&, Probe& second)> prepare;
        Lines expected;
    };
    const Case cases[] = {
        {"live", [](SceneObject&, Probe&) {}, {"a:trigger", "b:trigger", "a:collision", "b:collision"}},
        {"second disabled", [](SceneObject&, Probe& b) { b.SetEnabled(false); }, {"a:trigger", "a:collision"}},
        {"object inactive", [](SceneObject& o, Probe&) { o.SetActive(false); }, {}},
        {"pending destruction", [this](SceneObject& o, Probe&) { scene.Destroy(o); }, {}},
        // Destroyed by the first component's contact: still live for the rest.
        {"destroyed by the first",
         [this](SceneObject& o, Probe&) {
             // GetComponent yields the first probe, a. Its hook marks the object between the two
             // deliveries to a and b, so b still gets the trigger, but the collision contact, sent
             // after the mark, reaches neither.
             o.GetComponent<Probe>()->hook = Once("trigger", [this](Probe& p) { scene.Destroy(p.Object()); });
         },
         {"a:trigger", "b:trigger"}},
        {"switched off by the first",
         [](SceneObject& o, Probe&) {
             // Switching off acts at once, unlike destroying: both probes are deactivated inside
             // a's trigger, and b no longer gets its own.
             o.GetComponent<Probe>()->hook = Once("trigger", [](Probe& p) { p.Object().SetActive(false); });
         },
         {"a:trigger", "a:deactivated", "b:deactivated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject& o = scene.CreateObject(c.name);
        AddProbe(o, "a");
        Probe& b = AddProbe(o, "b");
        c.prepare(o, b);
        // Clears what the setup and prepare have logged, such as b:deactivated in the "second
        // disabled" row, so only the deliveries are compared.
        Take();
        Contact contact;
        scene.DeliverTriggerContact(o, contact);
        scene.DeliverCollisionContact(o, contact);
        EXPECT_EQ(Take(), c.expected);
    }
}

TEST_F(SceneLifecycle, SceneTeardownDeactivatesEverythingOnce)
{
    // A scene of its own, so that it can be torn down while the fixture's log is still there to
    // read. It shares the fixture's registry, where AddProbe looks up the Probe type.
    auto inner = std::make_unique<Scene>(types.registry);
    SceneObject& a = inner->CreateObject("A");
    Probe& pa = AddProbe(a, "a");
    AddProbe(inner->CreateObject("B", &a), "b");
    SceneObject& off = inner->CreateObject("Off");
    AddProbe(off, "off");
    off.SetActive(false);
    AddProbe(inner->CreateDetached("Stored"), "stored");
    // Whatever a leaving component makes on its way out goes too.
    pa.hook = Once("deactivated", [raw = inner.get()](Probe&) { raw->CreateObject("Straggler"); });
    inner->Frame(kFrame);
    Take();
    // Off was deactivated earlier and Stored never joined, so neither logs anything here; a and b
    // each get one deactivated, parent first.
    inner.reset();
    EXPECT_EQ(log, (Lines{"a:deactivated", "b:deactivated"}));
}

} // namespace
} // namespace engine::scenetest
