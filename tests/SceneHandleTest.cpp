// Handles: liveness of objects and components, slot reuse, the contract check
// on a dead handle, and the assert handler.

#include "tests/SceneTestKit.h"

#include <cstring>

namespace engine::scenetest {
namespace {

/// Replaces the assert handler for the life of a test and counts its calls.
class AssertRecorder {
public:
    // Clears what an earlier recorder counted; since the results are static, two recorders alive
    // at once would share them.
    AssertRecorder() : previous_(SetAssertHandler(&Record))
    {
        count = 0;
        lastMessage.clear();
    }
    ~AssertRecorder() { SetAssertHandler(previous_); }

    static inline int count = 0;
    static inline std::string lastMessage;

private:
    // Returns to the caller instead of stopping the program, so a test can go on to check what the
    // failed call gave back.
    static void Record(const char*, const char* message, const char*, int)
    {
        ++count;
        lastMessage = message;
    }
    AssertHandler previous_;
};

class SceneHandles : public SceneKit {};

TEST_F(SceneHandles, ReadAsAbsentOnceTheObjectIsRemoved)
{
    SceneObject& o = scene.CreateObject("O");
    Probe& p = AddProbe(o, "p");
    SceneObject& child = scene.CreateObject("Child", &o);
    ObjectRef ref = o.Ref();
    ObjectRef childRef = child.Ref();
    TransformRef transform = o.Ref();
    Ref<Probe> probe = &p;
    ComponentRef untyped = &p;

    scene.Destroy(o);
    // Live until the end of the frame.
    EXPECT_EQ(ref.Get(), &o);
    EXPECT_EQ(transform.Get(), &o.GetTransform());
    EXPECT_EQ(probe.Get(), &p);
    EXPECT_TRUE(childRef.IsLive());
    Frames(1);

    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(transform.Get(), nullptr);
    EXPECT_EQ(transform.GetObject(), nullptr);
    EXPECT_FALSE(probe);
    EXPECT_EQ(probe.Get(), nullptr);
    EXPECT_FALSE(untyped.IsLive());
    EXPECT_FALSE(childRef.IsLive());
    // A dead handle is not an empty one: it keeps the id of its target, so the two cases can be
    // told apart.
    EXPECT_FALSE(ref.IsEmpty());
    EXPECT_EQ(scene.Get(ref.Id()), nullptr);
}

TEST_F(SceneHandles, ReusedSlotsDoNotResurrectOldHandles)
{
    std::vector<ObjectRef> oldObjects;
    std::vector<Ref<Probe>> oldProbes;
    for (int i = 0; i < 4; ++i) {
        SceneObject& o = scene.CreateObject("Old");
        oldObjects.push_back(o.Ref());
        oldProbes.push_back(&AddProbe(o, "old"));
        scene.Destroy(o);
    }
    // Needed before the new objects are made: until the frame ends the old ones are live and keep
    // their slots.
    Frames(1);
    std::vector<ObjectRef> fresh;
    std::vector<Ref<Probe>> freshProbes;
    for (int i = 0; i < 4; ++i) {
        SceneObject& o = scene.CreateObject("New");
        fresh.push_back(o.Ref());
        freshProbes.push_back(&AddProbe(o, "new"));
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(oldObjects[i].IsLive());
        EXPECT_FALSE(oldProbes[i].IsLive());
        EXPECT_TRUE(fresh[i].IsLive());
        EXPECT_TRUE(freshProbes[i].IsLive());
    }
    // The slots were taken again, under a new generation.
    bool anyReused = false;
    // Compares every old handle with every new one, as the order in which slots are handed out
    // again is not assumed.
    for (const ObjectRef& o : oldObjects) {
        for (const ObjectRef& n : fresh) {
            if (o.Id().index == n.Id().index) {
                anyReused = true;
                EXPECT_NE(o.Id().generation, n.Id().generation);
                EXPECT_FALSE(o == n);
            }
        }
    }
    // Without this the loop above would pass with nothing checked if no slot came back.
    EXPECT_TRUE(anyReused);
}

TEST_F(SceneHandles, EmptyHandlesReadAsAbsentWithoutComplaint)
{
    AssertRecorder recorder;
    ObjectRef object;
    TransformRef transform = nullptr;
    Ref<Probe> probe;
    ComponentRef untyped(static_cast<Component*>(nullptr));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_EQ(object.Get(), nullptr);
    EXPECT_EQ(transform.Get(), nullptr);
    EXPECT_EQ(probe.Get(), nullptr);
    EXPECT_FALSE(untyped);
    EXPECT_TRUE(object == ObjectRef());
    EXPECT_EQ(AssertRecorder::count, 0);
}

TEST_F(SceneHandles, ToAComponentNotOnAnObjectYetIsEmpty)
{
    // Never added to an object, so a handle to it is empty even though the pointer is not null.
    Probe loose;
    Ref<Probe> ref = &loose;
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(SceneHandles, DereferencingADeadHandleCallsTheAssertHandler)
{
    AssertRecorder recorder;
    SceneObject& o = scene.CreateObject("O");
    Probe& p = AddProbe(o, "p");
    ObjectRef ref = o.Ref();
    TransformRef transform = o.Ref();
    Ref<Probe> probe = &p;
    scene.Destroy(o);
    Frames(1);

    // Calls operator-> by hand to get the bare pointer, since writing ref->member would go on to
    // use the null it returns. The void pointer lets all handle kinds share one table.
    struct Use {
        const char* name;
        std::function<const void*()> deref;
    };
    const Use uses[] = {
        {"object", [&] { return static_cast<const void*>(ref.operator->()); }},
        {"transform", [&] { return static_cast<const void*>(transform.operator->()); }},
        {"component", [&] { return static_cast<const void*>(probe.operator->()); }},
        {"empty object", [] { return static_cast<const void*>(ObjectRef().operator->()); }},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.name);
        // The count runs on through the table, from 0 to 4, so each use is measured against the
        // value before it.
        const int before = AssertRecorder::count;
        EXPECT_EQ(use.deref(), nullptr);
        EXPECT_EQ(AssertRecorder::count, before + 1);
        EXPECT_NE(AssertRecorder::lastMessage.find("gone"), std::string::npos) << AssertRecorder::lastMessage;
    }
}

TEST_F(SceneHandles, DereferencingADeadHandleStopsWithTheDefaultHandler)
{
    // In this style the child process runs the test again from its start instead of going on from
    // a fork in mid-test. No AssertRecorder may be alive here, as it would keep the process from
    // stopping.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SceneObject& o = scene.CreateObject("O");
    ObjectRef ref = o.Ref();
    scene.Destroy(o);
    Frames(1);
    EXPECT_DEATH((void)ref->Name(), "object handle whose object is gone");
}

TEST_F(SceneHandles, MakingAnObjectItsOwnDescendantIsRefused)
{
    AssertRecorder recorder;
    SceneObject& a = scene.CreateObject("A");
    SceneObject& b = scene.CreateObject("B", &a);
    // Would make a loop of A and B. The call is refused whole: the handler runs and both parent
    // links stay as they were.
    a.SetParent(&b);
    EXPECT_EQ(AssertRecorder::count, 1);
    EXPECT_EQ(a.Parent(), nullptr);
    EXPECT_EQ(b.Parent(), &a);
    a.SetParent(&a);
    EXPECT_EQ(AssertRecorder::count, 2);
    EXPECT_EQ(a.Parent(), nullptr);
}

TEST_F(SceneHandles, AFrameInsideAFrameIsRefused)
{
    AssertRecorder recorder;
    Probe& p = AddProbe(scene.CreateObject("O"), "p");
    // Asks for a frame from inside a tick. The inner call must return without running one, so the
    // frame count and the probe's ticks both end at 1 instead of 2.
    p.hook = Once("tick", [this](Probe&) { scene.Frame(kFrame); });
    Frames(1);
    EXPECT_EQ(AssertRecorder::count, 1);
    EXPECT_EQ(scene.GetTime().frameCount, 1u);
    EXPECT_EQ(p.ticks, 1);
}

TEST_F(SceneHandles, HandlesCompareByTarget)
{
    SceneObject& a = scene.CreateObject("A");
    SceneObject& b = scene.CreateObject("B");
    EXPECT_TRUE(ObjectRef(a) == a.Ref());
    EXPECT_FALSE(ObjectRef(a) == b.Ref());
    Probe& p = AddProbe(a, "p");
    // Typed and untyped handles compare equal when they name the same component.
    EXPECT_TRUE(ComponentRef(&p) == Ref<Probe>(&p));
    EXPECT_EQ(Ref<Probe>(&p)->label, "p");
}

} // namespace
} // namespace engine::scenetest
