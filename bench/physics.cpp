// A crowd of 2,000 capsule bodies on a ground plane, all pushing towards one
// point, stepped by the physics world and, side by side, by Bullet alone with
// the same solver settings; and the overlap queries the game runs in such a
// crowd. The world solves the crowd's capsule pairs and their ground contacts
// in its own crowd pass, so the comparison shows what that pass buys over
// Bullet doing all of it. Stepped in turns, each crowd finds the caches full
// of the other's data: BM_CrowdStep times the world's step alone.
//
// Goals: median step at most 3 ms, and at most 1.2 times Bullet's own; an
// overlap sphere of radius 11.89 at most 10 us; a 0.1 free-spot probe at most 2 us.
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsTuning.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCrowd = 2000;
constexpr int kColumns = 45;
constexpr float kSpacing = 1.5f;
constexpr float kSpeed = 3.5f;
constexpr float kRadius = 0.5f;
constexpr float kHeight = 2.0f;
// Steps run before measuring: after 50 the crowd is still arriving (few
// contacts between bodies); after 300 it is a packed, pressed blob around the
// point, with about five contacts a body.
constexpr int kArriving = 50;
constexpr int kPacked = 300;
constexpr int kMeasured = 200;

glm::vec3 StartOf(int i)
{
    float half = (kColumns - 1) * kSpacing * 0.5f;
    return glm::vec3((i % kColumns) * kSpacing - half, 0.0f, (i / kColumns) * kSpacing - half);
}

// Horizontal velocity towards the gathering point at the origin, keeping the
// vertical velocity, as enemies run at the player.
glm::vec3 PushTowardsCentre(glm::vec3 position, glm::vec3 velocity)
{
    glm::vec3 to(-position.x, 0.0f, -position.z);
    float len = std::sqrt(to.x * to.x + to.z * to.z);
    glm::vec3 dir = len > 1e-4f ? to / len : glm::vec3(0.0f);
    return glm::vec3(dir.x * kSpeed, velocity.y, dir.z * kSpeed);
}

class CrowdPush : public engine::Component {
public:
    engine::RigidBody* body = nullptr;

protected:
    void PhysicsStep() override { body->SetVelocity(PushTowardsCentre(GetTransform().Position(), body->Velocity())); }
};

// The crowd in the engine: one object per body with a capsule collider, as an
// enemy template has, plus a pushing component.
struct EngineCrowd {
    engine::Registry registry;
    std::unique_ptr<engine::Scene> scene;
    engine::PhysicsWorld* world = nullptr;

    explicit EngineCrowd(unsigned threads = 1)
    {
        engine::RegisterPhysicsTypes(registry);
        registry.Add<CrowdPush>("CrowdPush");
        scene = std::make_unique<engine::Scene>(registry);
        world = &scene->AddService<engine::PhysicsWorld>();
        world->SetThreads(threads);
        engine::SceneObject& ground = scene->CreateObject("Ground");
        ground.SetTag("Ground");
        ground.GetTransform().SetPosition(glm::vec3(0.0f, -0.5f, 0.0f));
        ground.AddComponent<engine::BoxCollider>().size = glm::vec3(200.0f, 1.0f, 200.0f);
        for (int i = 0; i < kCrowd; ++i) {
            engine::SceneObject& o = scene->CreateObject("Enemy");
            o.SetTag("Enemy");
            o.GetTransform().SetPosition(StartOf(i));
            engine::CapsuleCollider& capsule = o.AddComponent<engine::CapsuleCollider>();
            capsule.radius = kRadius;
            capsule.height = kHeight;
            capsule.centre = glm::vec3(0.0f, kHeight * 0.5f, 0.0f);
            engine::RigidBody& body = o.AddComponent<engine::RigidBody>();
            body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
            o.AddComponent<CrowdPush>().body = &body;
        }
    }

    // One frame of exactly one physics step.
    void Step() { scene->Frame(engine::Time::kFixedStep); }
};

// The same crowd in Bullet alone: the settings the world gives its bodies
// (no sleeping, locked rotation, the same continuous-collision threshold).
struct RawCrowd {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(100.0f, 0.5f, 100.0f)};
    btCollisionObject ground;
    std::vector<std::unique_ptr<btCapsuleShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    RawCrowd()
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world.setForceUpdateAllAabbs(false);
        // The world's own solver settings, so that the comparison is fair.
        engine::physics::TuneSolver(world.getSolverInfo());
        ground.setCollisionShape(&groundShape);
        ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
        world.addCollisionObject(&ground);
        for (int i = 0; i < kCrowd; ++i) {
            auto shape = std::make_unique<btCapsuleShape>(kRadius, kHeight - 2.0f * kRadius);
            btVector3 inertia;
            shape->calculateLocalInertia(1.0f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape.get(), inertia);
            auto body = std::make_unique<btRigidBody>(info);
            glm::vec3 p = StartOf(i);
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, kHeight * 0.5f, p.z)));
            body->setAngularFactor(btVector3(0.0f, 0.0f, 0.0f));
            body->setDamping(0.0f, 0.0f);
            body->setCcdMotionThreshold(kRadius);
            body->setCcdSweptSphereRadius(kRadius * 0.9f);
            world.addRigidBody(body.get());
            body->forceActivationState(DISABLE_DEACTIVATION);
            shapes.push_back(std::move(shape));
            bodies.push_back(std::move(body));
        }
    }

    ~RawCrowd()
    {
        for (auto& body : bodies) {
            world.removeRigidBody(body.get());
        }
        world.removeCollisionObject(&ground);
    }

    void Step()
    {
        for (auto& body : bodies) {
            const btVector3& p = body->getWorldTransform().getOrigin();
            const btVector3& v = body->getLinearVelocity();
            glm::vec3 next = PushTowardsCentre(glm::vec3(p.x(), p.y(), p.z()), glm::vec3(v.x(), v.y(), v.z()));
            body->setLinearVelocity(btVector3(next.x, next.y, next.z));
        }
        world.stepSimulation(engine::Time::kFixedStep, 0, engine::Time::kFixedStep);
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <class Fn>
double TimeMs(Fn&& fn)
{
    auto start = Clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Both crowds step in turns, so that both see the same machine at the same time.
void BM_CrowdStepVersusRawBullet(benchmark::State& state)
{
    EngineCrowd ours;
    RawCrowd raw;
    for (int i = 0; i < state.range(0); ++i) {
        ours.Step();
        raw.Step();
    }
    std::vector<double> oursMs;
    std::vector<double> rawMs;
    for (auto _ : state) {
        double a = TimeMs([&] { ours.Step(); });
        double b = TimeMs([&] { raw.Step(); });
        oursMs.push_back(a);
        rawMs.push_back(b);
        state.SetIterationTime((a + b) / 1000.0);
    }
    double medianOurs = Median(oursMs);
    double medianRaw = Median(rawMs);
    state.counters["engine_median_ms"] = medianOurs;
    state.counters["bullet_median_ms"] = medianRaw;
    state.counters["ratio"] = medianRaw > 0.0 ? medianOurs / medianRaw : 0.0;
}
BENCHMARK(BM_CrowdStepVersusRawBullet)
    ->ArgName("after")
    ->Arg(kArriving)
    ->Arg(kPacked)
    ->UseManualTime()
    ->Iterations(kMeasured)
    ->Unit(benchmark::kMillisecond);

// The engine's crowd alone, for profiling its step, on 1 or more threads
// (the same crowd on any count).
void BM_CrowdStep(benchmark::State& state)
{
    EngineCrowd ours(static_cast<unsigned>(state.range(1)));
    for (int i = 0; i < state.range(0); ++i) {
        ours.Step();
    }
    for (auto _ : state) {
        ours.Step();
    }
    // How well the crowd keeps apart: the distance from each body to its
    // nearest neighbour along the ground (1.0 is two radii, just touching).
    std::vector<glm::vec3> at;
    for (engine::SceneObject* o : ours.scene->FindAllWithTag("Enemy")) {
        at.push_back(o->GetTransform().Position());
    }
    std::vector<double> nearest;
    for (size_t i = 0; i < at.size(); ++i) {
        float best = std::numeric_limits<float>::infinity();
        for (size_t j = 0; j < at.size(); ++j) {
            if (i != j) {
                best = std::min(best, std::hypot(at[i].x - at[j].x, at[i].z - at[j].z));
            }
        }
        nearest.push_back(best);
    }
    std::sort(nearest.begin(), nearest.end());
    if (!nearest.empty()) {
        state.counters["nearest_min"] = nearest.front();
        state.counters["nearest_p10"] = nearest[nearest.size() / 10];
        state.counters["nearest_median"] = nearest[nearest.size() / 2];
    }
}
BENCHMARK(BM_CrowdStep)
    ->ArgNames({"after", "threads"})
    ->Args({kArriving, 1})
    ->Args({kPacked, 1})
    ->Args({kPacked, 4})
    ->Iterations(kMeasured)
    ->Unit(benchmark::kMillisecond);

// The crowd after `steps` steps, shared by the query benchmarks.
EngineCrowd& CrowdAfter(int64_t steps)
{
    static std::vector<std::pair<int64_t, std::unique_ptr<EngineCrowd>>> crowds;
    for (auto& [at, crowd] : crowds) {
        if (at == steps) {
            return *crowd;
        }
    }
    auto crowd = std::make_unique<EngineCrowd>();
    for (int64_t i = 0; i < steps; ++i) {
        crowd->Step();
    }
    crowds.emplace_back(steps, std::move(crowd));
    return *crowds.back().second;
}

// What the guns run every frame: every collider within 11.89 of the player,
// who stands where the crowd gathers.
void BM_OverlapSphereInCrowd(benchmark::State& state)
{
    EngineCrowd& crowd = CrowdAfter(state.range(0));
    std::vector<engine::Collider*> hits;
    const glm::vec3 player(0.0f, 1.0f, 0.0f);
    for (auto _ : state) {
        crowd.world->OverlapSphere(player, 11.89f, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_OverlapSphereInCrowd)->ArgName("after")->Arg(kArriving)->Arg(kPacked)->Unit(benchmark::kMicrosecond);

// In the game one such query follows each step, and the first query after a
// step also rebuilds the flat list of colliders that large spheres scan: the
// time of that first query alone, each after a step of its own crowd.
void BM_OverlapSphereAfterStep(benchmark::State& state)
{
    EngineCrowd crowd;
    for (int64_t i = 0; i < state.range(0); ++i) {
        crowd.Step();
    }
    std::vector<engine::Collider*> hits;
    const glm::vec3 player(0.0f, 1.0f, 0.0f);
    for (auto _ : state) {
        crowd.Step();
        const double ms = TimeMs([&] { crowd.world->OverlapSphere(player, 11.89f, hits); });
        benchmark::DoNotOptimize(hits.data());
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_OverlapSphereAfterStep)
    ->ArgName("after")
    ->Arg(kArriving)
    ->Arg(kPacked)
    ->UseManualTime()
    ->Iterations(kMeasured)
    ->Unit(benchmark::kMicrosecond);

// The spawner's free-spot test: a 0.1 sphere at height 1, 10 to 20 units from
// the player along both ground axes, in and around the crowd.
void BM_FreeSpotProbe(benchmark::State& state)
{
    EngineCrowd& crowd = CrowdAfter(state.range(0));
    std::vector<glm::vec3> spots;
    for (int i = 0; i < 64; ++i) {
        float a = 10.0f + static_cast<float>((i * 37) % 100) * 0.1f;
        float b = 10.0f + static_cast<float>((i * 53) % 100) * 0.1f;
        float sign = i % 2 == 0 ? 1.0f : -1.0f;
        spots.emplace_back(sign * a, 1.0f, sign * b);
    }
    size_t i = 0;
    int blocked = 0;
    for (auto _ : state) {
        bool any = crowd.world->CheckSphere(spots[i++ % spots.size()], 0.1f);
        blocked += any ? 1 : 0;
        benchmark::DoNotOptimize(any);
    }
    state.counters["blocked_share"] = state.iterations() > 0 ? static_cast<double>(blocked) / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(BM_FreeSpotProbe)->ArgName("after")->Arg(kArriving)->Arg(kPacked)->Unit(benchmark::kMicrosecond);

// The boss's spot test walks the colliders found, so it uses the full query.
void BM_FreeSpotOverlapSphere(benchmark::State& state)
{
    EngineCrowd& crowd = CrowdAfter(state.range(0));
    std::vector<engine::Collider*> hits;
    size_t i = 0;
    for (auto _ : state) {
        float d = 5.0f + static_cast<float>(i++ % 16) * 0.25f;
        crowd.world->OverlapSphere(glm::vec3(d, 1.0f, d), 0.1f, hits);
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_FreeSpotOverlapSphere)->ArgName("after")->Arg(kArriving)->Arg(kPacked)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
