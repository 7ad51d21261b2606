#include "Scripts/WeaponRules.h"

#include "Scripts/AirBombBehaviour.h"
#include "Scripts/AirStrikeAttack.h"
#include "Scripts/Brick.h"
#include "Scripts/BrickUpgrade.h"
#include "Scripts/DroneShooting.h"
#include "Scripts/DroneTranslate.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/MineExplode.h"
#include "Scripts/PlaceMine.h"
#include "Scripts/UpgradeScreen/DroneUpgrade.h"
#include "Scripts/UpgradeScreen/UpgradeMine.h"

#include "platform/effects/Lifetime.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <functional>
#include <string>

namespace game {

namespace {

using engine::ContentCheck;
using engine::SceneObject;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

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

bool HasTrigger(const SceneObject& object)
{
    for (const auto* collider : object.GetComponents<engine::Collider>()) {
        if (collider->IsTrigger()) {
            return true;
        }
    }
    return false;
}

/// Whether clones of the object go by themselves after a while.
bool GoesByItself(const SceneObject& object)
{
    return object.GetComponent<engine::Lifetime>() != nullptr;
}

/// Whether the object sits on a canvas: part of the user interface, so of the
/// upgrade panel that every battle clones afresh.
bool OnCanvas(const SceneObject& object)
{
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        if (o->GetComponent<engine::Canvas>() != nullptr) {
            return true;
        }
    }
    return false;
}

void DroneRules(ContentCheck& check)
{
    ForEach<DroneUpgrade>(check, [&](const DroneUpgrade& upgrade) {
        const SceneObject* drone = upgrade.drone.Get();
        if (drone == nullptr) {
            check.Error(upgrade, "DroneUpgrade.drone: set it to the drone, which the first pick shows");
            return;
        }
        if (drone->GetComponent<DroneShooting>() == nullptr || drone->GetComponent<DroneTranslate>() == nullptr) {
            check.Error(upgrade, "DroneUpgrade.drone: " + Quoted(drone->Name()) + " needs DroneShooting and DroneTranslate");
        }
        if (drone->ActiveSelf()) {
            check.Error(upgrade, "DroneUpgrade.drone: the drone must start hidden (\"active\": false); the first pick shows it");
        }
        if (OnCanvas(*drone)) {
            check.Error(upgrade, "DroneUpgrade.drone: the drone must not be part of the user interface; every battle's panel would bring its own copy");
        }
    });
    ForEach<DroneTranslate>(check, [&](const DroneTranslate& follow) {
        if (follow.dronePoint.Get() == nullptr) {
            check.Error(follow, "DroneTranslate.dronePoint: set it to the point beside the player that the drone keeps to");
        }
    });
}

void MineRules(ContentCheck& check)
{
    ForEach<UpgradeMine>(check, [&](const UpgradeMine& upgrade) {
        const SceneObject* layer = upgrade.mine.Get();
        if (layer == nullptr || layer->GetComponent<PlaceMine>() == nullptr) {
            check.Error(upgrade, "UpgradeMine.mine: set it to the mine layer, an object carrying PlaceMine");
        } else if (layer->ActiveSelf()) {
            check.Error(upgrade, "UpgradeMine.mine: the mine layer must start hidden (\"active\": false); the first pick shows it");
        }
        if (upgrade.mineRadius.Get() == nullptr) {
            check.Error(upgrade, "UpgradeMine.mineRadius: set it to the radius marker that grows with the picks");
        }
        if (OnCanvas(upgrade.Object())) {
            check.Error(upgrade, "UpgradeMine: it must sit outside the user interface; the mines' level lives across battles, not on the panel that each battle clones");
        }
    });
    ForEach<PlaceMine>(check, [&](const PlaceMine& layer) {
        const SceneObject* mine = layer.Object().Child(0);
        if (mine == nullptr || mine->GetComponent<MineExplode>() == nullptr) {
            check.Error(layer, "PlaceMine: the layer's first child must be the mine template, carrying MineExplode");
        } else if (mine->ActiveSelf()) {
            check.Error(layer, "PlaceMine: the mine template (the first child, " + Quoted(mine->Name()) +
                                   ") must be hidden (\"active\": false); every drop activates its copy");
        }
        if (layer._upgradeMine.Get() == nullptr) {
            check.Error(layer, "PlaceMine._upgradeMine: set it to the UpgradeMine that the end of a battle resets");
        }
    });
    ForEach<MineExplode>(check, [&](const MineExplode& mine) {
        if (mine.explode.Get() == nullptr) {
            check.Error(mine, "MineExplode.explode: set it to the explosion (a ParticleEffect) that every blast clones");
        }
        if (mine.mine.Get() != &mine.Object()) {
            check.Error(mine, "MineExplode.mine: set it to the mine itself (\".\"), so that each copy takes itself away");
        }
        if (mine._upgradeMine.Get() == nullptr) {
            check.Error(mine, "MineExplode._upgradeMine: set it to the UpgradeMine whose radius the blast reads");
        }
        if (!HasTrigger(mine.Object())) {
            check.Error(mine, "MineExplode: a mine needs a trigger collider on its own object; enemies set it off by touching it");
        }
        if (!GoesByItself(mine.Object())) {
            check.Error(mine, "MineExplode: give the mine a Lifetime; mines nobody touches would pile up over a long battle");
        }
        if (const engine::ParticleEffect* effect = mine.explode.Get(); effect != nullptr && !GoesByItself(effect->Object())) {
            check.Error(mine, "MineExplode.explode: give the explosion's object a Lifetime; every blast leaves a copy of it");
        }
    });
}

void AirStrikeRules(ContentCheck& check)
{
    ForEach<AirStrikeAttack>(check, [&](const AirStrikeAttack& strike) {
        if (strike.player.Get() == nullptr) {
            check.Error(strike, "AirStrikeAttack.player: set it to the player; the search for a target is centred on it");
        }
        const SceneObject* bomb = strike.bomb.Get();
        if (bomb == nullptr) {
            check.Error(strike, "AirStrikeAttack.bomb: set it to the bomb template");
        } else if (bomb->GetComponent<engine::RigidBody>() == nullptr || !HasTrigger(*bomb) ||
                   bomb->GetComponent<AirBombBehaviour>() == nullptr) {
            check.Error(strike, "AirStrikeAttack.bomb: " + Quoted(bomb->Name()) +
                                    " needs a RigidBody, a trigger collider and AirBombBehaviour; it falls and lands on \"Ground\"");
        } else if (!GoesByItself(*bomb)) {
            check.Error(strike, "AirStrikeAttack.bomb: give the bomb a Lifetime; one that never meets the ground would fall for good");
        }
        if (!check.IsTemplate() && strike.Object().ActiveSelf()) {
            check.Error(strike, "AirStrikeAttack: the air strike must start hidden (\"active\": false); its item shows it");
        }
    });
    ForEach<AirBombBehaviour>(check, [&](const AirBombBehaviour& bomb) {
        if (bomb.explodeDecal.Get() == nullptr) {
            check.Error(bomb, "AirBombBehaviour.explodeDecal: set it to the scorch decal cloned where the bomb lands");
        }
    });
}

void BrickRules(ContentCheck& check)
{
    // Walls shown in one battle are hidden again by the launch.
    const LevelEnable* launcher = nullptr;
    ForEach<LevelEnable>(check, [&](const LevelEnable& found) {
        if (launcher == nullptr) {
            launcher = &found;
        }
    });
    ForEach<BrickUpgrade>(check, [&](const BrickUpgrade& upgrade) {
        if (upgrade.bricks.empty()) {
            check.Error(upgrade, "BrickUpgrade.bricks: list the walls, in the order the picks show them");
        }
        for (size_t i = 0; i < upgrade.bricks.size(); ++i) {
            const std::string where = "BrickUpgrade.bricks: entry " + std::to_string(i + 1);
            const SceneObject* wall = upgrade.bricks[i].Get();
            if (wall == nullptr) {
                check.Error(upgrade, where + " is empty");
                continue;
            }
            if (wall->GetComponent<Brick>() == nullptr) {
                check.Error(upgrade, where + ": " + Quoted(wall->Name()) + " needs a Brick component");
            }
            if (wall->ActiveSelf()) {
                check.Error(upgrade, where + ": " + Quoted(wall->Name()) + " must start hidden (\"active\": false)");
            }
            if (launcher != nullptr && std::find(launcher->disableObject.begin(), launcher->disableObject.end(),
                                                 upgrade.bricks[i]) == launcher->disableObject.end()) {
                check.Error(upgrade, where + ": put " + Quoted(wall->Name()) +
                                         " in LevelEnable.disableObject, so that every battle starts without walls");
            }
        }
    });
    ForEach<Brick>(check, [&](const Brick& wall) {
        if (!HasTrigger(wall.Object())) {
            check.Error(wall, "Brick: a wall needs a trigger collider on its own object; enemies are stunned when they enter it");
        }
    });
}

} // namespace

std::vector<engine::ContentRule> WeaponRules()
{
    return {DroneRules, MineRules, AirStrikeRules, BrickRules};
}

} // namespace game
