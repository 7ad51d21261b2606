// Components that leave the frame's walks while they have nothing to do: a
// sleeping component gets no Tick and no PhysicsStep, wakes on the events its
// contract names, and ticks in its old place once woken. Also what keeps a
// contact from reading components that have no contact event of their own.

#include "tests/SceneTestKit.h"

#include <algorithm>

namespace engine::scenetest {
namespace {

/// Logs its ticks and physics steps into the probes' log; sleeps when told to.
class Dozer : public Component {
public:
    std::string label = "d";
    int naps = 0;
    bool logPhysics = false;
    /// Runs at the end of each tick.
    std::function<void(Dozer&)> onTick;

    void Doze() { Sleep(); }
    /// An operation with nothing of its own to do, for the calls by name.
    void Nudge() {}

    static void Describe(TypeBuilder<Dozer>& t)
    {
        t.Field("label", &Dozer::label).Field("naps", &Dozer::naps).Operation("Nudge", &Dozer::Nudge);
    }

protected:
    void Tick(float) override
    {
        Note("tick");
        if (onTick) {
            // The callback may clear itself; keep it alive while it runs.
            auto run = onTick;
            run(*this);
        }
    }
    void PhysicsStep() override
    {
        if (logPhysics) {
            Note("physics");
        }
    }

private:
    void Note(const char* event) const
    {
        if (Probe::log != nullptr) {
            Probe::log->push_back(label + ":" + event);
        }
    }
};

/// Hears only one kind of contact.
class TriggerEar : public Component {
public:
    std::string label = "t";

protected:
    void TriggerContact(const Contact&) override { Probe::log->push_back(label + ":trigger"); }
};
class CollisionEar : public Component {
public:
    std::string label = "c";

protected:
    void CollisionContact(const Contact&) override { Probe::log->push_back(label + ":collision"); }
};
/// Hears nothing.
class Mute : public Component {};

/// A frame's lines in the log: its "--" mark, then `lines`.
Lines OneFrame(const Lines& lines)
{
    Lines out{"--"};
    out.insert(out.end(), lines.begin(), lines.end());
    return out;
}

class SceneSleep : public SceneKit {
public:
    SceneSleep() { types.registry.Add<Dozer>("Dozer"); }

    Dozer& AddDozer(SceneObject& object, std::string label)
    {
        auto& d = object.AddComponent<Dozer>();
        d.label = std::move(label);
        return d;
    }

    /// A dozer on an object of its own that has run first and fallen asleep.
    Dozer& SleepingDozer(std::string label = "d")
    {
        Dozer& d = AddDozer(scene.CreateObject("Dozer"), std::move(label));
        Frame();
        d.Doze();
        Take();
        return d;
    }
};

TEST_F(SceneSleep, ASleepingComponentGetsNeitherTicksNorPhysicsStepsAndKeepsItsEvents)
{
    SceneObject& object = scene.CreateObject("A");
    AddProbe(object, "a").logPhysics = true;
    Dozer& d = AddDozer(object, "d");
    d.logPhysics = true;
    AddProbe(object, "b");
    Frame();
    d.Doze();
    EXPECT_TRUE(d.Asleep());
    Take();

    Frame(Time::kFixedStep);
    object.SetActive(false);
    EXPECT_EQ(Take(), (Lines{"--", "a:physics", "a:tick", "b:tick", "a:deactivated", "b:deactivated"}))
        << "no physics step, no tick; deactivation comes as before";
}

struct WakeCase {
    const char* name;
    /// Done to a sleeping dozer between frames.
    std::function<void(SceneSleep&, Dozer&)> act;
    /// Its ticks in the two frames that follow.
    int ticks;
};

class SleepWakes : public SceneSleep, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(SleepWakes, OnTheEventsOfItsContract)
{
    Dozer& d = SleepingDozer();
    GetParam().act(*this, d);
    Frames(2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "d:tick"), GetParam().ticks);
}

const TypeInfo& DozerType(SceneSleep& k) { return *k.types.registry.Find<Dozer>(); }

const WakeCase kWakeCases[] = {
    {"NothingKeepsItAsleep", [](SceneSleep&, Dozer&) {}, 0},
    {"Wake", [](SceneSleep&, Dozer& d) { d.Wake(); }, 2},
    {"EnabledAgain",
     [](SceneSleep&, Dozer& d) {
         d.SetEnabled(false);
         d.SetEnabled(true);
     },
     2},
    {"ObjectShownAgain",
     [](SceneSleep&, Dozer& d) {
         d.Object().SetActive(false);
         d.Object().SetActive(true);
     },
     2},
    {"FieldWrittenThroughTheRegistry",
     [](SceneSleep& k, Dozer& d) { EXPECT_TRUE(DozerType(k).Field("naps")->set(d, FieldValue(3))); }, 2},
    {"OperationCalledByName", [](SceneSleep& k, Dozer& d) { DozerType(k).Operation("Nudge")->call(d, {}); }, 2},
    // The call runs in step 5 of the first frame: the tick comes in the second.
    {"DelayedCallByName", [](SceneSleep&, Dozer& d) { d.After(0.0f, "Nudge"); }, 1},
    {"DelayedCallOfAMemberLeavesItAsleep", [](SceneSleep&, Dozer& d) { d.After(0.0f, &Dozer::Nudge); }, 0},
    {"AFieldReadLeavesItAsleep", [](SceneSleep& k, Dozer& d) { DozerType(k).Field("naps")->get(d); }, 0},
};

INSTANTIATE_TEST_SUITE_P(Events, SleepWakes, ::testing::ValuesIn(kWakeCases), CaseName<WakeCase>);

struct WalkCase {
    const char* name;
    /// Which neighbour wakes the sleeping "b" during the walk: "a" ticks before it, "c" after it.
    const char* waker;
    Lines expected;
};

class SleepInTheWalk : public SceneSleep, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(SleepInTheWalk, KeepsItsPlaceAndTicksInTheWalkThatReachesItAwake)
{
    Dozer& a = AddDozer(scene.CreateObject("A"), "a");
    Dozer& b = AddDozer(scene.CreateObject("B"), "b");
    Dozer& c = AddDozer(scene.CreateObject("C"), "c");
    Frame();
    b.Doze();
    Take();
    Dozer& waker = std::string_view(GetParam().waker) == "a" ? a : c;
    waker.onTick = [&b](Dozer& self) {
        b.Wake();
        self.onTick = nullptr;
    };
    Frames(2);
    EXPECT_EQ(log, GetParam().expected);
}

const WalkCase kWalkCases[] = {
    {"WokenBeforeItsTurn", "a", {"a:tick", "b:tick", "c:tick", "a:tick", "b:tick", "c:tick"}},
    {"WokenAfterItsTurn", "c", {"a:tick", "c:tick", "a:tick", "b:tick", "c:tick"}},
};

INSTANTIATE_TEST_SUITE_P(Order, SleepInTheWalk, ::testing::ValuesIn(kWalkCases), CaseName<WalkCase>);

TEST_F(SceneSleep, TheWalksKeepCreationOrderWhileManyAreRemovedAndOthersSleep)
{
    // Enough removals for the walks to close their gaps, with sleepers among
    // those that stay and among those that go.
    std::vector<Dozer*> all;
    for (int i = 0; i < 300; ++i) {
        all.push_back(&AddDozer(scene.CreateObject("D"), std::to_string(i)));
    }
    Frame();
    Lines expected;
    for (int i = 0; i < 300; ++i) {
        if (i % 7 == 0) {
            all[i]->Doze();
        }
        if (i % 3 != 0) {
            scene.Destroy(all[i]->Object());
        } else if (i % 7 != 0) {
            expected.push_back(std::to_string(i) + ":tick");
        }
    }
    Frame();
    AddDozer(scene.CreateObject("Late"), "late");
    Take();

    Frame();
    expected.emplace_back("late:tick");
    EXPECT_EQ(Take(), OneFrame(expected));

    all[21]->Wake();
    all[294]->Wake();
    Frame();
    expected.insert(std::find(expected.begin(), expected.end(), "24:tick"), "21:tick");
    expected.insert(std::find(expected.begin(), expected.end(), "297:tick"), "294:tick");
    EXPECT_EQ(Take(), OneFrame(expected)) << "woken after the gaps were closed";
}

TEST(ComponentHooks, TellTheTypesThatHaveContactEvents)
{
    using Hooks = ComponentHooks;
    EXPECT_TRUE(Hooks::HearsTriggers<TriggerEar>());
    EXPECT_FALSE(Hooks::HearsCollisions<TriggerEar>());
    EXPECT_FALSE(Hooks::HearsTriggers<CollisionEar>());
    EXPECT_TRUE(Hooks::HearsCollisions<CollisionEar>());
    EXPECT_FALSE(Hooks::HearsTriggers<Mute>());
    EXPECT_FALSE(Hooks::HearsCollisions<Mute>());
    EXPECT_TRUE(Hooks::HearsTriggers<Probe>());
    EXPECT_TRUE(Hooks::HearsCollisions<Probe>());
}

struct ContactCase {
    const char* name;
    bool collision;
    Lines expected;
};

class ContactListeners : public SceneKit, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(ContactListeners, AreReachedInOrderWhereverTheySitOnTheObject)
{
    // Twenty components, listeners among them before and after the sixteenth.
    SceneObject& object = scene.CreateObject("Crowded");
    for (int i = 0; i < 20; ++i) {
        const std::string label = std::to_string(i);
        if (i == 1 || i == 14 || i == 15 || i == 19) {
            AddProbe(object, label);
        } else if (i == 3 || i == 16) {
            object.AddComponent<TriggerEar>().label = label;
        } else if (i == 5 || i == 17) {
            object.AddComponent<CollisionEar>().label = label;
        } else {
            object.AddComponent<Mute>();
        }
    }
    Take();
    Contact contact;
    if (GetParam().collision) {
        scene.DeliverCollisionContact(object, contact);
    } else {
        scene.DeliverTriggerContact(object, contact);
    }
    EXPECT_EQ(Take(), GetParam().expected);
}

const ContactCase kContactCases[] = {
    {"Triggers", false, {"1:trigger", "3:trigger", "14:trigger", "15:trigger", "16:trigger", "19:trigger"}},
    {"Collisions", true, {"1:collision", "5:collision", "14:collision", "15:collision", "17:collision", "19:collision"}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ContactListeners, ::testing::ValuesIn(kContactCases), CaseName<ContactCase>);

class ContactDelivery : public SceneKit {};

TEST_F(ContactDelivery, SkipsAnObjectWhoseComponentsHearNoneAndReachesOneThatGainedAListener)
{
    SceneObject& object = scene.CreateObject("Quiet");
    object.AddComponent<Mute>();
    Contact contact;
    scene.DeliverCollisionContact(object, contact);
    EXPECT_TRUE(log.empty());

    AddProbe(object, "late");
    Take();
    scene.DeliverCollisionContact(object, contact);
    EXPECT_EQ(Take(), (Lines{"late:collision"}));
}

} // namespace
} // namespace engine::scenetest
