// The overlap query's two ways (the broad-phase tree for small spheres, the
// flat list of colliders for large ones) give the same colliders in the same
// order, and the list keeps up with joins and leaves between steps. So do
// the ray's (the tree for short rays, the list for long ones).
#include "tests/PhysicsTestContext.h"

#include <glm/gtc/quaternion.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::physicstest;

namespace {

// A small deterministic generator, so that every run builds the same crowd.
struct Lcg {
    uint32_t state = 12345u;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

class PhysicsOverlapScan : public PhysicsTestContext {
protected:
    Lcg rng;

    std::vector<Collider*> Query(glm::vec3 centre, float radius, uint32_t mask, bool scan)
    {
        world->SetOverlapScanRadius(scan ? 0.0f : std::numeric_limits<float>::infinity());
        std::vector<Collider*> out;
        world->OverlapSphere(centre, radius, out, mask);
        return out;
    }

    void ExpectSamePaths(int queries)
    {
        const float defaultRadius = world->OverlapScanRadius();
        size_t found = 0;
        for (int q = 0; q < queries; ++q) {
            glm::vec3 centre(rng.Range(-12.0f, 12.0f), rng.Range(-1.0f, 3.0f), rng.Range(-12.0f, 12.0f));
            const float radius = q % 4 == 0 ? 0.1f : rng.Range(0.0f, 16.0f);
            const uint32_t mask = q % 3 == 0 ? kAllLayers : (q % 3 == 1 ? 1u : 6u);
            std::vector<Collider*> tree = Query(centre, radius, mask, false);
            std::vector<Collider*> scan = Query(centre, radius, mask, true);
            ASSERT_EQ(tree, scan) << "query " << q << " radius " << radius;
            found += tree.size();
        }
        EXPECT_GT(found, static_cast<size_t>(queries)); // the queries do find things
        world->SetOverlapScanRadius(defaultRadius);
    }

    /// A ray cast on one of the two ways, as its hit reads in bits.
    struct RayResult {
        bool found = false;
        RaycastHit hit;
        bool operator==(const RayResult& o) const
        {
            auto bits = [](glm::vec3 v) { return glm::uvec3(std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y), std::bit_cast<uint32_t>(v.z)); };
            return found == o.found && hit.collider == o.hit.collider && hit.object == o.hit.object && hit.body == o.hit.body &&
                   hit.bodyObject == o.hit.bodyObject && bits(hit.point) == bits(o.hit.point) && bits(hit.normal) == bits(o.hit.normal) &&
                   std::bit_cast<uint32_t>(hit.distance) == std::bit_cast<uint32_t>(o.hit.distance);
        }
    };

    RayResult Ray(glm::vec3 origin, glm::vec3 direction, float maxDistance, uint32_t mask, bool scan)
    {
        world->SetOverlapScanRadius(scan ? 0.0f : std::numeric_limits<float>::infinity());
        RayResult r;
        r.found = world->Raycast(origin, direction, r.hit, maxDistance, mask);
        return r;
    }

    /// Rays across the crowd, some along an axis, some without an end, on
    /// both ways; returns how many hit.
    int ExpectSameRays(int rays)
    {
        const float defaultRadius = world->OverlapScanRadius();
        int hits = 0;
        for (int q = 0; q < rays; ++q) {
            const glm::vec3 origin(rng.Range(-14.0f, 14.0f), rng.Range(-0.5f, 3.0f), rng.Range(-14.0f, 14.0f));
            glm::vec3 direction(rng.Range(-1.0f, 1.0f), rng.Range(-0.3f, 0.3f), rng.Range(-1.0f, 1.0f));
            if (q % 5 == 0) {
                direction = glm::vec3(0.0f, 0.0f, origin.z > 0.0f ? -2.0f : 2.0f);
            }
            const float maxDistance = q % 7 == 0 ? std::numeric_limits<float>::infinity() : rng.Range(0.5f, 30.0f);
            const uint32_t mask = q % 3 == 0 ? kAllLayers : (q % 3 == 1 ? 1u : 6u);
            const RayResult tree = Ray(origin, direction, maxDistance, mask, false);
            const RayResult scan = Ray(origin, direction, maxDistance, mask, true);
            EXPECT_TRUE(tree == scan) << "ray " << q << ": " << (tree.found ? tree.hit.object->Name() : "nothing") << " at " << tree.hit.distance
                                      << " by the tree, " << (scan.found ? scan.hit.object->Name() : "nothing") << " at " << scan.hit.distance
                                      << " by the list";
            hits += tree.found ? 1 : 0;
        }
        world->SetOverlapScanRadius(defaultRadius);
        return hits;
    }

    void BuildCrowd(int count)
    {
        CreateGround();
        for (int i = 0; i < count; ++i) {
            const std::string name = "C" + std::to_string(i);
            SceneObject& o = scene->CreateObject(name);
            o.GetTransform().SetPosition(glm::vec3(rng.Range(-10.0f, 10.0f), rng.Range(0.5f, 2.5f), rng.Range(-10.0f, 10.0f)));
            o.GetTransform().SetRotation(glm::angleAxis(rng.Range(0.0f, 6.2f), glm::normalize(glm::vec3(rng.Range(-1.0f, 1.0f), 1.0f, rng.Range(-1.0f, 1.0f)))));
            if (i % 5 == 0) {
                o.GetTransform().SetLocalScale(glm::vec3(rng.Range(0.5f, 2.0f), rng.Range(0.5f, 2.0f), rng.Range(0.5f, 2.0f)));
            }
            Collider* c = nullptr;
            switch (i % 3) {
            case 0: c = &o.AddComponent<SphereCollider>(); static_cast<SphereCollider*>(c)->radius = rng.Range(0.1f, 0.8f); break;
            case 1: {
                auto& capsule = o.AddComponent<CapsuleCollider>();
                capsule.radius = rng.Range(0.2f, 0.5f);
                capsule.height = rng.Range(1.0f, 2.5f);
                c = &capsule;
                break;
            }
            default: c = &o.AddComponent<BoxCollider>(); static_cast<BoxCollider*>(c)->size = glm::vec3(rng.Range(0.2f, 1.5f), rng.Range(0.2f, 1.5f), rng.Range(0.2f, 1.5f)); break;
            }
            c->SetTrigger(i % 7 == 0);
            c->SetLayers(1u << (i % 3), kAllLayers);
            if (i % 4 != 3) {
                o.AddComponent<RigidBody>().isKinematic = i % 8 == 1;
            }
            if (i % 6 == 0) {
                // A child collider, carried by the body above (if any).
                SceneObject& child = scene->CreateObject(name + "Head", &o);
                child.GetTransform().SetLocalPosition(glm::vec3(0.0f, 1.0f, 0.3f));
                auto& head = child.AddComponent<SphereCollider>();
                head.radius = 0.25f;
                head.SetTrigger(i % 12 == 0);
            }
        }
    }
};

} // namespace

TEST_F(PhysicsOverlapScan, TreeAndListAgreeOnAMixedCrowd)
{
    BuildCrowd(300);
    ExpectSamePaths(40); // before any step: everything joined since
    for (int s = 0; s < 6; ++s) {
        Step();
        ExpectSamePaths(40);
    }
}

TEST_F(PhysicsOverlapScan, ListSeesJoinsAndLeavesBeforeTheNextStep)
{
    BuildCrowd(60);
    Step(2);
    world->SetOverlapScanRadius(0.0f);
    std::vector<Collider*> out;
    world->OverlapSphere(glm::vec3(0.0f, 40.0f, 0.0f), 5.0f, out);
    EXPECT_TRUE(out.empty());

    // A clone made after the step is found at once.
    SceneObject& source = CreateSphere("Source", glm::vec3(0.0f, 40.0f, 0.0f), 0.5f, Motion::Kinematic);
    SceneObject& clone = scene->Clone(source, glm::vec3(1.0f, 40.0f, 0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(world->CheckSphere(glm::vec3(1.0f, 40.0f, 0.0f), 0.1f));
    world->OverlapSphere(glm::vec3(0.0f, 40.0f, 0.0f), 5.0f, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(&out[0]->Object(), &source);
    EXPECT_EQ(&out[1]->Object(), &clone);
    ExpectSamePaths(20);

    // One that left is never reported.
    scene->Destroy(source);
    Step();
    world->SetOverlapScanRadius(0.0f);
    world->OverlapSphere(glm::vec3(0.0f, 40.0f, 0.0f), 5.0f, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->Object().Name(), clone.Name());
    ExpectSamePaths(20);
}

// The list takes colliders well inside the sphere without the exact test:
// colliders whose surfaces lie a hair inside, on or outside the query
// sphere, far from the origin where floats are coarse, must still come out
// as the tree's exact test has them.
TEST_F(PhysicsOverlapScan, TreeAndListAgreeAtTheSpheresEdge)
{
    const glm::vec3 far(4096.0f, 3.0f, -3072.0f);
    const float radius = 6.0f;
    const float ring[] = {-2e-3f, -4e-4f, -1e-4f, 0.0f, 1e-4f, 4e-4f, 2e-3f}; // surface gap to the sphere
    int made = 0;
    for (float gap : ring) {
        for (int k = 0; k < 12; ++k) {
            const float angle = 0.52f * static_cast<float>(k) + gap * 100.0f;
            const glm::vec3 dir(std::cos(angle), 0.3f * static_cast<float>(k % 3) - 0.3f, std::sin(angle));
            const std::string name = "E" + std::to_string(made++);
            SceneObject& o = scene->CreateObject(name);
            if (k % 2 == 0) {
                const float r = 0.25f + 0.05f * static_cast<float>(k);
                o.GetTransform().SetPosition(far + glm::normalize(dir) * (radius + r + gap));
                o.AddComponent<SphereCollider>().radius = r;
            } else {
                // Upright and tipped capsules, their centres about on the edge
                // of the sphere grown by their radius, so that the ends reach
                // in: only the exact test tells these apart.
                auto& capsule = o.AddComponent<CapsuleCollider>();
                capsule.radius = 0.4f;
                capsule.height = 2.0f;
                o.GetTransform().SetPosition(far + glm::normalize(dir) * (radius + capsule.radius + gap));
                if (k % 4 == 1) {
                    o.GetTransform().SetRotation(glm::angleAxis(0.7f * static_cast<float>(k), glm::normalize(glm::vec3(1.0f, 0.2f, 0.5f))));
                }
            }
            if (k % 3 != 0) {
                o.AddComponent<RigidBody>().isKinematic = true;
            }
        }
    }
    const float defaultRadius = world->OverlapScanRadius();
    size_t found = 0;
    for (int s = 0; s < 2; ++s) {
        for (float shift : {0.0f, 1e-4f, -3e-4f}) {
            const glm::vec3 centre = far + glm::vec3(shift, -shift, 0.5f * shift);
            std::vector<Collider*> tree = Query(centre, radius, kAllLayers, false);
            std::vector<Collider*> scan = Query(centre, radius, kAllLayers, true);
            ASSERT_EQ(tree, scan) << "step " << s << " shift " << shift;
            found += tree.size();
            EXPECT_LT(tree.size(), static_cast<size_t>(made)); // some lie outside
        }
        Step();
    }
    EXPECT_GT(found, 0u);
    world->SetOverlapScanRadius(defaultRadius);
}

TEST_F(PhysicsOverlapScan, TreeAndListAgreeOnRays)
{
    BuildCrowd(300);
    // Balls thrown hard enough to leave their boxes in the tree within a step.
    for (int i = 0; i < 6; ++i) {
        SceneObject& ball = scene->CreateObject("Ball" + std::to_string(i));
        ball.GetTransform().SetPosition(glm::vec3(-12.0f, 1.5f, static_cast<float>(i) * 4.0f - 10.0f));
        ball.AddComponent<SphereCollider>().radius = 0.3f;
        ball.AddComponent<RigidBody>().SetVelocity(glm::vec3(400.0f, 0.0f, 0.0f));
    }
    int hits = ExpectSameRays(60); // before any step: everything joined since
    for (int s = 0; s < 4; ++s) {
        Step();
        hits += ExpectSameRays(60);
    }
    EXPECT_GT(hits, 60);
    EXPECT_LT(hits, 300); // and some miss
}

// The list keeps a capsule by a sphere round its centre, widened for
// rounding: rays just inside or just outside the far end of its cap, or the
// side of a sphere, far from the origin where floats are coarse, come out
// as the tree's exact test has them.
TEST_F(PhysicsOverlapScan, TreeAndListAgreeOnRaysThatGraze)
{
    const glm::vec3 far(4096.0f, 3.0f, -3072.0f);
    const float gaps[] = {-2e-3f, -4e-4f, -1e-4f, 0.0f, 1e-4f, 4e-4f, 2e-3f}; // from the surface, outwards
    const glm::quat tipped = glm::angleAxis(0.9f, glm::normalize(glm::vec3(1.0f, 0.0f, 0.4f)));
    std::vector<SceneObject*> shapes;
    for (int k = 0; k < 3; ++k) {
        SceneObject& o = scene->CreateObject("S" + std::to_string(k));
        shapes.push_back(&o);
        o.GetTransform().SetPosition(far + glm::vec3(8.0f * static_cast<float>(k), 0.0f, 0.0f));
        if (k == 0) {
            o.AddComponent<SphereCollider>().radius = 0.5f;
        } else {
            auto& capsule = o.AddComponent<CapsuleCollider>();
            capsule.radius = 0.4f;
            capsule.height = 2.0f;
            o.GetTransform().SetRotation(k == 2 ? tipped : glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        }
        o.AddComponent<RigidBody>().isKinematic = k != 1;
    }
    Step();
    const float defaultRadius = world->OverlapScanRadius();
    int hits = 0;
    int rays = 0;
    for (SceneObject* o : shapes) {
        const Transform& t = o->GetTransform();
        // The sphere's top, or the cap's far end along the capsule's axis.
        const bool sphere = o == shapes.front();
        const glm::vec3 axis = sphere ? glm::vec3(0.0f, 1.0f, 0.0f) : t.Rotation() * glm::vec3(0.0f, 1.0f, 0.0f);
        const float reach = sphere ? 0.5f : 1.0f;
        const glm::vec3 across = glm::normalize(glm::cross(axis, glm::vec3(0.3f, 0.1f, 1.0f)));
        for (float gap : gaps) {
            const glm::vec3 touch = t.Position() + axis * (reach + gap);
            // Rays across the end, from either side, short and long.
            for (float length : {6.0f, 40.0f}) {
                for (float side : {-1.0f, 1.0f}) {
                    const glm::vec3 origin = touch - across * (side * 3.0f);
                    const RayResult tree = Ray(origin, across * side, length, kAllLayers, false);
                    const RayResult scan = Ray(origin, across * side, length, kAllLayers, true);
                    EXPECT_TRUE(tree == scan) << o->Name() << " gap " << gap << " length " << length;
                    hits += tree.found ? 1 : 0;
                    ++rays;
                }
            }
        }
    }
    world->SetOverlapScanRadius(defaultRadius);
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, rays);
}

// The list tries the colliders a ray may meet by where the ray can first
// reach their bounding spheres: a tall post's sphere is reached first, but
// a ball the ray reaches later is hit before the post itself is.
TEST_F(PhysicsOverlapScan, ARayFindsTheNearerHitBehindAnEarlierBound)
{
    SceneObject& post = scene->CreateObject("Post");
    post.GetTransform().SetPosition(glm::vec3(5.0f, 3.5f, 0.0f));
    auto& capsule = post.AddComponent<CapsuleCollider>();
    capsule.radius = 0.3f;
    capsule.height = 6.0f;
    SceneObject& ball = CreateSphere("Ball", glm::vec3(4.3f, 1.0f, 0.0f), 0.2f, Motion::Static);
    Step();
    for (bool scan : {false, true}) {
        const RayResult r = Ray(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(1.0f, 0.0f, 0.0f), 10.0f, kAllLayers, scan);
        ASSERT_TRUE(r.found) << (scan ? "list" : "tree");
        EXPECT_EQ(r.hit.object, &ball) << (scan ? "list" : "tree");
        EXPECT_NEAR(r.hit.distance, 4.1f, 1e-4f);
    }
    const RayResult past = Ray(glm::vec3(0.0f, 1.0f, 0.25f), glm::vec3(1.0f, 0.0f, 0.0f), 10.0f, kAllLayers, true);
    ASSERT_TRUE(past.found);
    EXPECT_EQ(past.hit.object, &post); // beside the ball, the post
}
