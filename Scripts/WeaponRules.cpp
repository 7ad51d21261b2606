/*
 * Checks brick walls against the launch that has to hide them and the levels they stand in.
 * WeaponRules hands out BrickRules, which takes the first LevelEnable found and holds the walls of
 * each BrickUpgrade against its switch-off list, then against its levels. Shapes are compared
 * through the axis-aligned boxes that ColliderBounds builds. Findings go to the ContentCheck as
 * errors; the scene objects are only read.
 */
#include "Scripts/WeaponRules.h"

#include "Scripts/BrickUpgrade.h"
#include "Scripts/LevelEnable.h"

#include "platform/physics/Physics.h"

#include <glm/common.hpp>

#include <algorithm>
#include <functional>
#include <string>

namespace game {

namespace {

using engine::ContentCheck;
using engine::SceneObject;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Parents come before their children, and no active state is tested here, so hiding a wall or a
// level does not exempt it.
void Walk(const SceneObject& object, const std::function<void(const SceneObject&)>& visit)
{
    visit(object);
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            Walk(*child, visit);
        }
    }
}

template <class T>
void ForEach(const ContentCheck& check, const std::function<void(const T&)>& visit)
{
    for (const SceneObject* root : check.Roots()) {
        if (root == nullptr) {
            continue;
        }
        Walk(*root, [&](const SceneObject& object) {
            for (T* component : object.GetComponents<T>()) {
                visit(*component);
            }
        });
    }
}

/// The world-aligned bounds of a collider in the coordinates of its file
/// (boxes and capsules; nothing for other shapes).
struct Bounds {
    // The inverted start lets the first point replace both limits, and a box that took in no point
    // overlaps nothing.
    glm::vec3 min{1e9f};
    glm::vec3 max{-1e9f};
    bool Overlaps(const Bounds& o) const
    {
        // Strict comparisons let boxes share a face: spans 0 to 1 and 1 to 2 on one axis do not
        // overlap.
        return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y && min.z < o.max.z && o.min.z < max.z;
    }
};

bool ColliderBounds(const engine::Collider& collider, Bounds& out)
{
    const engine::Transform& transform = collider.GetTransform();
    glm::vec3 half;
    if (const auto* box = dynamic_cast<const engine::BoxCollider*>(&collider)) {
        half = box->size * 0.5f;
    } else if (const auto* capsule = dynamic_cast<const engine::CapsuleCollider*>(&collider)) {
        // The capsule is enclosed in a box standing along its local y, so a wall that enters just
        // an empty corner of that box is reported too.
        half = glm::vec3(capsule->radius, capsule->height * 0.5f, capsule->radius);
    } else {
        return false;
    }
    out = Bounds{};
    // The three low bits of corner pick the signs of x, y and z: 5 gives plus, minus, plus. All
    // eight corners are needed because a rotation can make any of them the extreme; a unit square
    // turned by 45 degrees spans about 1.41.
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
        const glm::vec3 p = transform.TransformPoint(collider.centre + sign * half);
        out.min = glm::min(out.min, p);
        out.max = glm::max(out.max, p);
    }
    return true;
}

/// Walls stand in the battle whatever the level: none may cut into a
/// collider of any level's layout (its ground aside).
void CheckWallsClearOfLevels(ContentCheck& check, const BrickUpgrade& upgrade, const LevelEnable& launcher)
{
    for (const engine::ObjectRef& ref : upgrade.bricks) {
        const SceneObject* wall = ref.Get();
        if (wall == nullptr) {
            continue;
        }
        for (const auto* own : wall->GetComponents<engine::Collider>()) {
            Bounds wallBounds;
            if (!ColliderBounds(*own, wallBounds)) {
                continue;
            }
            for (size_t i = 0; i < launcher.levels.size(); ++i) {
                const SceneObject* level = launcher.levels[i].Get();
                if (level == nullptr) {
                    continue;
                }
                Walk(*level, [&](const SceneObject& object) {
                    // Skips this object alone; Walk still goes on to its children.
                    if (object.CompareTag("Ground")) {
                        return;
                    }
                    for (const auto* collider : object.GetComponents<engine::Collider>()) {
                        Bounds bounds;
                        if (ColliderBounds(*collider, bounds) && bounds.Overlaps(wallBounds)) {
                            check.Error(upgrade, "BrickUpgrade.bricks: " + Quoted(wall->Name()) + " cuts into " +
                                                     Quoted(object.Name()) + " of level " + std::to_string(i + 1) +
                                                     "; walls must stand clear in every level's layout");
                            // Ends the visit to this object, so it is reported at most once per
                            // wall collider and level, while the walk goes on.
                            return;
                        }
                    }
                });
            }
        }
    }
}

/// The walls and the launch: shown in one battle, they are hidden again by
/// the next launch, and they must fit every level the launch can bring.
void BrickRules(ContentCheck& check)
{
    const LevelEnable* launcher = nullptr;
    ForEach<LevelEnable>(check, [&](const LevelEnable& found) {
        if (launcher == nullptr) {
            launcher = &found;
        }
    });
    // Without a launcher there is no list or level to compare with, so the rule reports nothing.
    if (launcher == nullptr) {
        return;
    }
    ForEach<BrickUpgrade>(check, [&](const BrickUpgrade& upgrade) {
        for (size_t i = 0; i < upgrade.bricks.size(); ++i) {
            const SceneObject* wall = upgrade.bricks[i].Get();
            // An empty entry is passed over but keeps its place in the numbering: index 2 is
            // reported as entry 3.
            if (wall != nullptr && std::find(launcher->disableObject.begin(), launcher->disableObject.end(),
                                             upgrade.bricks[i]) == launcher->disableObject.end()) {
                check.Error(upgrade, "BrickUpgrade.bricks: entry " + std::to_string(i + 1) + ": put " + Quoted(wall->Name()) +
                                         " in LevelEnable.disableObject, so that every battle starts without walls");
            }
        }
        CheckWallsClearOfLevels(check, upgrade, *launcher);
    });
}

} // namespace

std::vector<engine::ContentRule> WeaponRules()
{
    return {BrickRules};
}

} // namespace game
