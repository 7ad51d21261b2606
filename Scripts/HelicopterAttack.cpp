#include "Scripts/HelicopterAttack.h"

#include "Scripts/AlliesChecks.h"
#include "Scripts/BombMove.h"

#include "platform/physics/Physics.h"

namespace game {

namespace {

void SceneContract(const HelicopterAttack& helicopter, engine::ContentCheck& check)
{
    if (helicopter.startPoint.Get() == nullptr) {
        check.Error(helicopter, "HelicopterAttack.startPoint: set it to where each pass starts");
    }
    if (helicopter.bombSpawner.Get() == nullptr || helicopter.bombSpawner2.Get() == nullptr) {
        check.Error(helicopter, "HelicopterAttack: set bombSpawner and bombSpawner2 to the two drop points");
    }
    const engine::SceneObject* bomb = helicopter.bomb.Get();
    if (bomb == nullptr || bomb->GetComponent<BombMove>() == nullptr) {
        check.Error(helicopter, "HelicopterAttack.bomb: set it to a bomb template carrying BombMove");
    }
}

} // namespace

void HelicopterAttack::Describe(engine::TypeBuilder<HelicopterAttack>& t)
{
    t.Field("startPoint", &HelicopterAttack::startPoint)
        .Field("speed", &HelicopterAttack::speed)
        .Field("bomb", &HelicopterAttack::bomb)
        .Field("bombSpawner", &HelicopterAttack::bombSpawner)
        .Field("bombSpawner2", &HelicopterAttack::bombSpawner2)
        .Field("timer", &HelicopterAttack::timer)
        .Field("timer2", &HelicopterAttack::timer2);
    t.Check(SceneContract);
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
    self.SetPosition(self.Position() - self.Right() * (speed * deltaTime));
    if (timer >= kDropInterval) {
        Drop(bombSpawner);
        Drop(bombSpawner2);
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
    engine::SceneObject& clone =
        GetScene().Clone(*source, at->GetTransform().Position(), source->GetTransform().Rotation());
    clone.SetActive(true);
    if (auto* body = clone.GetComponent<engine::RigidBody>()) {
        body->AddForce(-clone.GetTransform().Right() * kBombPush);
    }
}

} // namespace game
