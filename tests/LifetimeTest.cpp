/*
 * Checks that Lifetime counts scaled time on an active clone and destroys it when its seconds run
 * out, leaving the inactive template alone.
 */
#include "platform/effects/Lifetime.h"

#include "platform/Engine.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Lifetime, DestroysAClonedShotAfterItsSecondsButNeverItsTemplate)
{
    Registry registry;
    RegisterEngineTypes(registry);
    Scene scene(registry);
    SceneObject& shot = scene.CreateObject("Shot");
    shot.SetActive(false);
    shot.AddComponent<Lifetime>().seconds = 0.5f;

    ObjectRef copy = scene.Clone(shot, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    copy->SetActive(true);
    // 29 frames make 0.483 s. The two frames after the check reach 0.517 s, one more than the
    // exact 30, so rounding cannot decide the result.
    for (int frame = 0; frame < 29; ++frame) {
        scene.Frame(1.0f / 60.0f);
    }
    EXPECT_TRUE(copy.IsLive()) << "gone before half a second";
    scene.Frame(1.0f / 60.0f);
    scene.Frame(1.0f / 60.0f);
    EXPECT_FALSE(copy.IsLive());
    EXPECT_TRUE(shot.Ref().IsLive());

    // Paused time keeps a shot alive.
    ObjectRef paused = scene.Clone(shot, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    paused->SetActive(true);
    scene.SetTimeScale(0.0f);
    for (int frame = 0; frame < 120; ++frame) {
        scene.Frame(1.0f / 60.0f);
    }
    EXPECT_TRUE(paused.IsLive());
}
