/*
 * Turns the first contact with the ground or an enemy into one delayed blast. TriggerContact picks
 * the fuse by tag, Land freezes the body and schedules Explode, and Explode clones the effect,
 * destroys enemies in range and finally its own object. One flag guards the landing and another
 * the blast, because Explode is also registered as an operation.
 */
#include "Scripts/SupportGranade.h"

#include "Scripts/BossMove.h"

#include "platform/physics/Physics.h"

namespace game {

void SupportGranade::Describe(engine::TypeBuilder<SupportGranade>& t)
{
    t.Field("explodeEffect", &SupportGranade::explodeEffect).Operation("Explode", &SupportGranade::Explode);
}

void SupportGranade::TriggerContact(const engine::Contact& contact)
{
    if (contact.other == nullptr) {
        return;
    }
    if (contact.other->CompareTag("Ground")) {
        Land(kGroundFuse);
    } else if (contact.other->CompareTag("Enemy")) {
        Land(kEnemyFuse);
    }
}

void SupportGranade::Land(float fuse)
{
    // Touching the ground and then an enemy half a second later still gives the 1 second fuse: the
    // second call ends here.
    if (landed_) {
        return;
    }
    landed_ = true;
    // Kinematic, so that forces no longer move it and the blast stays centred where it stuck.
    if (auto* body = GetComponent<engine::RigidBody>()) {
        body->SetKinematic(true);
    }
    if (engine::SceneObject* marker = Object().Child(0)) {
        marker->SetActive(true);
    }
    After(fuse, &SupportGranade::Explode);
}

void SupportGranade::Explode()
{
    if (exploded_) {
        return;
    }
    exploded_ = true;
    engine::Scene& scene = GetScene();
    const glm::vec3 centre = GetTransform().Position();
    if (engine::SceneObject* effect = explodeEffect.Get()) {
        engine::SceneObject& blast = scene.Clone(*effect, centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        blast.SetActive(true);
        blast.GetTransform().SetLocalScale(glm::vec3(kBlastScale));
    }
    if (const engine::PhysicsWorld* world = engine::PhysicsWorld::Of(scene)) {
        for (const engine::Collider* collider : world->OverlapSphere(centre, kBlastRadius)) {
            engine::SceneObject& object = collider->Object();
            if (object.CompareTag("Enemy") && object.GetComponent<BossMove>() == nullptr) {
                scene.Destroy(object);
            }
        }
    }
    scene.Destroy(Object());
}

} // namespace game
