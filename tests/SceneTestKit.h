#pragma once

// A small test context for the scene core: a registry with the fixture
// component types, a scene, an event log and a fixed-step frame driver.

#include "platform/math/Math.h"
#include "platform/scene/Scene.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::scenetest {

inline constexpr float kFrame = 1.0f / 60.0f;
inline constexpr float kTolerance = 1e-4f;

inline testing::AssertionResult Near(glm::vec3 actual, glm::vec3 expected, float tolerance = kTolerance)
{
    if (glm::length(actual - expected) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

inline testing::AssertionResult NearColour(glm::vec4 actual, glm::vec4 expected, float tolerance = kTolerance)
{
    if (glm::length(actual - expected) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
                                       << ") vs (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
                                       << expected.a << ")";
}

// Two quaternions are the same rotation when q == ±p.
inline testing::AssertionResult SameRotation(glm::quat actual, glm::quat expected)
{
    if (std::abs(std::abs(glm::dot(actual, expected)) - 1.0f) <= kTolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.w << ", " << actual.x << ", " << actual.y << ", " << actual.z
                                       << ") vs (" << expected.w << ", " << expected.x << ", " << expected.y << ", "
                                       << expected.z << ")";
}

inline glm::quat Yawed(float degrees) { return YawRotation(degrees); }

/// Writes "label:event" for each of its events into the current log, then
/// runs `hook` with the event's name, so a case can act inside any event.
class Probe : public Component {
public:
    std::string label = "p";
    int value = 0;
    int ticks = 0;
    int physicsSteps = 0;
    float lastDelta = -1.0f;
    glm::vec3 activatedAt{0.0f};
    /// Physics steps are logged only when asked for: most cases are about the rest.
    bool logPhysics = false;
    std::function<void(Probe&, std::string_view)> hook;

    static inline std::vector<std::string>* log = nullptr;

    static void Describe(TypeBuilder<Probe>& t)
    {
        t.Field("label", &Probe::label).Field("value", &Probe::value).Field("logPhysics", &Probe::logPhysics);
        t.Operation("Bump", &Probe::Bump);
    }

    void Bump()
    {
        ++value;
        Note("bump");
    }

    void Note(std::string_view event)
    {
        if (log != nullptr) {
            log->push_back(label + ":" + std::string(event));
        }
        if (hook) {
            // The hook may replace itself; keep it alive while it runs.
            auto run = hook;
            run(*this, event);
        }
    }

protected:
    void Created() override { Note("created"); }
    void Activated() override
    {
        activatedAt = GetTransform().Position();
        Note("activated");
    }
    void Deactivated() override { Note("deactivated"); }
    void FirstRun() override { Note("first"); }
    void Tick(float deltaTime) override
    {
        ++ticks;
        lastDelta = deltaTime;
        Note("tick");
    }
    void TriggerContact(const Contact&) override { Note("trigger"); }
    void CollisionContact(const Contact&) override { Note("collision"); }
    void PhysicsStep() override
    {
        ++physicsSteps;
        if (logPhysics) {
            Note("physics");
        }
    }
};

/// Runs `act` on the first `event` of the probe it is set on, once.
inline std::function<void(Probe&, std::string_view)> Once(std::string event, std::function<void(Probe&)> act)
{
    auto done = std::make_shared<bool>(false);
    return [event = std::move(event), act = std::move(act), done](Probe& p, std::string_view e) {
        if (!*done && e == event) {
            *done = true;
            act(p);
        }
    };
}

/// Counts fixed steps and records them in the log, to check the frame order.
class StepCounter : public SceneService {
public:
    int steps = 0;
    float lastStep = 0.0f;
    std::vector<std::string>* log = nullptr;

    void FixedStep(Scene&, float step) override
    {
        ++steps;
        lastStep = step;
        if (log != nullptr) {
            log->push_back("world:step");
        }
    }
    void LateFrame(Scene&, float) override
    {
        if (log != nullptr) {
            log->push_back("world:late");
        }
    }
};

struct Types {
    Registry registry;
    Types() { registry.Add<Probe>("Probe"); }
};

/// The base of the scene test fixtures: a scene with the Probe type and a log.
class SceneKit : public ::testing::Test {
public:
    Types types;
    std::vector<std::string> log;
    Scene scene{types.registry};

    SceneKit() { Probe::log = &log; }
    ~SceneKit() override { Probe::log = nullptr; }

    void Frames(int count, float frameTime = kFrame)
    {
        for (int i = 0; i < count; ++i) {
            scene.Frame(frameTime);
        }
    }

    /// One frame, with a "--" line in the log before it.
    void Frame(float frameTime = kFrame)
    {
        log.emplace_back("--");
        scene.Frame(frameTime);
    }

    void Mark(std::string line) { log.push_back(std::move(line)); }

    /// The log so far; the log starts empty again.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    /// Adds a Probe that logs under `label` from its first event on. A disabled
    /// probe is disabled before its object joins the scene, so the object
    /// must not be active in the scene yet.
    Probe& AddProbe(SceneObject& object, std::string label, bool enabled = true)
    {
        auto made = std::make_unique<Probe>();
        made->label = std::move(label);
        auto& p = static_cast<Probe&>(object.AddComponent(std::move(made), *types.registry.Find<Probe>()));
        if (!enabled) {
            EXPECT_FALSE(object.ActiveInScene()) << "a disabled probe needs an object outside the scene";
            p.SetEnabled(false);
        }
        return p;
    }
};

using Lines = std::vector<std::string>;

/// Names a parameterised case after the `name` of its table row.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param)
{
    return param.param.name;
}

} // namespace engine::scenetest
