#pragma once

// A scene with the presentation types, animators made in it on a fresh
// object, and frames run at 60 a second.
#include "platform/Engine.h"
#include "platform/animation/Animator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr float kAnimatorFrame = 1.0f / 60.0f;

struct AnimatorFixture : ::testing::Test {
    engine::Registry registry;
    std::unique_ptr<engine::Scene> scene;

    AnimatorFixture()
    {
        engine::RegisterPresentationTypes(registry);
        scene = std::make_unique<engine::Scene>(registry);
    }

    engine::Animator& Make(std::vector<std::string> states, std::vector<std::string> transitions)
    {
        engine::Animator& a = scene->CreateObject("Body").AddComponent<engine::Animator>();
        a.states = std::move(states);
        a.transitions = std::move(transitions);
        return a;
    }
    void Frames(int n, float dt = kAnimatorFrame)
    {
        for (int i = 0; i < n; ++i) {
            scene->Frame(dt);
        }
    }
};

} // namespace testsupport
