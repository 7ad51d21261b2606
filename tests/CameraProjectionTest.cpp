#include "platform/Engine.h"
#include "platform/effects/Camera.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <memory>

namespace {

/// The main camera as the real content has it: a tagged object that may
/// carry no Camera component at all (the renderer then uses a default lens).
struct ProjectionScene {
    engine::Registry registry;
    std::unique_ptr<engine::Scene> scene;
    static constexpr glm::vec2 kWindow{540.0f, 960.0f};

    ProjectionScene()
    {
        engine::RegisterEngineTypes(registry);
        scene = std::make_unique<engine::Scene>(registry);
    }
    engine::SceneObject& Eye(const char* name, glm::vec3 at, float pitchDegrees)
    {
        engine::SceneObject& o = scene->CreateObject(name);
        o.GetTransform().SetPosition(at);
        o.GetTransform().SetRotation(glm::angleAxis(glm::radians(pitchDegrees), glm::vec3(1.0f, 0.0f, 0.0f)));
        return o;
    }
};

TEST(CameraProjection, ThroughTheMainCameraWithOrWithoutALens)
{
    const glm::vec3 world(2.0f, 0.0f, 3.0f);
    {
        // Tagged, no lens: a default lens at the tagged object.
        ProjectionScene s;
        engine::SceneObject& main = s.Eye("Main", {0.0f, 21.0f, -12.0f}, 60.0f);
        main.SetTag("MainCamera");
        const auto seen = engine::ProjectThroughMainCamera(*s.scene, world, ProjectionScene::kWindow);
        ASSERT_TRUE(seen.has_value());
        auto& lens = main.AddComponent<engine::Camera>();
        const engine::WindowPoint expected = engine::ProjectToWindow(lens, world, ProjectionScene::kWindow);
        EXPECT_TRUE(seen->inFront);
        EXPECT_NEAR(seen->position.x, expected.position.x, 1e-3f);
        EXPECT_NEAR(seen->position.y, expected.position.y, 1e-3f);
        // Its own lens counts once it has one.
        lens.fieldOfView = 20.0f;
        const auto narrow = engine::ProjectThroughMainCamera(*s.scene, world, ProjectionScene::kWindow);
        ASSERT_TRUE(narrow.has_value());
        EXPECT_GT(std::abs(narrow->position.x - 270.0f), std::abs(seen->position.x - 270.0f));
    }
    {
        // No tag: the first Camera.
        ProjectionScene s;
        engine::SceneObject& other = s.Eye("Other", {0.0f, 20.0f, 0.0f}, 90.0f);
        auto& lens = other.AddComponent<engine::Camera>();
        const auto seen = engine::ProjectThroughMainCamera(*s.scene, world, ProjectionScene::kWindow);
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->position, engine::ProjectToWindow(lens, world, ProjectionScene::kWindow).position);
    }
    {
        ProjectionScene s;
        EXPECT_FALSE(engine::ProjectThroughMainCamera(*s.scene, world, ProjectionScene::kWindow).has_value());
    }
}

} // namespace
