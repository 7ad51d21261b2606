/*
 * Drives a timed bombing run that starts whenever its object is switched on. Activated places the
 * helicopter and clears the pass clock; Tick moves it, releases a bomb from both points at each
 * interval and, once the pass time is over, puts it back and switches the object off. Another run
 * needs another activation.
 */
#include "Scripts/HelicopterAttack.h"

#include "platform/physics/Physics.h"

namespace game {

void HelicopterAttack::Describe(engine::TypeBuilder<HelicopterAttack>& t)
{
    t.Field("startPoint", &HelicopterAttack::startPoint)
        .Field("speed", &HelicopterAttack::speed)
        .Field("bomb", &HelicopterAttack::bomb)
        .Field("bombSpawner", &HelicopterAttack::bombSpawner)
        .Field("bombSpawner2", &HelicopterAttack::bombSpawner2)
        .Field("timer", &HelicopterAttack::timer)
        .Field("timer2", &HelicopterAttack::timer2);
}

void HelicopterAttack::Activated()
{
    MoveToStart();
    // `timer` is left as the last pass ended it: the first drop may come early.
    timer2 = 0.0f;
}

void HelicopterAttack::Tick(float deltaTime)
{
    timer += deltaTime;
    timer2 += deltaTime;
    engine::Transform& self = GetTransform();
    // Scaled by the frame time, so the path does not depend on the frame rate: 100 units per
    // second over 4 seconds is about 400 units.
    self.SetPosition(self.Position() - self.Right() * (speed * deltaTime));
    if (timer >= kDropInterval) {
        Drop(bombSpawner);
        Drop(bombSpawner2);
        // Set to zero rather than reduced by the interval, so a long frame gives one drop per
        // point, not several to catch up.
        timer = 0.0f;
    }
    if (timer2 > kPassTime) {
        MoveToStart();
        Object().SetActive(false);
    }
}

void HelicopterAttack::MoveToStart()
{
    if (engine::Transform* start = startPoint.Get()) {
        GetTransform().SetPosition(start->Position());
    }
}

void HelicopterAttack::Drop(const engine::ObjectRef& point)
{
    engine::SceneObject* source = bomb.Get();
    engine::SceneObject* at = point.Get();
    if (source == nullptr || at == nullptr) {
        return;
    }
    // The template's own rotation; the bombs stay out of the level root.
    engine::SceneObject& clone = GetScene().Clone(*source, at->GetTransform().Position(), source->GetTransform().Rotation());
    clone.SetActive(true);
    if (auto* body = clone.GetComponent<engine::RigidBody>()) {
        body->AddForce(-clone.GetTransform().Right() * kBombPush);
    }
}

} // namespace game
