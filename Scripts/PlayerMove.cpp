/*
 * Moves a rigid body from a joystick and keeps a separate legs model under it. PhysicsStep writes
 * the stick into the body's velocity, while Tick only poses the legs: it compares the run
 * direction with the upper body's yaw, picks forward or backward running, then copies the player's
 * position to the legs. FirstRun looks up the body and the animator that those two steps use. The
 * animator gets two separate inputs: the sign of RunSpeed from Tick and the overall playback speed
 * from PhysicsStep.
 */
#include "Scripts/PlayerMove.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/Health.h"
#include "Scripts/Shooting.h"

#include "platform/animation/Animator.h"
#include "platform/log/Log.h"
#include "platform/math/Math.h"
#include "platform/physics/Physics.h"

#include <cmath>

namespace game {

namespace {

// A small margin above zero, so that slight leftover drift still counts as standing.
constexpr float kStandingSpeed = 0.01f;
constexpr float kRunPlayback = 1.3f;
// SceneContract spells this parameter name out again in its check, so the two must change
// together.
constexpr const char* kRunSpeed = "RunSpeed";

/// The yaw of the rotation that looks along a horizontal direction (0 for none).
float LookYaw(glm::vec3 direction)
{
    // A near-zero direction has no meaningful yaw, so it never reaches engine::Yaw; a stick at
    // rest compares as yaw 0.
    return glm::length(direction) > engine::kDirectionEpsilon ? engine::Yaw(direction) : 0.0f;
}

// The checks are independent, so one pass can report several problems; only missing legs end it
// early, because the rest dereferences them.
void SceneContract(const PlayerMove& move, engine::ContentCheck& check)
{
    const engine::SceneObject& player = move.Object();
    if (!player.CompareTag("Player")) {
        check.Error(move, "PlayerMove: the player must be tagged \"Player\" (enemies, the camera and the spawner find it by that tag), not " +
                              checks::Quoted(player.Tag()));
    }
    if (player.GetComponent<engine::RigidBody>() == nullptr) {
        check.Error(move, "PlayerMove: the player needs a RigidBody on its own object; its velocity is what the stick sets");
    }
    if (player.GetComponent<Health>() == nullptr) {
        check.Error(move, "PlayerMove: the player needs a Health component, which turns touches by enemies into damage");
    }
    if (move._joystick.Get() == nullptr) {
        check.Error(move, "PlayerMove._joystick: set it to the on-screen Joystick");
    }
    const engine::SceneObject* upper = player.Child(0);
    if (upper == nullptr || upper->GetComponent<Shooting>() == nullptr) {
        check.Error(move, "PlayerMove: the player's first child must be the upper body carrying the gun (Shooting); the legs compare the run direction with its yaw");
    }
    const engine::SceneObject* legs = move.legs.Get();
    if (legs == nullptr) {
        check.Error(move, "PlayerMove.legs: set it to the legs model");
        return;
    }
    if (legs == &player || legs->IsDescendantOf(player)) {
        check.Error(move, "PlayerMove.legs: the legs model must not be the player or one of its children; it is moved onto the player every frame");
    }
    const engine::SceneObject* model = legs->Child(0);
    const engine::SceneObject* animated = model != nullptr ? model->Child(0) : nullptr;
    const auto* animator = animated != nullptr ? animated->GetComponent<engine::Animator>() : nullptr;
    if (animator == nullptr) {
        check.Error(move, "PlayerMove.legs: " + checks::Quoted(legs->Name()) +
                              " needs an Animator two levels down, on the first child of its first child");
    } else if (!animator->HasParameter("RunSpeed")) {
        check.Error(move, "PlayerMove.legs: the legs' Animator does not use the float \"RunSpeed\" that runs the legs forwards and backwards");
    }
}

} // namespace

void PlayerMove::Describe(engine::TypeBuilder<PlayerMove>& t)
{
    t.Field("_joystick", &PlayerMove::_joystick)
        .Field("speed", &PlayerMove::speed)
        .Field("legs", &PlayerMove::legs)
        .Field("_rigidBody", &PlayerMove::_rigidBody)
        .Field("_animator", &PlayerMove::_animator);
    t.Check(SceneContract);
}

// A link missing on the way to the body or the animator leaves that reference empty, and Tick and
// PhysicsStep test for it before each use. The two-level walk must stay the same as the one in
// SceneContract.
void PlayerMove::FirstRun()
{
    _rigidBody = GetComponent<engine::RigidBody>();
    if (engine::SceneObject* legsObject = legs.Get()) {
        engine::SceneObject* model = legsObject->Child(0);
        engine::SceneObject* animated = model != nullptr ? model->Child(0) : nullptr;
        _animator = animated != nullptr ? animated->GetComponent<engine::Animator>() : nullptr;
    }
}

glm::vec2 PlayerMove::Stick() const
{
    const engine::Joystick* joystick = _joystick.Get();
    return joystick != nullptr ? joystick->Direction() : glm::vec2(0.0f);
}

void PlayerMove::Tick(float deltaTime)
{
    const glm::vec2 stick = Stick();
    const glm::vec3 run(stick.x, 0.0f, stick.y);

    const float a = LookYaw(run);
    // The upper body turns with the gun; without one, the player itself.
    const engine::SceneObject* upper = Object().Child(0);
    const float b = engine::YawOf(upper != nullptr ? upper->GetTransform().Rotation() : GetTransform().Rotation());
    const float d = std::fabs(a - b);
    engine::log::Debug("{0}", d);

    engine::SceneObject* legsObject = legs.Get();
    engine::Animator* animator = _animator.Get();
    // The yaw gap is not wrapped, so both ends of the range mean nearly the same way: yaws 350 and
    // 10 give 340 and run forwards, while 180 and 0 give 180 and run backwards. At exactly 90 or
    // 270 neither branch runs, and the legs keep their last rotation and RunSpeed.
    if (d < 90.0f || (d > 270.0f && d <= 360.0f)) {
        if (legsObject != nullptr) {
            legsObject->GetTransform().SetRotation(engine::LookRotation(run));
        }
        if (animator != nullptr) {
            animator->SetFloat(kRunSpeed, 1.0f);
        }
    } else if (d > 90.0f && d < 270.0f) {
        // Running away from the aim: the legs face the aim and run backwards.
        if (legsObject != nullptr) {
            // The legs take the opposite of the run direction, not the aim itself: a run towards
            // yaw 150 with the aim at 0 turns them to 330.
            legsObject->GetTransform().SetRotation(engine::LookRotation(-run));
        }
        if (animator != nullptr) {
            animator->SetFloat(kRunSpeed, -1.0f);
        }
    }

    // Outside both branches, so the legs follow the player even in a frame that leaves their
    // rotation alone.
    if (legsObject != nullptr) {
        legsObject->GetTransform().SetPosition(GetTransform().Position());
    }
}

void PlayerMove::PhysicsStep()
{
    engine::RigidBody* body = _rigidBody.Get();
    if (body == nullptr) {
        return;
    }
    const glm::vec2 stick = Stick();
    // Only the horizontal part comes from the stick; the vertical velocity is passed through so
    // that falling goes on undisturbed. With speed 5, a stick of (0.6, 0.8) gives 3 along x and 4
    // along z.
    body->SetVelocity(glm::vec3(stick.x * speed, body->Velocity().y, stick.y * speed));

    if (engine::Animator* animator = _animator.Get()) {
        // Playback speed 0 freezes the pose. The length includes the vertical part, so a falling
        // body keeps the legs moving even with the stick at rest.
        animator->SetSpeed(glm::length(body->Velocity()) < kStandingSpeed ? 0.0f : kRunPlayback);
    }
}

} // namespace game
