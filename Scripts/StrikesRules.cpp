#include "Scripts/StrikesRules.h"

#include "Scripts/BombAttack.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/DecalDestroing.h"
#include "Scripts/GameEndManager.h"
#include "Scripts/GameSettings.h"
#include "Scripts/LevelEnable.h"

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace game {

namespace {

using engine::ContentCheck;
using engine::SceneObject;

template <class T>
std::vector<const T*> All(const ContentCheck& check)
{
    std::vector<const T*> out;
    checks::WalkFile(check, [&](const SceneObject& object) {
        for (const T* component : object.GetComponents<T>()) {
            out.push_back(component);
        }
    });
    return out;
}

bool Lists(const std::vector<engine::ObjectRef>& list, const SceneObject& object)
{
    return std::any_of(list.begin(), list.end(), [&](const engine::ObjectRef& ref) { return ref.Get() == &object; });
}

/// Whether every box of the object tops out at the object's own height.
bool TopAtOwnHeight(const SceneObject& ground)
{
    const float height = ground.GetTransform().Position().y;
    for (const auto* box : ground.GetComponents<engine::BoxCollider>()) {
        float top = -1e9f;
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 sign((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f);
            top = std::max(top, box->GetTransform().TransformPoint(box->centre + sign * box->size).y);
        }
        if (std::fabs(top - height) > 0.05f) {
            return false;
        }
    }
    return true;
}

/// A battle that ends within the strike's wait leaves the flash (and a bomb
/// still falling) switched on; switching off only the battle root keeps their
/// own flags on, and the next launch would show them again.
void BattleEndSwitchesStrikeOff(ContentCheck& check)
{
    const std::vector<const GameEndManager*> ends = All<GameEndManager>(check);
    if (ends.empty()) {
        return;
    }
    const GameEndManager& end = *ends.front();
    for (const BombAttack* bomb : All<BombAttack>(check)) {
        if (!Lists(end.disableObjects, bomb->Object())) {
            check.Error(end, "GameEndManager.disableObjects: list the bomb " + checks::Quoted(bomb->Object().Name()) +
                                 " itself, so that a bomb in flight at the end of a battle does not fall again at the next launch");
        }
        const SceneObject* canvas = bomb->disableCanvas.Get();
        if (canvas != nullptr && !Lists(end.disableObjects, *canvas)) {
            check.Error(end, "GameEndManager.disableObjects: list " + checks::Quoted(canvas->Name()) +
                                 " itself, so that a flash left on at the end of a battle does not come back at the next launch");
        }
    }
}

/// The scorch decal lies 0.01 above the height of the ground object the bomb
/// struck: a ground whose object sits below its top face buries it.
void GroundsCarryDecals(ContentCheck& check)
{
    if (All<BombAttack>(check).empty()) {
        return;
    }
    for (const LevelEnable* launcher : All<LevelEnable>(check)) {
        for (size_t i = 0; i < launcher->levels.size(); ++i) {
            const SceneObject* level = launcher->levels[i].Get();
            if (level == nullptr) {
                continue;
            }
            checks::WalkObjects(*level, [&](const SceneObject& o) {
                if (o.CompareTag("Ground") && !TopAtOwnHeight(o)) {
                    check.Error(*launcher, "LevelEnable.levels: level " + std::to_string(i + 1) + ": the ground " + checks::Quoted(o.Name()) +
                                               " must stand at its top face (move its boxes down with their centre); scorch decals lie just above the ground object's own height");
                }
            });
        }
    }
}

/// CreateBody clones the corpse outside the level root, so nothing else takes it away.
void CorpsesCleanUp(ContentCheck& check)
{
    for (const GameSettings* settings : All<GameSettings>(check)) {
        if (const SceneObject* corpse = settings->body.Get(); corpse != nullptr && !DecalDestroing::CleansItselfUp(*corpse)) {
            check.Error(*settings, "GameSettings.body: the corpse is cloned outside the level root; give " + checks::Quoted(corpse->Name()) +
                                       " a DecalDestroing (or a Lifetime) so that corpses do not pile up across battles");
        }
    }
}

} // namespace

std::vector<engine::ContentRule> StrikesRules()
{
    return {BattleEndSwitchesStrikeOff, GroundsCarryDecals, CorpsesCleanUp};
}

} // namespace game
