/*
 * Two helpers for content checks: one looks for a collider with a given trigger flag, the other
 * reports an object without a Lifetime.
 */
#include "Scripts/AlliesChecks.h"

#include "Scripts/ContentChecks.h"

#include "platform/effects/Lifetime.h"
#include "platform/physics/Physics.h"

#include <string>

namespace game::checks {

bool HasColliderOfKind(const engine::SceneObject& object, bool trigger)
{
    // Looks at every collider, since an object may carry both kinds; without colliders the answer
    // is false for either flag.
    for (const auto* collider : object.GetComponents<engine::Collider>()) {
        if (collider->IsTrigger() == trigger) {
            return true;
        }
    }
    return false;
}

void CheckCleansUp(engine::ContentCheck& check, const engine::Component& owner, const engine::SceneObject& object,
                   std::string_view what)
{
    if (object.GetComponent<engine::Lifetime>() == nullptr) {
        check.Error(owner, owner.Type()->name + ": " + std::string(what) + " " + Quoted(object.Name()) +
                               " needs a Lifetime; one that misses or flies off would stay in the battle for good");
    }
}

} // namespace game::checks
