#include "Scripts/Brick.h"

#include "Scripts/StanEnemy.h"

namespace game {

void Brick::TriggerContact(const engine::Contact& contact)
{
    if (contact.other == nullptr || !contact.other->CompareTag("Enemy")) {
        return;
    }
    if (auto* stun = contact.other->GetComponent<StanEnemy>()) {
        stun->Stan();
    }
}

} // namespace game
