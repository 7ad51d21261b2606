#pragma once

#include "Scripts/GameTypes.h"
#include "platform/Engine.h"
#include "platform/ads/Ads.h"
#include "platform/audio/Audio.h"
#include "platform/calendar/Calendar.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/purchases/Purchases.h"
#include "platform/random/Random.h"
#include "platform/scene/Scene.h"
#include "platform/store/Store.h"
#include "platform/ui/Ui.h"

#include <memory>
#include <string>

/// A whole game world for component tests: a scene with every engine and game
/// type registered, the engine services (physics, user interface, input,
/// silent audio, test adverts and store), an in-memory store, a seeded random
/// stream and a calendar on a settable clock. Frames run at a fixed 1/60 s.
struct GameTestContext {
    static constexpr float kFrame = 1.0f / 60.0f;

    engine::Registry registry;
    engine::MemoryStore store;
    engine::Random random{20261223};
    engine::TestClock clock{engine::DateTime{2026, 12, 23, 10, 0, 0}};
    engine::Calendar calendar{clock};
    std::unique_ptr<engine::Scene> scene;

    GameTestContext()
    {
        engine::RegisterEngineTypes(registry);
        game::RegisterGameTypes(registry);
        scene = std::make_unique<engine::Scene>(registry);
        scene->ProvideService<engine::KeyValueStore>(&store);
        scene->ProvideService<engine::Random>(&random);
        scene->ProvideService<engine::Calendar>(&calendar);
        engine::AddEngineServices(*scene);
    }
    GameTestContext(const GameTestContext&) = delete;
    GameTestContext& operator=(const GameTestContext&) = delete;

    engine::Scene& Scene() { return *scene; }
    engine::PhysicsWorld& Physics() { return *scene->Service<engine::PhysicsWorld>(); }
    engine::InputService& Input() { return *scene->Service<engine::InputService>(); }
    engine::UiService& Ui() { return *scene->Service<engine::UiService>(); }
    engine::SilentAudioBackend& Audio() { return *static_cast<engine::SilentAudioBackend*>(scene->Service<engine::AudioBackend>()); }
    engine::TestAdService& Ads() { return *static_cast<engine::TestAdService*>(scene->Service<engine::AdService>()); }
    engine::TestStore& Purchases() { return *static_cast<engine::TestStore*>(scene->Service<engine::PurchaseService>()); }

    /// A new active object at the root or under `parent`, at a world position.
    engine::SceneObject& Object(std::string name, engine::SceneObject* parent = nullptr, glm::vec3 position = glm::vec3(0.0f))
    {
        engine::SceneObject& o = scene->CreateObject(std::move(name), parent);
        o.GetTransform().SetPosition(position);
        return o;
    }
    /// A static box tagged "Ground" whose top face is at y = 0.
    engine::SceneObject& Ground(float halfExtent = 100.0f)
    {
        engine::SceneObject& g = Object("Ground", nullptr, glm::vec3(0.0f, -0.5f, 0.0f));
        g.SetTag("Ground");
        g.AddComponent<engine::BoxCollider>().SetSize(glm::vec3(halfExtent * 2.0f, 1.0f, halfExtent * 2.0f));
        return g;
    }

    void Frame(float frameTime = kFrame) { scene->Frame(frameTime); }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Frame();
        }
    }
    /// Runs whole frames of 1/60 s until `seconds` of frame time have passed.
    void Seconds(float seconds) { Frames(static_cast<int>(seconds * 60.0f + 0.5f)); }
};

/// An object that is not active yet, at the root or under `parent`, at a
/// world position: its fields can be set before its components come alive,
/// as a scene file builds objects.
inline engine::SceneObject& Pending(GameTestContext& ctx, std::string name, engine::SceneObject* parent = nullptr,
                                    glm::vec3 position = glm::vec3(0.0f))
{
    engine::SceneObject& o = ctx.Object(std::move(name), parent, position);
    o.SetActive(false);
    return o;
}
