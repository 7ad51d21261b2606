/*
 * Stuns enemies that enter the wall's trigger by handing the contact to their StanEnemy component.
 * The content check insists on a trigger because no other kind of contact is handled here.
 */
#include "Scripts/Brick.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/StanEnemy.h"
#include "Scripts/WeaponChecks.h"

namespace game {

namespace {

/// What the Brick expects of the file that carries it.
void SceneContract(const Brick& wall, engine::ContentCheck& check)
{
    if (!weaponchecks::HasTrigger(wall.Object())) {
        check.Error(wall, "Brick: a wall needs a trigger collider on its own object; enemies are stunned when they enter it");
    }
}

} // namespace

void Brick::Describe(engine::TypeBuilder<Brick>& t) { t.Check(SceneContract); }

void Brick::TriggerContact(const engine::Contact& contact)
{
    if (contact.other == nullptr || !contact.other->CompareTag("Enemy")) {
        return;
    }
    // The tag alone is not enough: tagged objects without StanEnemy are left untouched.
    if (auto* stun = contact.other->GetComponent<StanEnemy>()) {
        stun->Stan();
    }
}

} // namespace game
