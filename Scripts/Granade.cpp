/*
 * Takes a grenade from landing to blast. The first trigger contact with the ground freezes the
 * body, shows the marker and starts the fuse; Explode then clones the effect, searches a sphere
 * for the player, sends the hit to HealthController and destroys the grenade. Explode is also a
 * registered operation, so it can run without a landing.
 */
#include "Scripts/Granade.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/HealthController.h"

#include "platform/physics/Physics.h"

namespace game {

namespace {

constexpr float kFuse = 2.0f;
constexpr float kBlastRadius = 3.0f;
// A fraction of a full health bar, before HealthController scales it by damageKoaf: at a factor of
// 1 it takes a bar of 0.5 down to 0.2.
constexpr float kBlastDamage = 0.3f;

} // namespace

void Granade::TriggerContact(const engine::Contact& contact)
{
    // One landing per grenade: a second patch of ground must not light a second fuse.
    if (landed_ || contact.other == nullptr || !contact.other->CompareTag("Ground")) {
        return;
    }
    landed_ = true;
    // The grenade's collider is a trigger and does not rest on the ground, so without this the
    // body would fall on through it while the fuse burns.
    if (auto* body = GetComponent<engine::RigidBody>()) {
        body->SetKinematic(true);
    }
    // The identity rotation undoes any turn the marker took over from the grenade in flight.
    if (engine::SceneObject* marker = Object().Child(0)) {
        marker->GetTransform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        marker->SetActive(true);
    }
    After(kFuse, &Granade::Explode);
}

void Granade::Explode()
{
    // Guards against a second call before a pending destroy is carried out, which would clone
    // another effect and deal the damage again.
    if (Object().IsDestroyPending()) {
        return;
    }
    const glm::vec3 centre = GetTransform().Position();
    if (engine::ParticleEffect* effect = explode.Get()) {
        engine::SceneObject& blast = GetScene().Clone(effect->Object(), centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        blast.GetTransform().SetLocalScale(glm::vec3(1.5f));
        // Switched on explicitly, so the effect being cloned may itself be kept inactive.
        blast.SetActive(true);
    }
    if (const engine::PhysicsWorld* world = engine::PhysicsWorld::Of(GetScene())) {
        for (const engine::Collider* collider : world->OverlapSphere(centre, kBlastRadius)) {
            if (collider->Object().CompareTag("Player")) {
                // One hit, however many of the player's colliders the blast reaches.
                if (HealthController* controller = HealthController::singletone) {
                    controller->GetDamage(kBlastDamage);
                }
                break;
            }
        }
    }
    GetScene().Destroy(Object());
}

namespace {

void SceneContract(const Granade& grenade, engine::ContentCheck& check)
{
    if (grenade.explode.Get() == nullptr) {
        check.Error(grenade, "Granade.explode: set it to the explosion effect cloned when the grenade goes off");
    }
    const engine::SceneObject* marker = grenade.Object().Child(0);
    if (marker == nullptr || marker->ActiveSelf()) {
        check.Error(grenade, "Granade: the grenade's first child is its landing marker and must start hidden");
    }
    const auto* collider = checks::FirstCollider(grenade.Object());
    if (collider == nullptr || !collider->IsTrigger()) {
        check.Error(grenade, "Granade: a grenade needs a trigger collider; it lands on a trigger contact with the \"Ground\"");
    }
}

} // namespace

void Granade::Describe(engine::TypeBuilder<Granade>& t)
{
    t.Field("explode", &Granade::explode);
    t.Operation("Explode", &Granade::Explode);
    t.Check(SceneContract);
}

} // namespace game
