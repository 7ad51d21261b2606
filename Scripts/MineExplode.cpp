/*
 * Sets off a mine when something tagged Enemy touches its trigger. TriggerContact calls Explode,
 * which collects the colliders around the mine, clones the effect, stuns the enemies found and
 * destroys the mine. SceneContract reports content that lacks the references, trigger or lifetimes
 * this depends on.
 */
#include "Scripts/MineExplode.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/WeaponChecks.h"

#include "platform/math/Math.h"

namespace game {

namespace {

/// What the MineExplode expects of the file that carries it.
void SceneContract(const MineExplode& mine, engine::ContentCheck& check)
{
    if (mine.explode.Get() == nullptr) {
        check.Error(mine, "MineExplode.explode: set it to the explosion (a ParticleEffect) that every blast clones");
    }
    if (mine.mine.Get() != &mine.Object()) {
        check.Error(mine, "MineExplode.mine: set it to the mine itself (\".\"), so that each copy takes itself away");
    }
    if (mine._upgradeMine.Get() == nullptr) {
        check.Error(mine, "MineExplode._upgradeMine: set it to the UpgradeMine whose radius the blast reads");
    }
    if (!weaponchecks::HasTrigger(mine.Object())) {
        check.Error(mine, "MineExplode: a mine needs a trigger collider on its own object; enemies set it off by touching it");
    }
    if (!weaponchecks::GoesByItself(mine.Object())) {
        check.Error(mine, "MineExplode: give the mine a Lifetime; mines nobody touches would pile up over a long battle");
    }
    // A missing effect was reported above, so this rule covers only one that is set.
    if (const engine::ParticleEffect* effect = mine.explode.Get(); effect != nullptr && !weaponchecks::GoesByItself(effect->Object())) {
        check.Error(mine, "MineExplode.explode: give the explosion's object a Lifetime; every blast leaves a copy of it");
    }
}

} // namespace

void MineExplode::Describe(engine::TypeBuilder<MineExplode>& t)
{
    t.Field("explode", &MineExplode::explode).Field("mine", &MineExplode::mine).Field("_upgradeMine", &MineExplode::_upgradeMine);
    t.Check(SceneContract);
}

void MineExplode::TriggerContact(const engine::Contact& contact)
{
    // A blown mine is pending destruction, so a second enemy touching it in
    // the same step is not delivered: one blast per mine.
    if (contact.other != nullptr && contact.other->CompareTag("Enemy")) {
        Explode();
    }
}

void MineExplode::Explode()
{
    engine::Scene& scene = GetScene();
    const glm::vec3 centre = GetTransform().Position();
    const UpgradeMine* upgrade = _upgradeMine.Get();
    // Without an UpgradeMine the blast uses the starting radius plus the margin, so it still has a
    // reach.
    const float reach = upgrade != nullptr ? upgrade->BlastRadius() : UpgradeMine::kStartRadius + UpgradeMine::kBlastMargin;
    // Emptied up front, so that without a physics world the loop below finds nobody to stun; the
    // effect still shows and the mine still goes.
    hits_.clear();
    if (const auto* world = scene.Service<engine::PhysicsWorld>()) {
        world->OverlapSphere(centre, reach, hits_);
    }

    if (const engine::ParticleEffect* effect = explode.Get()) {
        // The identity rotation (glm takes w first) keeps the effect upright however the mine
        // lies. SetActive shows the copy even if the source object is kept inactive.
        scene.Clone(effect->Object(), centre + engine::kUp * kEffectLift, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)).SetActive(true);
    }
    // The enemy that touched the mine is inside the sphere and is stunned too.
    for (const engine::Collider* collider : hits_) {
        engine::SceneObject& other = collider->Object();
        if (!other.CompareTag("Enemy")) {
            continue;
        }
        // The tag alone is not enough: an object tagged Enemy without an EnemyMove is passed over.
        if (auto* enemy = other.GetComponent<EnemyMove>()) {
            enemy->Stan();
        }
    }
    // Destroys what the field refers to, not Object(). If a copy's field named another object,
    // this mine would stay and go off again at the next contact.
    scene.Destroy(mine);
}

} // namespace game
