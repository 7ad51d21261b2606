#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

std::vector<std::string>* gLog = nullptr;

class Probe : public Component {
public:
    std::string label = "p";
    int value = 0;
    ObjectRef target;
    Ref<Probe> peer;

    static void Describe(TypeBuilder<Probe>& t)
    {
        t.Field("label", &Probe::label).Field("value", &Probe::value).Field("target", &Probe::target).Field("peer", &Probe::peer);
        t.Operation("Bump", &Probe::Bump);
    }
    void Bump() { ++value; }

protected:
    void Note(const char* e) const
    {
        if (gLog != nullptr) {
            gLog->push_back(label + ":" + e);
        }
    }
    void Created() override { Note("created"); }
    void Activated() override { Note("activated"); }
    void Deactivated() override { Note("deactivated"); }
    void FirstRun() override { Note("first"); }
    void Tick(float) override { Note("tick"); }
};

struct SceneFixture : ::testing::Test {
    Registry registry;
    std::vector<std::string> log;
    SceneFixture()
    {
        registry.Add<Probe>("Probe");
        gLog = &log;
    }
    ~SceneFixture() override { gLog = nullptr; }
};

} // namespace

TEST_F(SceneFixture, ObjectCreatedActiveRunsEventsInOrder)
{
    Scene scene(registry);
    SceneObject& a = scene.CreateObject("A");
    a.AddComponent<Probe>();
    scene.Frame(1.0f / 60.0f);
    scene.Frame(1.0f / 60.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"p:created", "p:activated", "p:first", "p:tick", "p:tick"}));
}

TEST_F(SceneFixture, CloneRemapsInternalReferences)
{
    Scene scene(registry);
    SceneObject& outside = scene.CreateObject("Outside");
    SceneObject& tmpl = scene.CreateObject("T");
    tmpl.SetActive(false);
    SceneObject& child = scene.CreateObject("C", &tmpl);
    Probe& p = tmpl.AddComponent<Probe>();
    Probe& pc = child.AddComponent<Probe>();
    p.target = child.Ref();
    p.peer = &pc;
    pc.target = outside.Ref();
    p.value = 7;
    SceneObject& copy = scene.Clone(tmpl, glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0));
    Probe* cp = copy.GetComponent<Probe>();
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->value, 7);
    EXPECT_EQ(cp->target.Get(), copy.Child(0));
    EXPECT_EQ(cp->peer.Get(), copy.Child(0)->GetComponent<Probe>());
    EXPECT_EQ(copy.Child(0)->GetComponent<Probe>()->target.Get(), &outside);
    EXPECT_FALSE(copy.ActiveSelf());
    EXPECT_EQ(copy.GetTransform().Position(), glm::vec3(1, 2, 3));
    ObjectRef ref = copy.Ref();
    scene.Destroy(copy);
    EXPECT_TRUE(ref.IsLive());
    scene.Frame(0.0f);
    EXPECT_FALSE(ref.IsLive());
}
