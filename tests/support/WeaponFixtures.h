#pragma once

#include "EnemyFixtures.h"

#include "Scripts/AirBombBehaviour.h"
#include "Scripts/AirStrikeAttack.h"
#include "Scripts/BossMove.h"
#include "Scripts/DroneShooting.h"
#include "Scripts/DroneTranslate.h"
#include "Scripts/MineExplode.h"
#include "Scripts/PlaceMine.h"
#include "Scripts/StanEnemy.h"
#include "Scripts/UpgradeScreen/DroneUpgrade.h"
#include "Scripts/UpgradeScreen/UpgradeMine.h"

#include "platform/effects/Effects.h"
#include "platform/effects/Lifetime.h"
#include "platform/physics/Physics.h"

#include <string>
#include <vector>

/// Small scenes for the upgrade weapons, on the enemy tests' arena (ground at
/// y = 0, match settings with a level root): each weapon built the way the
/// scene file builds it, hidden where the scene hides it.
namespace weapontest {

using enemytest::Arena;
using enemytest::kNoRotation;

/// The shared not-yet-active object (GameTestContext.h).
using ::Pending;

/// The drone, hidden, with its gun and its follow step; its point is a child
/// of `player` at ground level; its item's DroneUpgrade on an object of its own.
struct DroneRig {
    engine::SceneObject* drone = nullptr;
    engine::SceneObject* point = nullptr;
    game::DroneShooting* gun = nullptr;
    game::DroneTranslate* follow = nullptr;

    /// A fresh item, as every battle's panel brings one.
    game::DroneUpgrade& Item(Arena& arena) const
    {
        engine::SceneObject& item = Pending(arena, "DroneItem");
        auto& upgrade = item.AddComponent<game::DroneUpgrade>();
        upgrade.drone = drone;
        item.SetActive(true);
        return upgrade;
    }
};

inline DroneRig Drone(Arena& arena, engine::SceneObject& player, glm::vec3 start = glm::vec3(2.0f, 1.4f, -2.0f))
{
    DroneRig rig;
    rig.point = &arena.Object("DronePoint", &player);
    rig.point->GetTransform().SetLocalPosition(glm::vec3(0.0f, -player.GetTransform().Position().y, 0.0f));
    rig.drone = &Pending(arena, "Drone", nullptr, start);
    engine::SceneObject& muzzle = arena.Object("Muzzle", rig.drone);
    muzzle.GetTransform().SetLocalPosition(glm::vec3(0.0f, 0.0f, 0.45f));
    rig.gun = &rig.drone->AddComponent<game::DroneShooting>();
    rig.gun->bullet = arena.BulletTemplate();
    rig.gun->spawnPoint = engine::TransformRef(&muzzle);
    rig.follow = &rig.drone->AddComponent<game::DroneTranslate>();
    rig.follow->dronePoint = engine::TransformRef(rig.point);
    return rig;
}

/// The mines: the upgrade on a manager of its own, the hidden layer on the
/// player with the hidden mine template as its first child and the radius
/// marker as its second, and the explosion (a stored template with a lifetime).
struct MineRig {
    game::UpgradeMine* upgrade = nullptr;
    game::PlaceMine* layer = nullptr;
    engine::SceneObject* mine = nullptr;
    engine::SceneObject* marker = nullptr;
    engine::SceneObject* blast = nullptr;

    /// A live mine lying at `at`, under the level root, as the layer lays them.
    engine::SceneObject& Lay(Arena& arena, glm::vec3 at) const
    {
        engine::SceneObject& copy = arena.Scene().Clone(*mine, at, kNoRotation, arena.level);
        copy.SetActive(true);
        return copy;
    }
};

inline MineRig Mines(Arena& arena, engine::SceneObject& player)
{
    MineRig rig;
    engine::SceneObject& manager = Pending(arena, "Mines");
    rig.upgrade = &manager.AddComponent<game::UpgradeMine>();

    engine::SceneObject& layer = Pending(arena, "MineLayer", &player);
    layer.GetTransform().SetLocalPosition(glm::vec3(0.0f));
    rig.layer = &layer.AddComponent<game::PlaceMine>();
    rig.layer->_upgradeMine = rig.upgrade;
    rig.mine = &Pending(arena, "Mine", &layer);
    rig.mine->GetTransform().SetLocalPosition(glm::vec3(0.0f, -0.95f, -1.3f));
    rig.marker = &arena.Object("RadiusMarker", &layer);
    rig.marker->GetTransform().SetLocalPosition(glm::vec3(0.0f, -0.97f, 0.0f));

    rig.blast = &arena.Scene().CreateDetached("Blast");
    auto& effect = rig.blast->AddComponent<engine::ParticleEffect>();
    rig.blast->AddComponent<engine::Lifetime>().seconds = 1.0f;

    auto& trigger = rig.mine->AddComponent<engine::SphereCollider>();
    trigger.isTrigger = true;
    trigger.SetRadius(0.5f);
    auto& explode = rig.mine->AddComponent<game::MineExplode>();
    explode.explode = &effect;
    explode.mine = rig.mine;
    explode._upgradeMine = rig.upgrade;

    rig.upgrade->mine = &layer;
    rig.upgrade->mineRadius = rig.marker;
    manager.SetActive(true);
    return rig;
}

/// The air strike, hidden, aimed round `player`, with a bomb template (a body
/// with gravity, a trigger sphere, AirBombBehaviour) and its decal template;
/// the match settings get a corpse template.
struct AirStrikeRig {
    game::AirStrikeAttack* strike = nullptr;
    engine::SceneObject* bomb = nullptr;
    engine::SceneObject* decal = nullptr;
    engine::SceneObject* corpse = nullptr;

    /// A bomb let go at `at` (no release force), as the strike lets them go.
    engine::SceneObject& Drop(Arena& arena, glm::vec3 at) const
    {
        engine::SceneObject& copy = arena.Scene().Clone(*bomb, at, kNoRotation);
        copy.SetActive(true);
        return copy;
    }
};

inline AirStrikeRig AirStrike(Arena& arena, engine::SceneObject& player)
{
    AirStrikeRig rig;
    rig.decal = &arena.Scene().CreateDetached("Decal");
    rig.bomb = &arena.Scene().CreateDetached("Bomb");
    rig.bomb->AddComponent<engine::RigidBody>().mass = 1.0f;
    auto& trigger = rig.bomb->AddComponent<engine::SphereCollider>();
    trigger.isTrigger = true;
    trigger.SetRadius(0.35f);
    rig.bomb->AddComponent<game::AirBombBehaviour>().explodeDecal = rig.decal;

    rig.corpse = &arena.Scene().CreateDetached("Corpse");
    rig.corpse->SetActive(false);
    arena.settings->body = rig.corpse;

    engine::SceneObject& o = Pending(arena, "AirStrike");
    rig.strike = &o.AddComponent<game::AirStrikeAttack>();
    rig.strike->player = &player;
    rig.strike->bomb = rig.bomb;
    return rig;
}

/// A boss standing still where it is put: tagged "Enemy", a kinematic body
/// and, as bosses may have, two capsules on its root.
inline game::BossMove& Boss(Arena& arena, glm::vec3 at)
{
    engine::SceneObject& boss = Pending(arena, "Boss", nullptr, at);
    boss.SetTag("Enemy");
    auto& body = boss.AddComponent<engine::RigidBody>();
    body.isKinematic = true;
    body.useGravity = false;
    boss.AddComponent<engine::CapsuleCollider>();
    auto& head = boss.AddComponent<engine::CapsuleCollider>();
    head.centre = glm::vec3(0.0f, 1.0f, 0.0f);
    auto& move = boss.AddComponent<game::BossMove>();
    move.speed = 0.0f;
    boss.SetActive(true);
    return move;
}

/// An ordinary enemy template that stands where it is put (speed 0) and can
/// be stunned by walls.
inline engine::SceneObject& StandingEnemy(Arena& arena)
{
    engine::SceneObject& tmpl = arena.EnemyTemplate("Runner", 5.0f);
    tmpl.GetComponent<game::EnemyMove>()->speed = 0.0f;
    tmpl.AddComponent<game::StanEnemy>();
    return tmpl;
}

/// Live, active objects with that name (clones keep their source's name):
/// roots of the scene, or children of `parent` when one is given.
inline std::vector<engine::SceneObject*> Named(engine::Scene& scene, std::string_view name,
                                               const engine::SceneObject* parent = nullptr)
{
    std::vector<engine::SceneObject*> out;
    auto consider = [&](engine::SceneObject* o) {
        if (o != nullptr && o->Name() == name && o->ActiveInScene() && !o->IsDestroyPending()) {
            out.push_back(o);
        }
    };
    if (parent != nullptr) {
        for (size_t i = 0; i < parent->ChildCount(); ++i) {
            consider(parent->Child(i));
        }
    } else {
        for (engine::ObjectId id : scene.Roots()) {
            consider(scene.Get(id));
        }
    }
    return out;
}

} // namespace weapontest
