/*
 * Gives the components' content checks their common tools: walking object trees, finding colliders
 * and animators, and testing buttons and projectile templates. The tree walks take a callback and
 * have no early exit, so searches built on them gather their result in a captured variable. The
 * lookup helpers return their findings for the caller to report, while CheckProjectile writes
 * errors into the ContentCheck itself.
 */
#include "Scripts/ContentChecks.h"

#include "Scripts/Aiming.h"
#include "Scripts/Bullet.h"
#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Ui.h"

namespace game::checks {

using engine::SceneObject;

std::string Quoted(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

void WalkObjects(const SceneObject& object, const std::function<void(const SceneObject&)>& visit)
{
    // Visiting before descending gives the parents-first order. The recursion goes as deep as the
    // object tree.
    visit(object);
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            WalkObjects(*child, visit);
        }
    }
}

void WalkFile(const engine::ContentCheck& check, const std::function<void(const SceneObject&)>& visit)
{
    for (const SceneObject* root : check.Roots()) {
        if (root != nullptr) {
            WalkObjects(*root, visit);
        }
    }
}

const engine::Collider* FirstCollider(const SceneObject& object) { return object.GetComponent<engine::Collider>(); }

bool HasCollider(const SceneObject& object) { return FirstCollider(object) != nullptr; }

const engine::Animator* FirstChildAnimator(const SceneObject& object)
{
    // Only the first child is examined; an animator on the object itself or on a later child is
    // not found.
    const SceneObject* first = object.Child(0);
    return first != nullptr ? first->GetComponent<engine::Animator>() : nullptr;
}

std::string MissingParameters(const engine::Animator& animator, std::initializer_list<const char*> wanted)
{
    std::string missing;
    for (const char* name : wanted) {
        if (!animator.HasParameter(name)) {
            // The separator is added only after a first name, so two missing names read "isRun",
            // "Granade" with no leading comma.
            missing += (missing.empty() ? "" : ", ") + Quoted(name);
        }
    }
    return missing;
}

bool HasButtonCalling(const SceneObject& root, std::string_view operation)
{
    bool found = false;
    WalkObjects(root, [&](const SceneObject& object) {
        if (const auto* button = object.GetComponent<engine::Button>()) {
            for (const std::string& bound : button->operations) {
                // The size test keeps the subtraction below from wrapping around. The match is on
                // the ending alone: "Walls.AddBrick" satisfies "AddBrick", but so would
                // "ReAddBrick", and an empty operation matches any binding.
                if (bound.size() >= operation.size() &&
                    bound.compare(bound.size() - operation.size(), operation.size(), operation) == 0) {
                    found = true;
                }
            }
        }
    });
    return found;
}

void CheckProjectile(engine::ContentCheck& check, const engine::Component& gun, const SceneObject* projectile,
                     bool needsBullet, std::string_view field)
{
    const std::string where = gun.Type()->name + "." + std::string(field);
    if (projectile == nullptr) {
        check.Error(gun, where + ": no projectile template is set; the gun clones it for every shot");
        // The checks below dereference the template, so a missing one ends here. The later ones do
        // not return, so one pass can report several problems.
        return;
    }
    if (projectile->GetComponent<engine::RigidBody>() == nullptr) {
        check.Error(gun,
                    where + ": " + Quoted(projectile->Name()) + " has no RigidBody; every shot is pushed by a force");
    }
    if (needsBullet && projectile->GetComponent<Bullet>() == nullptr) {
        check.Error(gun, where + ": " + Quoted(projectile->Name()) +
                             " has no Bullet component; the gun writes its damage there and contacts route it");
    }
    // Applies whenever a Bullet is present, even if needsBullet is false.
    if (projectile->GetComponent<Bullet>() != nullptr) {
        for (const auto* collider : projectile->GetComponents<engine::Collider>()) {
            // Any layer bit besides the ignored one counts as an error. If the ignored bit were 4,
            // a group of 6 would leave 2 and be reported, while 4 leaves 0 and passes.
            if ((collider->LayerGroup() & ~aiming::kRayIgnoredLayer) != 0) {
                check.Error(gun, where + ": the collider of " + Quoted(projectile->Name()) + " has layerGroup " +
                                     std::to_string(collider->layerGroup) + "; put bullets in layer " +
                                     std::to_string(aiming::kRayIgnoredLayer) + " only, which muzzle rays look past");
                // One message per template is enough, so further colliders are not examined.
                break;
            }
        }
    }
}

} // namespace game::checks
