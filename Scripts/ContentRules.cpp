#include "Scripts/ContentRules.h"

#include "Scripts/AirdropRules.h"

#include "Scripts/AudioController.h"
#include "Scripts/BossHealth.h"
#include "Scripts/BossMove.h"
#include "Scripts/BossWallBehaviour.h"
#include "Scripts/Bullet.h"
#include "Scripts/DroneShooting.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/EnemyShooting.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/GameEndManager.h"
#include "Scripts/GameSettings.h"
#include "Scripts/Gem.h"
#include "Scripts/GemCollect.h"
#include "Scripts/Granade.h"
#include "Scripts/Health.h"
#include "Scripts/HealthController.h"
#include "Scripts/HitScreenBehaviour.h"
#include "Scripts/JoystickSwitcher.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/LevelTimer.h"
#include "Scripts/MagnetUse.h"
#include "Scripts/PlayerMove.h"
#include "Scripts/Shooting.h"
#include "Scripts/SoftValueManager.h"
#include "Scripts/SpawnGem.h"
#include "Scripts/SupportShooting.h"
#include "Scripts/TowerAttack.h"
#include "Scripts/TurretAttack.h"
#include "Scripts/UpgradeScreen/UpgradeItem.h"

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/effects/Effects.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace game {

namespace {

using engine::ContentCheck;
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

/// Every object of the file, parents before children, in document order.
void WalkObjects(const SceneObject& object, const std::function<void(const SceneObject&)>& visit)
{
    visit(object);
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            WalkObjects(*child, visit);
        }
    }
}

void WalkFile(const ContentCheck& check, const std::function<void(const SceneObject&)>& visit)
{
    for (const SceneObject* root : check.Roots()) {
        if (root != nullptr) {
            WalkObjects(*root, visit);
        }
    }
}

/// Calls `visit` for every component of type T in the file.
template <class T>
void ForEach(const ContentCheck& check, const std::function<void(const T&)>& visit)
{
    WalkFile(check, [&](const SceneObject& object) {
        for (T* component : object.GetComponents<T>()) {
            visit(*component);
        }
    });
}

const engine::Collider* FirstCollider(const SceneObject& object)
{
    return object.GetComponent<engine::Collider>();
}

bool HasCollider(const SceneObject& object)
{
    return FirstCollider(object) != nullptr;
}

/// The lowest point of the spawner's free-spot spheres: a ground reaching it
/// would make every spot count as taken.
constexpr float kFreeSpotBottom = EnemySpawner::kSpawnHeight - EnemySpawner::kSpotRadius;

/// The highest corner of a box collider, in the coordinates of its file.
float BoxTop(const engine::BoxCollider& box)
{
    const engine::Transform& transform = box.GetTransform();
    float top = -1e9f;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 sign((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f);
        top = std::max(top, transform.TransformPoint(box.centre + sign * box.size).y);
    }
    return top;
}

/// The state machine on the first child, where enemies and bosses keep it.
const engine::Animator* FirstChildAnimator(const SceneObject& object)
{
    const SceneObject* first = object.Child(0);
    return first != nullptr ? first->GetComponent<engine::Animator>() : nullptr;
}

/// Names of `wanted` that the state machine neither declares nor uses.
std::string MissingParameters(const engine::Animator& animator, std::initializer_list<const char*> wanted)
{
    std::string missing;
    for (const char* name : wanted) {
        if (!animator.HasParameter(name)) {
            missing += (missing.empty() ? "" : ", ") + Quoted(name);
        }
    }
    return missing;
}

/// Whether a button in the subtree of `root` has a binding whose operation ends with `operation`.
bool HasButtonCalling(const SceneObject& root, std::string_view operation)
{
    bool found = false;
    WalkObjects(root, [&](const SceneObject& object) {
        if (const auto* button = object.GetComponent<engine::Button>()) {
            for (const std::string& bound : button->operations) {
                if (bound.size() >= operation.size() && bound.compare(bound.size() - operation.size(), operation.size(), operation) == 0) {
                    found = true;
                }
            }
        }
    });
    return found;
}

/// Bullets in flight must sit in the layer that muzzle rays look past, or a
/// gun's own shots would block its line test.
void CheckProjectile(ContentCheck& check, const engine::Component& gun, const SceneObject* projectile, bool needsBullet,
                     std::string_view field)
{
    const std::string where = gun.Type()->name + "." + std::string(field);
    if (projectile == nullptr) {
        check.Error(gun, where + ": no projectile template is set; the gun clones it for every shot");
        return;
    }
    if (projectile->GetComponent<engine::RigidBody>() == nullptr) {
        check.Error(gun, where + ": " + Quoted(projectile->Name()) + " has no RigidBody; every shot is pushed by a force");
    }
    if (needsBullet && projectile->GetComponent<Bullet>() == nullptr) {
        check.Error(gun, where + ": " + Quoted(projectile->Name()) +
                             " has no Bullet component; the gun writes its damage there and contacts route it");
    }
    if (projectile->GetComponent<Bullet>() != nullptr) {
        for (const auto* collider : projectile->GetComponents<engine::Collider>()) {
            if ((collider->LayerGroup() & ~aiming::kRayIgnoredLayer) != 0) {
                check.Error(gun, where + ": the collider of " + Quoted(projectile->Name()) + " has layerGroup " +
                                     std::to_string(collider->layerGroup) + "; put bullets in layer " +
                                     std::to_string(aiming::kRayIgnoredLayer) + " only, which muzzle rays look past");
                break;
            }
        }
    }
}

// ---- the rules ------------------------------------------------------------------

void PlayerRules(ContentCheck& check)
{
    ForEach<PlayerMove>(check, [&](const PlayerMove& move) {
        const SceneObject& player = move.Object();
        if (!player.CompareTag("Player")) {
            check.Error(move, "PlayerMove: the player must be tagged \"Player\" (enemies, the camera and the spawner find it by that tag), not " +
                                  Quoted(player.Tag()));
        }
        if (player.GetComponent<engine::RigidBody>() == nullptr) {
            check.Error(move, "PlayerMove: the player needs a RigidBody on its own object; its velocity is what the stick sets");
        }
        if (player.GetComponent<Health>() == nullptr) {
            check.Error(move, "PlayerMove: the player needs a Health component, which turns touches by enemies into damage");
        }
        if (move._joystick.Get() == nullptr) {
            check.Error(move, "PlayerMove._joystick: set it to the on-screen Joystick");
        }
        const SceneObject* upper = player.Child(0);
        if (upper == nullptr || upper->GetComponent<Shooting>() == nullptr) {
            check.Error(move, "PlayerMove: the player's first child must be the upper body carrying the gun (Shooting); the legs compare the run direction with its yaw");
        }
        const SceneObject* legs = move.legs.Get();
        if (legs == nullptr) {
            check.Error(move, "PlayerMove.legs: set it to the legs model");
            return;
        }
        if (legs == &player || legs->IsDescendantOf(player)) {
            check.Error(move, "PlayerMove.legs: the legs model must not be the player or one of its children; it is moved onto the player every frame");
        }
        const SceneObject* model = legs->Child(0);
        const SceneObject* animated = model != nullptr ? model->Child(0) : nullptr;
        const auto* animator = animated != nullptr ? animated->GetComponent<engine::Animator>() : nullptr;
        if (animator == nullptr) {
            check.Error(move, "PlayerMove.legs: " + Quoted(legs->Name()) +
                                  " needs an Animator two levels down, on the first child of its first child");
        } else if (!animator->HasParameter("RunSpeed")) {
            check.Error(move, "PlayerMove.legs: the legs' Animator does not use the float \"RunSpeed\" that runs the legs forwards and backwards");
        }
    });
}

void GunRules(ContentCheck& check)
{
    ForEach<Shooting>(check, [&](const Shooting& gun) {
        CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
        if (gun.spawnPoint.Get() == nullptr) {
            check.Error(gun, "Shooting.spawnPoint: set it to the muzzle, where bullets appear");
        }
        if (gun.gun.Get() == nullptr) {
            check.Error(gun, "Shooting.gun: set it to the transform whose rotation the bullets take");
        }
    });
    ForEach<DroneShooting>(check, [&](const DroneShooting& gun) {
        CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
    });
    ForEach<TowerAttack>(check, [&](const TowerAttack& gun) {
        CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
    });
    ForEach<TurretAttack>(check, [&](const TurretAttack& gun) {
        CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
    });
    ForEach<SupportShooting>(check, [&](const SupportShooting& gun) {
        CheckProjectile(check, gun, gun.bullet.Get(), false, "bullet");
    });
    ForEach<EnemyShooting>(check, [&](const EnemyShooting& gun) {
        CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
        if (gun.spawnPoint.Get() == nullptr) {
            check.Error(gun, "EnemyShooting.spawnPoint: set it to the muzzle; its facing is the line of fire");
        }
    });
    ForEach<Bullet>(check, [&](const Bullet& bullet) {
        if (bullet.GetComponent<engine::RigidBody>() == nullptr || !HasCollider(bullet.Object())) {
            check.Error(bullet, "Bullet: a bullet needs a RigidBody and a collider on its own object; it acts on collision contacts");
        }
    });
}

void EnemyRules(ContentCheck& check)
{
    ForEach<EnemyMove>(check, [&](const EnemyMove& move) {
        const SceneObject& enemy = move.Object();
        if (!enemy.CompareTag("Enemy")) {
            check.Error(move, "EnemyMove: an enemy must be tagged \"Enemy\" (guns, bullets and contacts look for that tag), not " +
                                  Quoted(enemy.Tag()));
        }
        if (enemy.GetComponent<engine::RigidBody>() == nullptr) {
            check.Error(move, "EnemyMove: an enemy needs a RigidBody on its root; it runs by setting its velocity");
        }
        if (enemy.GetComponent<engine::CapsuleCollider>() == nullptr) {
            check.Error(move, "EnemyMove: an enemy needs a CapsuleCollider on its root; its death makes it a trigger");
        }
        const auto* animator = FirstChildAnimator(enemy);
        if (animator == nullptr) {
            check.Error(move, "EnemyMove: an enemy's first child must carry its Animator");
        } else if (std::string missing = MissingParameters(*animator, {"isRun", "Attack", "Death"}); !missing.empty()) {
            check.Error(move, "EnemyMove: the Animator on the first child does not use " + missing +
                                  " (the bool \"isRun\" and the triggers \"Attack\" and \"Death\" are set by the enemy)");
        }
        if (enemy.ChildCount() < 2) {
            check.Error(move, "EnemyMove: an enemy needs a stun marker as its last child, after the animated first child");
        } else if (const SceneObject* marker = enemy.Child(enemy.ChildCount() - 1); marker != nullptr && marker->ActiveSelf()) {
            check.Error(move, "EnemyMove: the stun marker (the last child, " + Quoted(marker->Name()) +
                                  ") must start hidden: set \"active\": false");
        }
    });
}

void BossRules(ContentCheck& check)
{
    ForEach<BossMove>(check, [&](const BossMove& boss) {
        const SceneObject& object = boss.Object();
        if (!object.CompareTag("Enemy")) {
            check.Error(boss, "BossMove: a boss must be tagged \"Enemy\" so that guns and bullets find it, not " + Quoted(object.Tag()));
        }
        if (boss.bossNumber != 1 && boss.bossNumber != 2) {
            check.Error(boss, "BossMove.bossNumber: 1 or 2, got " + std::to_string(boss.bossNumber));
        }
        if (object.GetComponent<engine::RigidBody>() == nullptr || object.GetComponent<engine::CapsuleCollider>() == nullptr) {
            check.Error(boss, "BossMove: a boss needs a RigidBody and a CapsuleCollider on its root");
        }
        const auto* animator = FirstChildAnimator(object);
        if (animator == nullptr) {
            check.Error(boss, "BossMove: a boss's first child must carry its Animator");
        } else {
            if (std::string missing = MissingParameters(*animator, {"isRun", "Granade", "Death"}); !missing.empty()) {
                check.Error(boss, "BossMove: the Animator on the first child does not use " + missing);
            }
            if (!animator->HasState("Run")) {
                check.Error(boss, "BossMove: the Animator on the first child has no state \"Run\"; the boss walks only while it plays");
            }
        }
        if (const SceneObject* grenade = boss.granade.Get(); grenade == nullptr) {
            check.Error(boss, "BossMove.granade: set it to the grenade that every throw clones where it stands");
        } else if (grenade->GetComponent<Granade>() == nullptr || grenade->GetComponent<engine::RigidBody>() == nullptr) {
            check.Error(boss, "BossMove.granade: " + Quoted(grenade->Name()) + " needs a Granade component and a RigidBody");
        }
        if (boss.health.Get() == nullptr) {
            check.Error(boss, "BossMove.health: set it to the boss's health bar (a fill meter)");
        }
        if (const SceneObject* gem = boss.bigGem.Get(); gem == nullptr) {
            check.Error(boss, "BossMove.bigGem: set it to the big gem template left at death");
        } else if (!gem->CompareTag("BigGem")) {
            check.Error(boss, "BossMove.bigGem: the big gem must be tagged \"BigGem\" to be picked up, not " + Quoted(gem->Tag()));
        }
        if (object.GetComponent<BossWall>() == nullptr) {
            check.Error(boss, "BossMove: a boss needs a BossWall component so that the wall stands exactly as long as the boss");
        }
        if (object.GetComponent<engine::AudioSource>() == nullptr) {
            check.Error(boss, "BossMove: a boss needs an AudioSource with its music; a win stops it");
        }
        bool barFollows = false;
        WalkObjects(object, [&](const SceneObject& o) {
            if (const auto* bar = o.GetComponent<BossHealth>(); bar != nullptr && bar->enemy.Get() == &object) {
                barFollows = true;
            }
        });
        if (!barFollows) {
            check.Error(boss, "BossMove: no BossHealth inside the boss points at it; the bar must live and die with its boss");
        }
    });
    ForEach<Granade>(check, [&](const Granade& grenade) {
        if (grenade.explode.Get() == nullptr) {
            check.Error(grenade, "Granade.explode: set it to the explosion effect cloned when the grenade goes off");
        }
        const SceneObject* marker = grenade.Object().Child(0);
        if (marker == nullptr || marker->ActiveSelf()) {
            check.Error(grenade, "Granade: the grenade's first child is its landing marker and must start hidden");
        }
        const auto* collider = FirstCollider(grenade.Object());
        if (collider == nullptr || !collider->IsTrigger()) {
            check.Error(grenade, "Granade: a grenade needs a trigger collider; it lands on a trigger contact with the \"Ground\"");
        }
    });
    ForEach<BossHealth>(check, [&](const BossHealth& bar) {
        if (bar.enemy.Get() == nullptr) {
            check.Error(bar, "BossHealth.enemy: set it to the boss the bar floats above");
        }
    });
    ForEach<BossWallBehaviour>(check, [&](const BossWallBehaviour& walls) {
        if (walls.bossWall.Get() == nullptr) {
            check.Error(walls, "BossWallBehaviour.bossWall: set it to the wall that stands while a boss is present");
        }
    });
}

void SpawnerRules(ContentCheck& check)
{
    ForEach<EnemySpawner>(check, [&](const EnemySpawner& spawner) {
        const std::vector<engine::TemplateRef>* waves[] = {&spawner.enemies0, &spawner.enemies1, &spawner.enemies2,
                                                           &spawner.enemies3};
        for (size_t wave = 0; wave < 4; ++wave) {
            const std::string field = "EnemySpawner.enemies" + std::to_string(wave);
            if (waves[wave]->empty()) {
                check.Error(spawner, field + ": the wave needs at least one enemy template, or nothing spawns while it lasts");
            }
            for (const engine::TemplateRef& ref : *waves[wave]) {
                const SceneObject* enemy = ref.Get();
                if (enemy == nullptr || enemy->GetComponent<EnemyMove>() == nullptr) {
                    check.Error(spawner, field + ": every entry must be an enemy template carrying EnemyMove");
                }
            }
        }
        const engine::TemplateRef* bosses[] = {&spawner.boss1, &spawner.boss2};
        for (int number = 1; number <= 2; ++number) {
            const SceneObject* boss = bosses[number - 1]->Get();
            const auto* move = boss != nullptr ? boss->GetComponent<BossMove>() : nullptr;
            const std::string field = "EnemySpawner.boss" + std::to_string(number);
            if (move == nullptr) {
                check.Error(spawner, field + ": set it to a boss template carrying BossMove");
            } else if (move->bossNumber != number) {
                check.Error(spawner, field + ": the template's BossMove.bossNumber is " + std::to_string(move->bossNumber) +
                                         ", expected " + std::to_string(number));
            }
        }
    });
}

void ClockRules(ContentCheck& check)
{
    ForEach<LevelTimer>(check, [&](const LevelTimer& clock) {
        if (clock.GetComponent<engine::Text>() == nullptr) {
            check.Error(clock, "LevelTimer: the clock must sit on a Text label, which shows the time left");
        }
        const std::pair<const engine::Image*, const char*> meters[] = {{clock.ultimateStrike.Get(), "ultimateStrike"},
                                                                      {clock.superStrike.Get(), "superStrike"}};
        for (const auto& [meter, field] : meters) {
            const std::string where = std::string("LevelTimer.") + field;
            if (meter == nullptr) {
                check.Error(clock, where + ": set it to the strike meter (a fill meter)");
                continue;
            }
            const SceneObject& object = meter->Object();
            if (object.GetComponent<engine::Button>() == nullptr) {
                check.Error(clock, where + ": the meter's object " + Quoted(object.Name()) + " must carry the strike Button");
            }
            const auto* animator = object.GetComponent<engine::Animator>();
            if (animator == nullptr) {
                check.Error(clock, where + ": the meter's object " + Quoted(object.Name()) + " must carry an Animator");
            } else if (!animator->HasParameter("isReady")) {
                check.Error(clock, where + ": the meter's Animator does not use the bool \"isReady\" that the clock sets");
            }
        }
        if (const SceneObject* tutor = clock.superstrikeTutor.Get(); tutor == nullptr) {
            check.Error(clock, "LevelTimer.superstrikeTutor: set it to the super strike tutorial screen");
        } else if (!HasButtonCalling(*tutor, "DisableSuperStrikeTutor")) {
            check.Error(clock, "LevelTimer.superstrikeTutor: the tutorial pauses the battle; it needs a button bound to LevelTimer.DisableSuperStrikeTutor");
        }
    });
}

void HealthRules(ContentCheck& check)
{
    ForEach<HealthController>(check, [&](const HealthController& health) {
        if (health.health.Get() == nullptr) {
            check.Error(health, "HealthController.health: set it to the health bar (a fill meter)");
        }
        if (const SceneObject* blood = health.blood.Get();
            blood == nullptr || blood->GetComponent<HitScreenBehaviour>() == nullptr) {
            check.Error(health, "HealthController.blood: set it to the hit flash, an Image carrying HitScreenBehaviour");
        }
        if (const SceneObject* shield = health.shield.Get(); shield == nullptr) {
            check.Error(health, "HealthController.shield: set it to the shield shown around the player");
        } else {
            const SceneObject* model = shield->Child(0);
            if (model == nullptr || model->GetComponent<engine::ShapeRenderer>() == nullptr) {
                check.Error(health, "HealthController.shield: the shield's first child must carry the ShapeRenderer whose opacity shows the shield's strength");
            }
        }
    });
    ForEach<HitScreenBehaviour>(check, [&](const HitScreenBehaviour& flash) {
        if (flash.GetComponent<engine::Image>() == nullptr) {
            check.Error(flash, "HitScreenBehaviour: the flash fades the Image on its own object; add one");
        }
    });
}

void BattleEndRules(ContentCheck& check)
{
    ForEach<GameEndManager>(check, [&](const GameEndManager& end) {
        const std::pair<const SceneObject*, const char*> popups[] = {{end.winPopup.Get(), "winPopup"},
                                                                    {end.gameOverPopup.Get(), "gameOverPopup"}};
        for (const auto& [popup, field] : popups) {
            if (popup == nullptr) {
                check.Error(end, std::string("GameEndManager.") + field + ": set it to the screen");
            } else if (!HasButtonCalling(*popup, "ReturnToMainMenu")) {
                check.Error(end, std::string("GameEndManager.") + field +
                                     ": the screen pauses the battle; it needs a button bound to GameEndManager.ReturnToMainMenu");
            }
        }
        const std::pair<const engine::Text*, const char*> labels[] = {{end.gold.Get(), "gold"}, {end.energy.Get(), "energy"}};
        for (const auto& [label, field] : labels) {
            const SceneObject* win = end.winPopup.Get();
            if (label == nullptr) {
                check.Error(end, std::string("GameEndManager.") + field + ": set it to the reward label of the win screen");
            } else if (win != nullptr && !label->Object().IsDescendantOf(*win)) {
                check.Error(end, std::string("GameEndManager.") + field + ": the label must be part of the win screen");
            }
        }
        if (end.enableObjects.empty() || end.disableObjects.empty()) {
            check.Error(end, "GameEndManager: enableObjects (the menu) and disableObjects (the battle) swap the screens on the way back; fill both");
        }
    });
}

void GemRules(ContentCheck& check)
{
    ForEach<SpawnGem>(check, [&](const SpawnGem& spawner) {
        const SceneObject* gem = spawner.gem.Get();
        if (gem == nullptr) {
            check.Error(spawner, "SpawnGem.gem: set it to the gem template");
            return;
        }
        if (!gem->CompareTag("Gem")) {
            check.Error(spawner, "SpawnGem.gem: the gem must be tagged \"Gem\", not " + Quoted(gem->Tag()));
        }
        if (gem->ActiveSelf()) {
            check.Error(spawner, "SpawnGem.gem: the gem template must be inactive (\"active\": false); every drop activates its clone");
        }
        const auto* flight = gem->GetComponent<Gem>();
        if (flight == nullptr || flight->Enabled()) {
            check.Error(spawner, "SpawnGem.gem: the gem needs a Gem component switched off (\"enabled\": false); the magnet switches it on");
        } else if (flight->player.Get() == nullptr) {
            check.Error(spawner, "SpawnGem.gem: the gem's Gem.player must point at the player, the flight's target");
        }
        if (!HasCollider(*gem)) {
            check.Error(spawner, "SpawnGem.gem: the gem needs a collider for the magnet and the collector to touch");
        }
    });
    // Gems are picked up by triggers and must stay out of the way of muzzle rays.
    WalkFile(check, [&](const SceneObject& object) {
        if (!object.CompareTag("Gem") && !object.CompareTag("BigGem")) {
            return;
        }
        for (const auto* collider : object.GetComponents<engine::Collider>()) {
            if (!collider->IsTrigger() || (collider->LayerGroup() & ~aiming::kRayIgnoredLayer) != 0) {
                check.Error(*collider, "a gem's collider must be a trigger in layer " + std::to_string(aiming::kRayIgnoredLayer) +
                                           " only (layerGroup), so that it is picked up and muzzle rays look past it");
            }
        }
    });
    ForEach<GemCollect>(check, [&](const GemCollect& collector) {
        const auto* collider = FirstCollider(collector.Object());
        if (collider == nullptr || !collider->IsTrigger()) {
            check.Error(collector, "GemCollect: the collector picks gems up on trigger contacts; it needs a trigger collider on its own object");
        }
        if (collector.levelPanel.Get() == nullptr) {
            check.Error(collector, "GemCollect.levelPanel: set it to the level bar (a fill meter)");
        }
        if (collector.levelNumberText.Get() == nullptr) {
            check.Error(collector, "GemCollect.levelNumberText: set it to the level label");
        }
    });
    ForEach<MagnetUse>(check, [&](const MagnetUse& magnet) {
        const auto* sphere = magnet.GetComponent<engine::SphereCollider>();
        if (sphere == nullptr || !sphere->IsTrigger()) {
            check.Error(magnet, "MagnetUse: the magnet grows a trigger SphereCollider on its own object; add one");
        }
        if (magnet.player.Get() == nullptr) {
            check.Error(magnet, "MagnetUse.player: set it to the player, whom the magnet follows");
        }
    });
}

void LaunchRules(ContentCheck& check)
{
    // The match settings start the first launch's tutorial battle through the
    // launcher's singletone when they are created: the launcher comes first.
    int order = 0;
    int launcherAt = -1;
    const GameSettings* settings = nullptr;
    int settingsAt = -1;
    WalkFile(check, [&](const SceneObject& object) {
        for (const auto& component : object.Components()) {
            ++order;
            if (launcherAt < 0 && dynamic_cast<const LevelEnable*>(component.get()) != nullptr) {
                launcherAt = order;
            }
            if (settings == nullptr) {
                if (const auto* found = dynamic_cast<const GameSettings*>(component.get())) {
                    settings = found;
                    settingsAt = order;
                }
            }
        }
    });
    if (settings != nullptr && !check.IsTemplate() && (launcherAt < 0 || launcherAt > settingsAt)) {
        check.Error(*settings, launcherAt < 0 ? "GameSettings: the scene has no LevelEnable to launch the first launch's tutorial battle"
                                              : "GameSettings: a LevelEnable must come earlier in the file (it registers itself when created, "
                                                "and the match settings need it when they are created)");
    }

    ForEach<GameSettings>(check, [&](const GameSettings& match) {
        const SceneObject* panel = match.upgradePanel.Get();
        if (panel == nullptr) {
            check.Error(match, "GameSettings.upgradePanel: set it to the hidden upgrade panel that every battle's panel is cloned from");
            return;
        }
        if (panel->ActiveSelf()) {
            check.Error(match, "GameSettings.upgradePanel: the panel template must be hidden (\"active\": false)");
        }
        if (panel->GetComponent<JoystickSwitcher>() == nullptr) {
            check.Error(match, "GameSettings.upgradePanel: the panel needs a JoystickSwitcher; closing it is what resumes the battle");
        }
        if (panel->GetComponent<engine::RectLayout>() == nullptr) {
            check.Error(match, "GameSettings.upgradePanel: the panel needs a RectLayout; its placement is copied onto every clone");
        }
        WalkObjects(*panel, [&](const SceneObject& object) {
            const auto* item = object.GetComponent<UpgradeItem>();
            if (item == nullptr) {
                return;
            }
            const std::string where = "GameSettings.upgradePanel: item " + Quoted(object.Name());
            const engine::Transform* row = item->levels.Get();
            bool pipsOk = row != nullptr && row->Object().ChildCount() >= 5;
            for (size_t i = 0; pipsOk && i < 5; ++i) {
                const SceneObject* pip = row->Object().Child(i);
                const SceneObject* mark = pip != nullptr ? pip->Child(0) : nullptr;
                pipsOk = mark != nullptr && !mark->ActiveSelf();
            }
            if (!pipsOk) {
                check.Error(match, where + ": UpgradeItem.levels needs five pips, each with a hidden mark as its first child");
            }
            const auto* button = object.GetComponent<engine::Button>();
            if (button == nullptr) {
                check.Error(match, where + ": the item needs a Button");
                return;
            }
            bool upgrades = false;
            bool hides = false;
            for (size_t i = 0; i < button->operations.size(); ++i) {
                const std::string& op = button->operations[i];
                upgrades = upgrades || op == "UpgradeItem.Upgrade";
                const engine::SceneObject* target = i < button->targets.size() ? button->targets[i].Get() : nullptr;
                const std::string argument = i < button->arguments.size() ? button->arguments[i] : std::string();
                hides = hides || (op == "SetActive" && target == panel && argument == "false");
            }
            if (!upgrades || !hides) {
                check.Error(match, where + ": the item's Button must call UpgradeItem.Upgrade and hide the panel (SetActive false on it)");
            }
        });
    });

    ForEach<LevelEnable>(check, [&](const LevelEnable& launcher) {
        if (launcher.levels.size() != 3) {
            check.Error(launcher, "LevelEnable.levels: three level templates are expected, got " + std::to_string(launcher.levels.size()));
        }
        for (size_t i = 0; i < launcher.levels.size(); ++i) {
            const SceneObject* level = launcher.levels[i].Get();
            const std::string where = "LevelEnable.levels: level " + std::to_string(i + 1);
            bool ground = false;
            float top = -1e9f;
            if (level != nullptr) {
                WalkObjects(*level, [&](const SceneObject& o) {
                    if (!o.CompareTag("Ground") || !HasCollider(o)) {
                        return;
                    }
                    ground = true;
                    for (const auto* box : o.GetComponents<engine::BoxCollider>()) {
                        top = std::max(top, BoxTop(*box));
                    }
                });
            }
            if (!ground) {
                check.Error(launcher, where + " needs a ground: an object tagged \"Ground\" with a collider");
            } else if (top > kFreeSpotBottom) {
                check.Error(launcher, where + ": the ground reaches height " + std::to_string(top) +
                                          "; the spawner tests free spots with small spheres at height 1, "
                                          "so the ground must stay below " + std::to_string(kFreeSpotBottom));
            }
        }
        if (launcher.enableObject.empty() || launcher.disableObject.empty()) {
            check.Error(launcher, "LevelEnable: enableObject (the battle) and disableObject (the menu) swap the screens at a launch; fill both");
        }
    });
}

void UiRules(ContentCheck& check)
{
    ForEach<JoystickSwitcher>(check, [&](const JoystickSwitcher& switcher) {
        const SceneObject* joystick = switcher.joystick.Get();
        if (joystick == nullptr || joystick->GetComponent<engine::Joystick>() == nullptr) {
            check.Error(switcher, "JoystickSwitcher.joystick: set it to the object of the on-screen Joystick");
        }
    });
    ForEach<SoftValueManager>(check, [&](const SoftValueManager& currency) {
        if (currency.coinsText.Get() == nullptr || currency.energyText.Get() == nullptr) {
            check.Error(currency, "SoftValueManager: set coinsText and energyText to the menu's two labels");
        }
    });
    ForEach<AudioController>(check, [&](const AudioController& audio) {
        const std::pair<const engine::AudioSource*, const char*> cues[] = {
            {audio.sirenSound.Get(), "sirenSound"},
            {audio.getDamageSound.Get(), "getDamageSound"},
            {audio.clickSound.Get(), "clickSound"},
            {audio.shootSound.Get(), "shootSound"},
            {audio.battleSound1.Get(), "battleSound1"},
        };
        for (const auto& [cue, field] : cues) {
            if (cue == nullptr) {
                check.Error(audio, std::string("AudioController.") + field + ": set it to an AudioSource");
            }
        }
    });
    ForEach<engine::Button>(check, [&](const engine::Button& button) {
        for (const std::string& problem : button.Problems()) {
            check.Error(button, "Button: " + problem);
        }
    });
    ForEach<engine::Animator>(check, [&](const engine::Animator& animator) {
        for (const std::string& problem : animator.Problems()) {
            check.Error(animator, "Animator: " + problem);
        }
    });
}

} // namespace

std::vector<engine::ContentRule> ContentRules()
{
    return {PlayerRules, GunRules, EnemyRules, BossRules, SpawnerRules, ClockRules,
            HealthRules, BattleEndRules, GemRules, LaunchRules, UiRules,
            AirdropRules};
}

} // namespace game
