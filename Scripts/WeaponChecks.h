#pragma once

#include "platform/effects/Lifetime.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

/// What the upgrade weapons' content checks share.
namespace game::weaponchecks {

/// Whether the object carries a trigger collider.
inline bool HasTrigger(const engine::SceneObject& object)
{
    for (const auto* collider : object.GetComponents<engine::Collider>()) {
        if (collider->IsTrigger()) {
            return true;
        }
    }
    return false;
}

/// Whether clones of the object go by themselves after a while.
inline bool GoesByItself(const engine::SceneObject& object)
{
    return object.GetComponent<engine::Lifetime>() != nullptr;
}

/// Whether the object sits on a canvas: part of the user interface, so of the
/// upgrade panel that every battle clones afresh.
inline bool OnCanvas(const engine::SceneObject& object)
{
    for (const engine::SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        if (o->GetComponent<engine::Canvas>() != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace game::weaponchecks
