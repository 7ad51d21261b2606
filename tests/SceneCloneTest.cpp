// Cloning: field values, the remapping of references into the cloned subtree,
// nested children, templates in the scene and stored ones, placement.

#include "tests/SceneTestKit.h"

namespace engine::scenetest {
namespace {

class Stats : public Component {
public:
    // The starting values differ from those the copying test sets, so a field that was skipped
    // shows up as its construction value.
    bool flag = false;
    int count = 1;
    float speed = 2.5f;
    std::string title = "stats";
    glm::vec3 offset{0.0f};
    glm::vec4 colour{1.0f};
    std::vector<int> levels;
    std::vector<std::string> names;
    /// Not registered: a copy has its construction value.
    int scratch = 0;

    // Cloning goes by this list, not by the members of the class: a field left out here, like
    // scratch, is not carried over.
    static void Describe(TypeBuilder<Stats>& t)
    {
        t.Field("flag", &Stats::flag).Field("count", &Stats::count).Field("speed", &Stats::speed);
        t.Field("title", &Stats::title).Field("offset", &Stats::offset).Field("colour", &Stats::colour);
        t.Field("levels", &Stats::levels).Field("names", &Stats::names);
    }
};

/// A value type whose field traits know only get and set, as a service may
/// add for its own types: cloning goes through FieldValue for it.
struct Percent {
    // Meant to lie between 0 and 100, but only the Set of its traits enforces that; a direct
    // assignment does not.
    int value = 0;
};

} // namespace
} // namespace engine::scenetest

namespace engine::detail {
// Has to stand in engine::detail and before Meter::Describe, which needs these traits when it
// registers its fields. That is why the test's own namespace is closed here and opened again
// below.
template <>
struct FieldTraits<scenetest::Percent> {
    static FieldType Describe() { return {FieldKind::Int, false, typeid(void)}; }
    static FieldValue Get(const scenetest::Percent& v) { return FieldValue(v.value); }
    static bool Set(scenetest::Percent& dst, const FieldValue& v)
    {
        // As gives null when the value holds something other than an int. Set then reports false
        // and leaves the target as it was. An int out of range is accepted but clamped: 140
        // becomes 100, and -5 becomes 0.
        const int* i = v.As<int>();
        if (i == nullptr) {
            return false;
        }
        dst.value = std::clamp(*i, 0, 100);
        return true;
    }
};
} // namespace engine::detail

namespace engine::scenetest {
namespace {

// Puts both ways of copying side by side in one component: Percent, alone and in a list, goes
// through Get and Set, while the object references have a copy of their own.
class Meter : public Component {
public:
    Percent fill;
    std::vector<Percent> marks;
    std::vector<ObjectRef> targets;

    static void Describe(TypeBuilder<Meter>& t)
    {
        t.Field("fill", &Meter::fill).Field("marks", &Meter::marks).Field("targets", &Meter::targets);
    }
};

// Covers references to an object, a transform, a stored template and a component, alone and in
// lists, including a component of its own type, so that two of them can point at each other.
class Links : public Component {
public:
    ObjectRef object;
    TransformRef transform;
    TemplateRef storedTemplate;
    Ref<Stats> _stats;
    Ref<Links> _links;
    std::vector<ObjectRef> objects;
    std::vector<Ref<Stats>> statsList;

    static void Describe(TypeBuilder<Links>& t)
    {
        t.Field("object", &Links::object).Field("transform", &Links::transform);
        t.Field("storedTemplate", &Links::storedTemplate);
        t.Field("_stats", &Links::_stats).Field("_links", &Links::_links);
        t.Field("objects", &Links::objects).Field("statsList", &Links::statsList);
    }
};

class SceneClone : public SceneKit {
public:
    SceneClone()
    {
        // Registered before a test body runs, because Add dereferences what the registry finds for
        // the type.
        types.registry.Add<Stats>("Stats");
        types.registry.Add<Links>("Links");
        types.registry.Add<Meter>("Meter");
    }

    template <class T>
    T& Add(SceneObject& object)
    {
        // Hands over the registry's description together with the component, so that the clone
        // knows its fields. The cast relies on getting back the component just passed in, which is
        // a T.
        return static_cast<T&>(object.AddComponent(std::make_unique<T>(), *types.registry.Find<T>()));
    }

    // Without a parent and with the identity rotation, so the copy becomes a root of the scene at
    // the given position.
    SceneObject& CloneAt(const SceneObject& source, glm::vec3 position = glm::vec3(0.0f))
    {
        return scene.Clone(source, position, glm::quat(1, 0, 0, 0));
    }
};

TEST_F(SceneClone, CopiesEveryRegisteredFieldValue)
{
    SceneObject& tmpl = scene.CreateDetached("T");
    Stats& s = Add<Stats>(tmpl);
    s.flag = true;
    s.count = -7;
    s.speed = 0.125f;
    s.title = "a title well past the small-string buffer";
    s.offset = {1.0f, -2.0f, 3.5f};
    s.colour = {0.1f, 0.2f, 0.3f, 0.4f};
    s.levels = {3, 1, 2};
    s.names = {"x", "", "zz"};
    s.scratch = 99;
    // A second component of the same type, switched off, checks that the copies keep their order
    // and that the enabled flag is carried for each component by itself.
    Stats& off = Add<Stats>(tmpl);
    off.count = 5;
    off.SetEnabled(false);

    SceneObject& copy = CloneAt(tmpl);
    const std::vector<Stats*> stats = copy.GetComponents<Stats>();
    ASSERT_EQ(stats.size(), 2u);
    const Stats& c = *stats[0];
    EXPECT_NE(&c, &s);
    EXPECT_EQ(c.flag, true);
    EXPECT_EQ(c.count, -7);
    EXPECT_EQ(c.speed, 0.125f);
    EXPECT_EQ(c.title, s.title);
    EXPECT_EQ(c.offset, s.offset);
    EXPECT_EQ(c.colour, s.colour);
    EXPECT_EQ(c.levels, s.levels);
    EXPECT_EQ(c.names, s.names);
    EXPECT_EQ(c.scratch, 0);
    EXPECT_TRUE(c.Enabled());
    EXPECT_EQ(stats[1]->count, 5);
    EXPECT_FALSE(stats[1]->Enabled());
    EXPECT_FALSE(stats[1]->IsActiveAndEnabled());
    // The copy is independent of its template.
    s.levels.push_back(4);
    EXPECT_EQ(c.levels.size(), 3u);
}

TEST_F(SceneClone, CopiesFieldsWhoseTraitsHaveNoCopyThroughGetAndSet)
{
    const TypeInfo& meterType = *types.registry.Find<Meter>();
    // An empty copy function is what sends a field through Get and Set. Without these checks the
    // test could pass while taking the other path.
    EXPECT_FALSE(meterType.Field("fill")->copy);
    EXPECT_FALSE(meterType.Field("marks")->copy);
    EXPECT_TRUE(meterType.Field("targets")->copy);
    SceneObject& outside = scene.CreateObject("Outside");
    SceneObject& tmpl = scene.CreateDetached("T");
    SceneObject& part = scene.CreateDetached("Part", &tmpl);
    Meter& m = Add<Meter>(tmpl);
    m.fill.value = 42;
    m.marks = {{10}, {90}};
    // One target inside the template and one outside it: the first must become the copy's own
    // child, the second must stay the same object.
    m.targets = {part.Ref(), outside.Ref()};
    SceneObject& copy = CloneAt(tmpl);
    const Meter& c = *copy.GetComponent<Meter>();
    EXPECT_EQ(c.fill.value, 42);
    ASSERT_EQ(c.marks.size(), 2u);
    EXPECT_EQ(c.marks[1].value, 90);
    ASSERT_EQ(c.targets.size(), 2u);
    EXPECT_EQ(c.targets[0].Get(), copy.Child(0));
    EXPECT_EQ(c.targets[1].Get(), &outside);
}

TEST_F(SceneClone, RemapsReferencesIntoTheTemplateAndKeepsOthers)
{
    SceneObject& outside = scene.CreateObject("Outside");
    Stats& outsideStats = Add<Stats>(outside);
    SceneObject& tmpl = scene.CreateObject("T");
    tmpl.SetActive(false);
    Stats& rootStats = Add<Stats>(tmpl);
    Links& links = Add<Links>(tmpl);
    SceneObject& a = scene.CreateObject("A", &tmpl);
    Stats& aStats = Add<Stats>(a);
    SceneObject& b = scene.CreateObject("B", &a);
    Links& bLinks = Add<Links>(b);
    SceneObject& gone = scene.CreateObject("Gone");
    ObjectRef goneRef = gone.Ref();
    // The frame run below completes the destruction, so goneRef is a reference that once pointed
    // at something and is now dead, which is not the same as an empty one.
    scene.Destroy(gone);
    Frames(1);

    links.object = a.Ref();
    links.transform = b.Ref();
    links.storedTemplate = outside.Ref();
    links._stats = &aStats;
    links._links = &bLinks;
    // One element for each case: the root of the template, an object outside, a nested child, a
    // dead reference and an empty one. The copy must keep all five in their places.
    links.objects = {tmpl.Ref(), outside.Ref(), b.Ref(), goneRef, ObjectRef()};
    links.statsList = {&rootStats, &outsideStats};
    bLinks.object = tmpl.Ref();
    bLinks._stats = &outsideStats;
    // The two Links point at each other, one down the tree and one up. Remapping must therefore
    // work in both directions, whichever of the two is copied first.
    bLinks._links = &links;

    SceneObject& copy = CloneAt(tmpl);
    SceneObject* copyA = copy.Child(0);
    ASSERT_NE(copyA, nullptr);
    SceneObject* copyB = copyA->Child(0);
    ASSERT_NE(copyB, nullptr);
    const Links& cl = *copy.GetComponent<Links>();
    const Links& cb = *copyB->GetComponent<Links>();

    EXPECT_EQ(cl.object.Get(), copyA);
    // The field was set from an object reference, yet it yields the transform, here that of the
    // copied B.
    EXPECT_EQ(cl.transform.Get(), &copyB->GetTransform());
    EXPECT_EQ(cl.storedTemplate.Get(), &outside);
    EXPECT_EQ(cl._stats.Get(), copyA->GetComponent<Stats>());
    EXPECT_EQ(cl._links.Get(), &cb);
    ASSERT_EQ(cl.objects.size(), 5u);
    EXPECT_EQ(cl.objects[0].Get(), &copy);
    EXPECT_EQ(cl.objects[1].Get(), &outside);
    EXPECT_EQ(cl.objects[2].Get(), copyB);
    // A dead reference stays dead and an empty one stays empty; neither is dropped from the list.
    EXPECT_FALSE(cl.objects[3].IsLive());
    EXPECT_TRUE(cl.objects[4].IsEmpty());
    ASSERT_EQ(cl.statsList.size(), 2u);
    EXPECT_EQ(cl.statsList[0].Get(), copy.GetComponent<Stats>());
    EXPECT_EQ(cl.statsList[1].Get(), &outsideStats);
    EXPECT_EQ(cb.object.Get(), &copy);
    EXPECT_EQ(cb._stats.Get(), &outsideStats);
    EXPECT_EQ(cb._links.Get(), &cl);
    // The template's own references are untouched.
    EXPECT_EQ(links.object.Get(), &a);
    EXPECT_EQ(bLinks._links.Get(), &links);

    // A copy of the copy points into the second copy.
    SceneObject& again = CloneAt(copy);
    EXPECT_EQ(again.GetComponent<Links>()->object.Get(), again.Child(0));
    EXPECT_EQ(again.GetComponent<Links>()->storedTemplate.Get(), &outside);
}

TEST_F(SceneClone, CopiesNestedChildrenWithTheirState)
{
    SceneObject& tmpl = scene.CreateDetached("T");
    tmpl.SetTag("Enemy");
    tmpl.GetTransform().SetLocalScale(glm::vec3(2.0f));
    SceneObject& legs = scene.CreateDetached("Legs", &tmpl);
    legs.GetTransform().SetLocalPosition({0.0f, -1.0f, 0.0f});
    SceneObject& foot = scene.CreateDetached("Foot", &legs);
    foot.GetTransform().SetLocalRotation(Yawed(30.0f));
    foot.SetTag("Ground");
    SceneObject& gun = scene.CreateDetached("Gun", &tmpl);
    // Only the gun is switched off, so the test can tell a flag copied for one child from a state
    // that spreads to its siblings.
    gun.SetActive(false);
    Add<Stats>(gun).count = 3;

    SceneObject& copy = CloneAt(tmpl, {5.0f, 0.0f, 0.0f});
    EXPECT_EQ(copy.Name(), "T");
    EXPECT_EQ(copy.Tag(), "Enemy");
    EXPECT_EQ(copy.GetTransform().LocalScale(), glm::vec3(2.0f));
    ASSERT_EQ(copy.ChildCount(), 2u);
    SceneObject& cLegs = *copy.Child(0);
    SceneObject& cGun = *copy.Child(1);
    EXPECT_EQ(cLegs.Name(), "Legs");
    EXPECT_EQ(cGun.Name(), "Gun");
    EXPECT_EQ(cLegs.Parent(), &copy);
    EXPECT_EQ(cLegs.GetTransform().LocalPosition(), glm::vec3(0.0f, -1.0f, 0.0f));
    // The root's scale applies to the child's offset: -1 times 2, added to the root at (5, 0, 0),
    // gives (5, -2, 0).
    EXPECT_TRUE(Near(cLegs.GetTransform().Position(), {5.0f, -2.0f, 0.0f}));
    ASSERT_EQ(cLegs.ChildCount(), 1u);
    SceneObject& cFoot = *cLegs.Child(0);
    EXPECT_EQ(cFoot.Name(), "Foot");
    EXPECT_EQ(cFoot.Tag(), "Ground");
    EXPECT_TRUE(SameRotation(cFoot.GetTransform().LocalRotation(), Yawed(30.0f)));
    EXPECT_TRUE(cFoot.ActiveInScene());
    EXPECT_FALSE(cGun.ActiveSelf());
    EXPECT_FALSE(cGun.ActiveInScene());
    EXPECT_EQ(cGun.GetComponent<Stats>()->count, 3);
    // The template has the same name but is not attached to the scene, so the path leads to the
    // copy.
    EXPECT_EQ(scene.FindPath("/T/Legs/Foot"), &cFoot);
    // The stored template is untouched and outside the scene.
    EXPECT_EQ(tmpl.ChildCount(), 2u);
    EXPECT_FALSE(tmpl.IsAttached());
    EXPECT_FALSE(foot.ActiveInScene());
}

struct SourceCase {
    const char* name;
    bool stored;
    bool active;

    // Found by GoogleTest through argument lookup, so a failing case is printed by its name and
    // not as raw bytes.
    friend void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }
};

class SceneCloneSource : public SceneClone, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SceneCloneSource, CopyKeepsTheTemplatesActiveFlag)
{
    const SourceCase& c = GetParam();
    SceneObject& tmpl = c.stored ? scene.CreateDetached("T") : scene.CreateObject("T");
    tmpl.SetActive(c.active);
    AddProbe(tmpl, "t");
    Frames(2);
    // Taking the lines also clears the log, so the checks below see only what the cloning causes.
    // The lines themselves are used at the end, to confirm whether the template was ticking.
    std::vector<std::string> before = Take();

    SceneObject& copy = CloneAt(tmpl);
    // The cloned probe keeps its label "t", so the copy and the template log alike. This second
    // probe marks lines that can only come from the copy.
    AddProbe(copy, "extra");
    EXPECT_EQ(copy.ActiveSelf(), c.active);
    EXPECT_EQ(copy.ActiveInScene(), c.active);
    EXPECT_TRUE(copy.IsAttached());
    EXPECT_EQ(copy.Parent(), nullptr);
    EXPECT_NE(std::find(scene.Roots().begin(), scene.Roots().end(), copy.Id()), scene.Roots().end());
    Lines expected = c.active ? Lines{"t:created", "t:activated", "extra:created", "extra:activated"} : Lines{};
    EXPECT_EQ(Take(), expected);
    // The template keeps its own state and gets no events from the copy.
    EXPECT_EQ(tmpl.ActiveSelf(), c.active);
    EXPECT_EQ(tmpl.IsAttached(), !c.stored);
    Frames(1);
    // The template ticks only if it is both in the scene and active. It had its first tick in the
    // two frames above, so it adds a plain tick and no "t:first".
    const bool templateTicks = !c.stored && c.active;
    Lines ticks;
    // First ticks come before the ordinary ones. For the active template in the scene the frame
    // gives t:first, extra:first, t:tick, t:tick, extra:tick; for the active stored one there is
    // one t:tick fewer.
    if (c.active) {
        ticks = {"t:first", "extra:first"};
    }
    // Ticks in creation order: the template's probe came first.
    if (templateTicks) {
        ticks.push_back("t:tick");
    }
    if (c.active) {
        ticks.insert(ticks.end(), {"t:tick", "extra:tick"});
    }
    EXPECT_EQ(log, ticks);
    EXPECT_TRUE(before.empty() == !templateTicks);
}

INSTANTIATE_TEST_SUITE_P(Sources, SceneCloneSource,
                         ::testing::Values(SourceCase{"SceneActive", false, true},
                                           SourceCase{"SceneInactive", false, false},
                                           SourceCase{"StoredActive", true, true},
                                           SourceCase{"StoredInactive", true, false}),
                         CaseName<SourceCase>);

TEST_F(SceneClone, UnderARotatedScaledParentLandsAtTheWorldPlacement)
{
    SceneObject& parent = scene.CreateObject("Parent");
    parent.GetTransform().SetLocalPosition({10.0f, 0.0f, 0.0f});
    parent.GetTransform().SetLocalRotation(Yawed(90.0f));
    parent.GetTransform().SetLocalScale(glm::vec3(2.0f));
    SceneObject& tmpl = scene.CreateDetached("T");
    // Far from the requested placement, so a copy that kept the template's own position could not
    // pass.
    tmpl.GetTransform().SetLocalPosition({100.0f, 100.0f, 100.0f});
    tmpl.GetTransform().SetLocalScale(glm::vec3(0.5f));
    Probe& probe = AddProbe(tmpl, "t");
    SceneObject& tip = scene.CreateDetached("Tip", &tmpl);
    tip.GetTransform().SetLocalPosition({0.0f, 0.0f, 2.0f});
    (void)probe;

    SceneObject& copy = scene.Clone(tmpl, {1.0f, 2.0f, 3.0f}, Yawed(45.0f), &parent);
    EXPECT_EQ(copy.Parent(), &parent);
    EXPECT_EQ(parent.Child(0), &copy);
    EXPECT_TRUE(Near(copy.GetTransform().Position(), {1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(SameRotation(copy.GetTransform().Rotation(), Yawed(45.0f)));
    // The requested rotation is in world space, so the local one makes up for the parent: 45 minus
    // 90 gives -45 degrees.
    EXPECT_TRUE(SameRotation(copy.GetTransform().LocalRotation(), Yawed(-45.0f)));
    // The scale is not adjusted to the parent: the copy keeps its local 0.5, which under the
    // parent's 2 makes a world scale of 1.
    EXPECT_EQ(copy.GetTransform().LocalScale(), glm::vec3(0.5f));
    // The tip sits 2 × 0.5 × 2 = 2 units ahead of the copy along its yaw of 45°.
    const float d = std::sqrt(2.0f);
    EXPECT_TRUE(Near(copy.Child(0)->GetTransform().Position(), {1.0f + d, 2.0f, 3.0f + d}));
    // Its events already saw the final placement.
    EXPECT_TRUE(Near(copy.GetComponent<Probe>()->activatedAt, {1.0f, 2.0f, 3.0f}));
}

TEST_F(SceneClone, WithoutAPlacementKeepsTheLocalValues)
{
    SceneObject& parent = scene.CreateObject("Parent");
    parent.GetTransform().SetLocalPosition({0.0f, 5.0f, 0.0f});
    SceneObject& tmpl = scene.CreateDetached("T");
    tmpl.GetTransform().SetLocalPosition({1.0f, 0.0f, 0.0f});
    tmpl.GetTransform().SetLocalRotation(Yawed(10.0f));
    // This overload takes no position or rotation: the template's local values now count relative
    // to the new parent, so (1, 0, 0) under a parent at height 5 lands at (1, 5, 0).
    SceneObject& copy = scene.Clone(tmpl, &parent);
    EXPECT_EQ(copy.Parent(), &parent);
    EXPECT_EQ(copy.GetTransform().LocalPosition(), glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Near(copy.GetTransform().Position(), {1.0f, 5.0f, 0.0f}));
    EXPECT_TRUE(SameRotation(copy.GetTransform().LocalRotation(), Yawed(10.0f)));
}

TEST_F(SceneClone, OfAChildBecomesARootAtTheGivenPlacement)
{
    SceneObject& holder = scene.CreateObject("Holder");
    holder.GetTransform().SetLocalPosition({0.0f, 0.0f, 50.0f});
    SceneObject& part = scene.CreateObject("Part", &holder);
    part.GetTransform().SetLocalPosition({3.0f, 0.0f, 0.0f});
    // The source is a child at (3, 0, 50) in the world. Neither that place nor its holder carries
    // over, and the holder still has one child afterwards.
    SceneObject& copy = CloneAt(part, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(copy.Parent(), nullptr);
    EXPECT_TRUE(Near(copy.GetTransform().Position(), {0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(holder.ChildCount(), 1u);
}

struct ParentCase {
    const char* name;
    bool detachedParent;
    bool parentActive;

    friend void PrintTo(const ParentCase& c, std::ostream* os) { *os << c.name; }
};

class SceneCloneParent : public SceneClone, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(SceneCloneParent, EventsWaitUntilTheParentIsActiveInTheScene)
{
    const ParentCase& c = GetParam();
    SceneObject& parent = c.detachedParent ? scene.CreateDetached("Parent") : scene.CreateObject("Parent");
    parent.SetActive(c.parentActive);
    SceneObject& tmpl = scene.CreateDetached("T");
    AddProbe(tmpl, "t");
    SceneObject& copy = scene.Clone(tmpl, {1.0f, 0.0f, 0.0f}, glm::quat(1, 0, 0, 0), &parent);
    EXPECT_EQ(copy.Parent(), &parent);
    EXPECT_EQ(copy.IsAttached(), !c.detachedParent);
    EXPECT_TRUE(copy.ActiveSelf());
    // The copy is active in itself in all four cases, but its events fire at once only when the
    // parent is both in the scene and active.
    const bool live = !c.detachedParent && c.parentActive;
    EXPECT_EQ(copy.ActiveInScene(), live);
    EXPECT_EQ(Take(), live ? (Lines{"t:created", "t:activated"}) : Lines{});
    // Makes up whatever the case lacked. A detached active parent brings the copy to life when it
    // is attached, an inactive one when it is switched on. For the parent that was live from the
    // start, both steps change nothing.
    if (c.detachedParent) {
        scene.Attach(parent);
    }
    parent.SetActive(true);
    EXPECT_TRUE(copy.ActiveInScene());
    // The events come exactly once in every case: late if they were held back, and not again if
    // they had already fired.
    EXPECT_EQ(Take(), live ? Lines{} : (Lines{"t:created", "t:activated"}));
    EXPECT_TRUE(Near(copy.GetTransform().Position(), {1.0f, 0.0f, 0.0f}));
}

INSTANTIATE_TEST_SUITE_P(Parents, SceneCloneParent,
                         ::testing::Values(ParentCase{"Active", false, true}, ParentCase{"Inactive", false, false},
                                           ParentCase{"Detached", true, true},
                                           ParentCase{"DetachedInactive", true, false}),
                         CaseName<ParentCase>);

TEST_F(SceneClone, UnderAParentAboutToBeDestroyedGoesWithIt)
{
    SceneObject& parent = scene.CreateObject("Parent");
    SceneObject& tmpl = scene.CreateDetached("T");
    // Only marks the parent; it stays usable until the frame is run, which is why cloning under it
    // is still possible. The copy takes over the mark.
    scene.Destroy(parent);
    SceneObject& copy = scene.Clone(tmpl, &parent);
    EXPECT_TRUE(copy.IsDestroyPending());
    // Taken before the frame, since the copy is gone after it and only the reference can still be
    // asked.
    ObjectRef ref = copy.Ref();
    Frames(1);
    EXPECT_FALSE(ref.IsLive());
}

} // namespace
} // namespace engine::scenetest
