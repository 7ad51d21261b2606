// The flat list of colliders that the large queries scan is extended in place
// while objects only join the world, and built anew once one left: after
// every kind of change, with joins before and after it, its layout is the one
// a whole rebuild makes, and the large queries find what they find then.
#include "tests/PhysicsTestContext.h"

#include "platform/physics/PhysicsInternal.h"

#include <string>
#include <vector>

using namespace engine;
using namespace engine::physicstest;

namespace {

enum class Change { Nothing, BodyLeaves, StaticLeaves, ColliderLeaves, LayerChanged, RadiusChanged, TurnedKinematic, Reparented };

struct ChangeCase {
    Change change;
    const char* name;
};

/// What the flat list holds, entry by entry.
struct Layout {
    std::vector<Collider*> colliders;
    std::vector<uint32_t> index;
    std::vector<uint32_t> boxes;
    std::vector<uint32_t> groups;
    std::vector<float> reach;
    bool operator==(const Layout&) const = default;
};

class PhysicsFlatLayout : public PhysicsTestContext, public ::testing::WithParamInterface<ChangeCase> {
protected:
    std::vector<SceneObject*> capsules;
    int joined = 0;

    PhysicsWorld::Impl& Impl() { return physics::WorldAccess::Of(*world); }

    SceneObject& JoinCapsule()
    {
        const float x = static_cast<float>(joined % 6) * 1.5f - 4.0f;
        const float z = static_cast<float>(joined / 6) * 1.5f - 4.0f;
        SceneObject& o = scene->CreateObject("C" + std::to_string(joined++));
        o.GetTransform().SetPosition(glm::vec3(x, 1.0f, z));
        CapsuleCollider& c = o.AddComponent<CapsuleCollider>();
        c.radius = 0.4f;
        c.height = 2.0f;
        RigidBody& body = o.AddComponent<RigidBody>();
        body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
        capsules.push_back(&o);
        return o;
    }

    // A large query lays the list out (anew or by appending) first.
    std::vector<std::string> Scan() const { return OverlapNames(glm::vec3(0.0f, 1.0f, 0.0f), 12.0f); }

    Layout Snapshot()
    {
        const PhysicsWorld::Impl::FlatColliders& f = Impl().flat;
        return {f.collider, f.index, f.boxes, f.group, f.reach};
    }

    void Apply(Change change)
    {
        SceneObject& c = *capsules[3];
        switch (change) {
        case Change::Nothing: break;
        case Change::BodyLeaves: c.GetComponent<RigidBody>()->SetEnabled(false); break;
        case Change::StaticLeaves: scene->Destroy(*scene->FindPath("/Post")); break;
        case Change::ColliderLeaves: c.GetComponent<CapsuleCollider>()->SetEnabled(false); break;
        case Change::LayerChanged: c.GetComponent<CapsuleCollider>()->layerGroup = 4; break;
        case Change::RadiusChanged: c.GetComponent<CapsuleCollider>()->radius = 0.3f; break;
        case Change::TurnedKinematic: c.GetComponent<RigidBody>()->isKinematic = true; break;
        case Change::Reparented: capsules[5]->SetParent(&c); break;
        }
    }
};

} // namespace

TEST_P(PhysicsFlatLayout, MatchesAWholeRebuildAfterEachChange)
{
    CreateGround();
    CreateBox("Post", glm::vec3(2.0f, 1.0f, 2.0f), glm::vec3(0.5f, 2.0f, 0.5f));
    for (int i = 0; i < 8; ++i) {
        JoinCapsule();
    }
    CreateSphere("Zone", glm::vec3(-1.0f, 1.0f, 0.5f), 1.5f, Motion::Static, true);
    Step();
    ASSERT_FALSE(Scan().empty());
    for (int round = 0; round < 3; ++round) {
        JoinCapsule();
        if (round == 1) {
            Apply(GetParam().change);
        }
        JoinCapsule();
        Step();
        const std::vector<std::string> found = Scan();
        const Layout kept = Snapshot();
        // The same world laid out from nothing.
        Impl().flatRemoved = true;
        Impl().flatLayoutStale = true;
        EXPECT_EQ(Scan(), found) << "round " << round;
        EXPECT_TRUE(Snapshot() == kept) << "round " << round;
        EXPECT_EQ(kept.colliders.size(), Impl().colliderCount) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, PhysicsFlatLayout,
                         ::testing::Values(ChangeCase{Change::Nothing, "Nothing"}, ChangeCase{Change::BodyLeaves, "BodyLeaves"},
                                           ChangeCase{Change::StaticLeaves, "StaticLeaves"}, ChangeCase{Change::ColliderLeaves, "ColliderLeaves"},
                                           ChangeCase{Change::LayerChanged, "LayerChanged"}, ChangeCase{Change::RadiusChanged, "RadiusChanged"},
                                           ChangeCase{Change::TurnedKinematic, "TurnedKinematic"}, ChangeCase{Change::Reparented, "Reparented"}),
                         [](const ::testing::TestParamInfo<ChangeCase>& param) { return std::string(param.param.name); });
