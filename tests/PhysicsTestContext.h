#pragma once

// A scene with a physics world, stepped one fixed physics step per frame, and
// helpers that build the usual bodies and colliders in a line each.

#include "platform/physics/Physics.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::physicstest {

struct ContactRecord {
    bool trigger = false;
    std::string other;
    std::string otherBody; // empty when the other collider has no body
    Component* ownCollider = nullptr;
    Component* otherCollider = nullptr;
    glm::vec3 normal{0.0f};
};

/// Records every contact its object hears; `onContact` may act on it.
class ContactLog : public Component {
public:
    std::vector<ContactRecord> records;
    std::function<void(ContactLog&, const Contact&)> onContact;

    int Count(bool trigger) const
    {
        int n = 0;
        for (const ContactRecord& r : records) {
            n += r.trigger == trigger ? 1 : 0;
        }
        return n;
    }
    int CountWith(const std::string& other, bool trigger) const
    {
        int n = 0;
        for (const ContactRecord& r : records) {
            n += r.trigger == trigger && r.other == other ? 1 : 0;
        }
        return n;
    }

protected:
    void TriggerContact(const Contact& c) override { Record(true, c); }
    void CollisionContact(const Contact& c) override { Record(false, c); }

private:
    void Record(bool trigger, const Contact& c)
    {
        ContactRecord r;
        r.trigger = trigger;
        r.other = c.other != nullptr ? c.other->Name() : "?";
        r.otherBody = c.otherBody != nullptr ? c.otherBody->Name() : "";
        r.ownCollider = c.ownCollider;
        r.otherCollider = c.otherCollider;
        r.normal = c.normal;
        records.push_back(r);
        if (onContact) {
            onContact(*this, c);
        }
    }
};

/// The two ways a world meets upright capsules (dynamic capsule bodies
/// locked about x and z) with each other and with static boxes: its crowd
/// pass, or Bullet alone like every other pair.
enum class CrowdPath { Pass, BulletAlone };

inline std::string CrowdPathName(CrowdPath path) { return path == CrowdPath::Pass ? "CrowdPass" : "BulletAlone"; }

class PhysicsTestContext : public ::testing::Test {
protected:
    Registry registry;
    std::unique_ptr<Scene> scene;
    PhysicsWorld* world = nullptr;
    CrowdPath path = CrowdPath::Pass;

    PhysicsTestContext()
    {
        RegisterPhysicsTypes(registry);
        scene = std::make_unique<Scene>(registry);
        world = &scene->AddService<PhysicsWorld>();
    }

    /// Runs the world on `crowdPath` (again after NewScene).
    void UsePath(CrowdPath crowdPath)
    {
        path = crowdPath;
        world->SetCrowdPassEnabled(path == CrowdPath::Pass);
    }
    bool OnCrowdPass() const { return path == CrowdPath::Pass; }

    /// A fresh scene and world on the same path.
    void NewScene()
    {
        scene = std::make_unique<Scene>(registry);
        world = &scene->AddService<PhysicsWorld>();
        UsePath(path);
    }

    /// A static box tagged "Ground" whose top face is at height `top`.
    SceneObject& CreateGround(float top = 0.0f)
    {
        SceneObject& o = scene->CreateObject("Ground");
        o.SetTag("Ground");
        o.GetTransform().SetPosition(glm::vec3(0.0f, top - 0.5f, 0.0f));
        o.AddComponent<BoxCollider>().size = glm::vec3(200.0f, 1.0f, 200.0f);
        return o;
    }

    /// A box; with mass > 0 a dynamic body, with mass 0 static.
    SceneObject& CreateBox(const std::string& name, glm::vec3 position, glm::vec3 size, float mass = 0.0f)
    {
        SceneObject& o = scene->CreateObject(name);
        o.GetTransform().SetPosition(position);
        o.AddComponent<BoxCollider>().size = size;
        if (mass > 0.0f) {
            o.AddComponent<RigidBody>().mass = mass;
        }
        return o;
    }

    enum class Motion { Static, Dynamic, Kinematic };

    SceneObject& CreateSphere(const std::string& name, glm::vec3 position, float radius, Motion motion = Motion::Dynamic, bool trigger = false)
    {
        SceneObject& o = scene->CreateObject(name);
        o.GetTransform().SetPosition(position);
        SphereCollider& s = o.AddComponent<SphereCollider>();
        s.radius = radius;
        s.isTrigger = trigger;
        if (motion != Motion::Static) {
            o.AddComponent<RigidBody>().isKinematic = motion == Motion::Kinematic;
        }
        return o;
    }

    static RigidBody& Body(SceneObject& o) { return *o.GetComponent<RigidBody>(); }
    static ContactLog& Log(SceneObject& o)
    {
        ContactLog* log = o.GetComponent<ContactLog>();
        return log != nullptr ? *log : o.AddComponent<ContactLog>();
    }

    /// Runs `steps` frames of exactly one fixed physics step each.
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i) {
            uint64_t before = scene->GetTime().physicsSteps;
            scene->Frame(Time::kFixedStep);
            ASSERT_EQ(scene->GetTime().physicsSteps, before + 1);
        }
    }

    std::vector<std::string> OverlapNames(glm::vec3 centre, float radius, uint32_t mask = kAllLayers) const
    {
        std::vector<std::string> names;
        for (Collider* c : world->OverlapSphere(centre, radius, mask)) {
            names.push_back(c->Object().Name());
        }
        return names;
    }
};

/// PhysicsTestContext on each path, every test once per path.
class PhysicsPaths : public PhysicsTestContext, public ::testing::WithParamInterface<CrowdPath> {
protected:
    PhysicsPaths() { UsePath(GetParam()); }
};

inline const auto kBothPaths = ::testing::Values(CrowdPath::Pass, CrowdPath::BulletAlone);
inline std::string PathTestName(const ::testing::TestParamInfo<CrowdPath>& info) { return CrowdPathName(info.param); }

/// Pushes its body towards the middle of the pen every step (a crowd pressing
/// on one point, as enemies press on the player).
class Inwards : public Component {
public:
    float speed = 3.0f;

protected:
    void PhysicsStep() override
    {
        if (RigidBody* body = Object().GetComponent<RigidBody>()) {
            const glm::vec3 p = Object().GetTransform().Position();
            const glm::vec3 level(-p.x, 0.0f, -p.z);
            const float length = glm::length(level);
            const glm::vec3 v = length > 1e-3f ? level / length * speed : glm::vec3(0.0f);
            body->SetVelocity(glm::vec3(v.x, body->Velocity().y, v.z));
        }
    }
};

/// An upright capsule of the crowd (height 2, no spin) that Inwards drives at
/// `speed`; the test registers Inwards.
inline SceneObject& AddDrivenCapsule(Scene& scene, const std::string& name, glm::vec3 at, float radius, float mass,
                                     float speed)
{
    SceneObject& o = scene.CreateObject(name);
    o.GetTransform().SetPosition(at);
    CapsuleCollider& c = o.AddComponent<CapsuleCollider>();
    c.radius = radius;
    c.height = 2.0f;
    RigidBody& body = o.AddComponent<RigidBody>();
    body.mass = mass;
    body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
    o.AddComponent<Inwards>().speed = speed;
    return o;
}

/// Where a run left its bodies, for comparing runs bit for bit: each body's
/// position and velocity as bits, and the contacts its log heard, in order.
struct Outcome {
    std::vector<uint32_t> bits;
    std::vector<std::string> contacts;
};

inline Outcome OutcomeOf(const std::vector<SceneObject*>& bodies)
{
    Outcome out;
    for (SceneObject* o : bodies) {
        const glm::vec3 p = o->GetTransform().Position();
        const glm::vec3 v = o->GetComponent<RigidBody>()->Velocity();
        for (float f : {p.x, p.y, p.z, v.x, v.y, v.z}) {
            out.bits.push_back(std::bit_cast<uint32_t>(f));
        }
        if (ContactLog* log = o->GetComponent<ContactLog>()) {
            for (const ContactRecord& r : log->records) {
                out.contacts.push_back(o->Name() + (r.trigger ? " trigger " : " collision ") + r.other);
            }
        }
    }
    return out;
}

inline testing::AssertionResult Near(glm::vec3 actual, glm::vec3 expected, float tolerance)
{
    if (glm::length(actual - expected) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs (" << expected.x << ", "
                                       << expected.y << ", " << expected.z << ")";
}

} // namespace engine::physicstest
