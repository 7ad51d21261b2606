#pragma once

#include "GameTestContext.h"

#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// Small scenes for the progression tests (currencies, launch, gems, upgrade
/// panel, bosses), built the way a scene file builds them: an object is made
/// inactive, its fields are set, and only then does it come alive.
namespace progresstest {

/// The shared not-yet-active object (GameTestContext.h).
using ::Pending;

inline engine::Text& Label(GameTestContext& ctx, std::string name, engine::SceneObject* parent = nullptr)
{
    return ctx.Object(std::move(name), parent).AddComponent<engine::Text>();
}

inline engine::Image& Meter(GameTestContext& ctx, std::string name, float fill = 0.0f,
                            engine::SceneObject* parent = nullptr)
{
    engine::Image& image = ctx.Object(std::move(name), parent).AddComponent<engine::Image>();
    image.SetFillAmount(fill);
    return image;
}

/// The player: tagged "Player", a kinematic body and a capsule collider.
inline engine::SceneObject& Player(GameTestContext& ctx, glm::vec3 position = glm::vec3(0.0f, 1.0f, 0.0f))
{
    engine::SceneObject& player = ctx.Object("Player", nullptr, position);
    player.SetTag("Player");
    engine::RigidBody& body = player.AddComponent<engine::RigidBody>();
    body.isKinematic = true;
    body.useGravity = false;
    player.AddComponent<engine::CapsuleCollider>();
    return player;
}

/// A state machine with the boss's parameters: "Idle" until "isRun" is set,
/// then "Run" (and back).
inline engine::Animator& BossAnimator(engine::SceneObject& model)
{
    engine::Animator& animator = model.AddComponent<engine::Animator>();
    animator.states = {"Idle", "Run"};
    animator.transitions = {"Idle->Run: bool isRun true", "Run->Idle: bool isRun false"};
    animator.parameters = {"trigger Granade", "trigger Death"};
    return animator;
}

/// The active children of `parent` with that tag.
inline std::vector<engine::SceneObject*> ChildrenTagged(const engine::SceneObject& parent, std::string_view tag)
{
    std::vector<engine::SceneObject*> out;
    for (size_t i = 0; i < parent.ChildCount(); ++i) {
        engine::SceneObject* child = parent.Child(i);
        if (child != nullptr && child->ActiveInScene() && !child->IsDestroyPending() && child->CompareTag(tag)) {
            out.push_back(child);
        }
    }
    return out;
}

/// Live, active root objects with that name (clones keep their source's name).
inline std::vector<engine::SceneObject*> RootsNamed(engine::Scene& scene, std::string_view name)
{
    std::vector<engine::SceneObject*> out;
    for (engine::ObjectId id : scene.Roots()) {
        engine::SceneObject* o = scene.Get(id);
        if (o != nullptr && o->ActiveInScene() && !o->IsDestroyPending() && o->Name() == name) {
            out.push_back(o);
        }
    }
    return out;
}

} // namespace progresstest
