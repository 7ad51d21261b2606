// What keeps the frame's walks short: the hooks a component type replaces
// (the frame calls only those), and a ServiceCache that answers as
// Scene::Service does, also after services were added or replaced once it
// had looked.

#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct Counter : engine::SceneService {
    int value = 0;
};

// Not derived from SceneService: ServiceCache must work for such types too.
struct Plain {
    int value = 0;
};

struct Idle : engine::Component {};
struct Ticker : engine::Component {
protected:
    void Tick(float) override {}
};
// Declares no Tick itself; it must count as ticking because Ticker, its base, overrides it.
struct InheritedTicker : Ticker {};
struct PublicStepper : engine::Component {
    void PhysicsStep() override {}
};
struct PrivateStepper : engine::Component {
private:
    // Private, so code outside the class can't name this override; the test for hooks has to see
    // it anyway.
    void PhysicsStep() override {}
};

// First is whether T replaces Tick, second whether it replaces PhysicsStep.
template <class T>
constexpr std::pair<bool, bool> Hooks()
{
    return {engine::ComponentHooks::Ticks<T>(), engine::ComponentHooks::StepsPhysics<T>()};
}

TEST(ComponentHooks, TellTheTypesThatReplaceTickOrPhysicsStep)
{
    EXPECT_EQ(Hooks<Idle>(), std::make_pair(false, false));
    EXPECT_EQ(Hooks<Ticker>(), std::make_pair(true, false));
    EXPECT_EQ(Hooks<InheritedTicker>(), std::make_pair(true, false)) << "an override in a base";
    EXPECT_EQ(Hooks<PublicStepper>(), std::make_pair(false, true)) << "a public override";
    EXPECT_EQ(Hooks<PrivateStepper>(), std::make_pair(false, true)) << "a private override";

    // The registered type info must carry the same answers as the compile-time checks.
    engine::Registry registry;
    const engine::TypeInfo& info = registry.Add<InheritedTicker>("InheritedTicker");
    EXPECT_TRUE(info.ticks);
    EXPECT_FALSE(info.stepsPhysics);
}

TEST(ServiceCache, FollowsServicesAddedAndReplacedAfterItLooked)
{
    engine::Registry registry;
    engine::Scene scene(registry);
    engine::ServiceCache<Counter> counter;
    engine::ServiceCache<Plain> plain;
    // Asked before any service exists, so that a remembered miss would show up in the next check.
    EXPECT_EQ(counter.Get(scene), nullptr);
    EXPECT_EQ(plain.Get(scene), nullptr);

    Counter& owned = scene.AddService<Counter>();
    EXPECT_EQ(counter.Get(scene), &owned) << "added after a miss";

    Counter provided;
    scene.ProvideService<Counter>(&provided);
    EXPECT_EQ(counter.Get(scene), &provided) << "a service provided in place of the one cached";

    // Two objects of one type, so only the address tells whether the cache noticed the
    // replacement.
    Plain first;
    Plain second;
    scene.ProvideService<Plain>(&first);
    EXPECT_EQ(plain.Get(scene), &first);
    scene.ProvideService<Plain>(&second);
    EXPECT_EQ(plain.Get(scene), &second) << "a plain (hookless) service replaced";
    EXPECT_EQ(counter.Get(scene), &provided) << "another type's change leaves it as it was";

    // Shares the registry with the first scene, so the cache must tell the scenes themselves
    // apart. Asking the first scene again afterwards must still give its own service.
    engine::Scene other(registry);
    EXPECT_EQ(counter.Get(other), nullptr) << "asked of another scene";
    EXPECT_EQ(counter.Get(scene), &provided);
}

} // namespace
