// One whole battle frame (components, physics steps, contacts) with a crowd
// of enemies chasing the player, the player's gun firing and its bullets in
// flight. Reports the median and the 90th percentile of single frames, so
// that the frames with a physics step and those without are not averaged
// away, and their mean.
//
// BattleFrame: the game's ordinary enemy at its default speed on fixed rings,
// the gun at level 6 (two bullets a shot). RealBattleFrame: the real content,
// the first battle of a new game with the player at level 1, its crowd
// spawned by the battle's own spawner around the player, one enemy a frame,
// from the real enemy templates at their content speeds.
//
// BattleFrameWithWeapons adds the four upgrade weapons at their fifth pick
// (the drone, mines, the air strike, the brick walls); UltimateClearing times
// the ultimate strike clearing the crowd; BattleFrameWithAllies runs the same
// crowd with the allied units in it: a turret drawing enemies, a tower, a plain
// and a grenade support soldier, and one helicopter pass after another.
#include "tests/support/AlliesFixtures.h"
#include "tests/support/EnemyFixtures.h"
#include "tests/support/WeaponFixtures.h"
#include "bench/support/RealBattle.h"

#include "Scripts/Brick.h"
#include "Scripts/BrickUpgrade.h"
#include "Scripts/DecalDestroing.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/Gem.h"
#include "Scripts/HealthController.h"
#include "Scripts/LevelTimer.h"
#include "Scripts/Shooting.h"
#include "Scripts/StanEnemy.h"
#include "Scripts/SpawnGem.h"
#include "Scripts/SupportShooting.h"
#include "Scripts/TowerAttack.h"
#include "Scripts/TurretAttack.h"
#include "platform/effects/Lifetime.h"
#include "platform/physics/Physics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

/// Timed frames of a case: `frames`, or BV_BENCH_FRAMES when set (an
/// instruction count over runs of two lengths, subtracted, leaves the frames
/// alone without the set-up and the warm-up).
benchmark::IterationCount TimedFrames(benchmark::IterationCount frames)
{
    const char* text = std::getenv("BV_BENCH_FRAMES");
    const long long asked = text == nullptr ? 0 : std::atoll(text);
    return asked > 0 ? static_cast<benchmark::IterationCount>(asked) : frames;
}

/// The arena: a wide ground, the player with its gun and health bar, the gem
/// dropper, and `count` enemies on a disc around the player, far enough apart
/// not to start inside one another.
struct Battle {
    alliestest::Allies arena{false};
    game::Shooting* gun = nullptr;
    engine::SceneObject* player = nullptr;
    engine::SceneObject* enemy = nullptr;
    int count = 0;

    explicit Battle(int enemies, bool stunnable = false) : count(enemies)
    {
        arena.Ground(400.0f);
        arena.PlayerLevel(6); // two bullets a shot
        arena.HealthBar();
        arena.Gems();
        player = &arena.Player();

        engine::SceneObject& muzzle = arena.Object("Gun", player, glm::vec3(0.0f, 1.5f, 0.0f));
        muzzle.SetActive(false);
        gun = &muzzle.AddComponent<game::Shooting>();
        gun->bullet = arena.BulletTemplate(true, 1.0f);
        gun->spawnPoint = muzzle;
        gun->gun = muzzle;
        muzzle.SetActive(true);

        // Enemies that do not die of bullets, so that the crowd keeps its size.
        enemy = &arena.EnemyTemplate("Runner", 1e9f);
        if (stunnable) {
            enemy->AddComponent<game::StanEnemy>();
        }
        outer_ = arena.EnemyRings(count, *enemy);
    }

    /// An enemy under the level root, as the spawner leaves them.
    void Place(glm::vec3 at) { arena.Enemy(at, enemy).SetParent(arena.level, true); }

    /// Puts back, at the edge of the crowd, the enemies the weapons destroyed
    /// (as the spawner keeps bringing more in a battle).
    void TopUp()
    {
        const int missing = count - static_cast<int>(arena.Scene().FindAll<game::EnemyMove>().size());
        for (int i = 0; i < missing; ++i) {
            const float a = 2.0f * 3.14159265f * static_cast<float>(refills_++ % 360) / 360.0f;
            Place(glm::vec3(outer_ * std::sin(a), 1.0f, outer_ * std::cos(a)));
        }
    }

private:
    float outer_ = 0.0f;
    int refills_ = 0;
};

/// Which weapons a run arms, as bits of its second argument.
enum Weapon : int { kDrone = 1, kMines = 2, kAirStrike = 4, kWalls = 8, kAllWeapons = 15 };

/// The chosen weapons at their fifth pick, with the clean-ups the content
/// gives their clones: the drone, the mine layer, the air strike, every wall.
void ArmFully(Battle& battle, int weapons)
{
    enemytest::Arena& arena = battle.arena;
    weapontest::DroneRig drone = weapontest::Drone(arena, *battle.player);
    game::DroneUpgrade& droneItem = drone.Item(arena);
    if (weapons & kDrone) {
        droneItem.Upgrade();
        arena.Frame(); // the drone's first run records its damage
    }

    weapontest::MineRig mines = weapontest::Mines(arena, *battle.player);
    mines.mine->AddComponent<engine::Lifetime>().seconds = 30.0f;

    weapontest::AirStrikeRig air = weapontest::AirStrike(arena, *battle.player);
    air.bomb->AddComponent<engine::Lifetime>().seconds = 6.0f;
    air.decal->AddComponent<engine::Lifetime>().seconds = 8.0f;
    air.corpse->AddComponent<engine::Lifetime>().seconds = 7.0f;
    if (weapons & kAirStrike) {
        air.strike->Object().SetActive(true);
    }

    engine::SceneObject& item = arena.Object("BrickItem");
    item.SetActive(false);
    auto& bricks = item.AddComponent<game::BrickUpgrade>();
    const glm::vec3 spots[] = {{0.0f, 0.0f, 7.0f}, {-7.0f, 0.0f, -4.0f}, {3.0f, 0.0f, -5.0f}, {8.0f, 0.0f, 1.0f}};
    for (const glm::vec3& at : spots) {
        engine::SceneObject& wall = arena.Object("Wall", nullptr, at);
        wall.SetActive(false);
        auto& solid = wall.AddComponent<engine::BoxCollider>();
        solid.SetSize(glm::vec3(4.0f, 1.6f, 0.6f));
        solid.centre = glm::vec3(0.0f, 0.8f, 0.0f);
        auto& trigger = wall.AddComponent<engine::BoxCollider>();
        trigger.SetSize(glm::vec3(4.8f, 1.6f, 1.4f));
        trigger.centre = glm::vec3(0.0f, 0.8f, 0.0f);
        trigger.isTrigger = true;
        trigger.layerMask = 8;
        wall.AddComponent<game::Brick>();
        bricks.bricks.emplace_back(&wall);
    }
    item.SetActive(true);

    for (int pick = 0; pick < 5; ++pick) {
        if ((weapons & kDrone) && pick > 0) {
            droneItem.Upgrade();
        }
        if (weapons & kMines) {
            mines.upgrade->Upgrade();
        }
        if (weapons & kAirStrike) {
            air.strike->UpgradeAirStrike();
        }
        if (weapons & kWalls) {
            bricks.AddBrick();
        }
    }
}

double TimedFrame(enemytest::Arena& arena)
{
    const auto start = std::chrono::steady_clock::now();
    arena.Frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// Two seconds for the crowd to get going and the guns to find their
/// targets, then one timed frame an iteration, `after` running untimed after
/// each; reports the frames and the crowd left.
template <class After>
void TimeFrames(benchmark::State& state, Battle& battle, After after)
{
    battle.arena.Seconds(2.0f);
    std::vector<double> frames;
    frames.reserve(4096);
    for (auto _ : state) {
        frames.push_back(TimedFrame(battle.arena));
        after();
    }
    benchsupport::ReportFrames(state, frames);
    state.counters["enemies"] = static_cast<double>(battle.arena.Scene().FindAll<game::EnemyMove>().size());
}

void RunFrames(benchmark::State& state, Battle& battle, bool topUp)
{
    size_t bullets = 0;
    TimeFrames(state, battle, [&] {
        bullets += battle.arena.Bullets().size();
        if (topUp) {
            battle.TopUp();
        }
    });
    state.counters["objects"] = static_cast<double>(battle.arena.Scene().ObjectCount());
    state.counters["bullets_in_flight"] = static_cast<double>(bullets) / static_cast<double>(state.iterations());
}

void BattleFrame(benchmark::State& state)
{
    Battle battle(static_cast<int>(state.range(0)));
    RunFrames(state, battle, false);
}

// The same battle with the physics step on range(1) threads.
void BattleFrameOnThreads(benchmark::State& state)
{
    Battle battle(static_cast<int>(state.range(0)));
    engine::PhysicsWorld::Ensure(battle.arena.Scene()).SetThreads(static_cast<unsigned>(state.range(1)));
    RunFrames(state, battle, false);
    state.counters["threads"] = static_cast<double>(engine::PhysicsWorld::Ensure(battle.arena.Scene()).Threads());
}

void BattleFrameWithWeapons(benchmark::State& state)
{
    Battle battle(static_cast<int>(state.range(0)), true);
    ArmFully(battle, static_cast<int>(state.range(1)));
    RunFrames(state, battle, true);
}

double Median(std::vector<double> frames)
{
    std::sort(frames.begin(), frames.end());
    return frames.empty() ? 0.0 : frames[frames.size() / 2];
}

/// The ultimate strike over the crowd: every enemy listed by a spawner that
/// spawns nothing itself, the clearing started as the bomb starts it, and the
/// gems it leaves built as the game's are (a trigger sphere in the gem layer,
/// the flight switched off until the magnet reaches them, a shape). Reports
/// the frames before, the clearing frame itself (a gem placed and an enemy
/// destroyed for each), and the frames with the gems lying about.
void UltimateClearing(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<double> before;
    std::vector<double> clearing;
    std::vector<double> after;
    size_t gems = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Battle battle(count);
        enemytest::Arena& arena = battle.arena;
        engine::SceneObject& gem = arena.Scene().CreateDetached("Gem");
        gem.SetTag("Gem");
        gem.SetActive(false);
        auto& sphere = gem.AddComponent<engine::SphereCollider>();
        sphere.SetRadius(0.3f);
        sphere.isTrigger = true;
        sphere.layerGroup = static_cast<int>(game::aiming::kRayIgnoredLayer);
        gem.AddComponent<engine::ShapeRenderer>().mesh = "sphere";
        gem.AddComponent<game::Gem>().SetEnabled(false);
        game::SpawnGem::singletone->gem = gem;

        engine::SceneObject& decal = arena.Scene().CreateDetached("Scorch");
        decal.SetActive(false);
        decal.AddComponent<engine::ShapeRenderer>().mesh = "cylinder";
        decal.AddComponent<game::DecalDestroing>();

        engine::SceneObject& holder = arena.Object("Spawner");
        holder.SetActive(false);
        auto& spawner = holder.AddComponent<game::EnemySpawner>();
        holder.SetActive(true);
        for (game::EnemyMove* enemy : arena.Scene().FindAll<game::EnemyMove>()) {
            spawner.AddEnemy(enemy->Object());
        }
        arena.Seconds(1.0f);
        for (int i = 0; i < 30; ++i) {
            before.push_back(TimedFrame(arena));
        }
        spawner.UseUltimate(decal, arena.Scene().FindWithTag("Ground")->Ref(), glm::vec3(0.0f));
        // Up to the frame before the clearing is due.
        while (!spawner.enemies.empty()) {
            const double ms = TimedFrame(arena);
            if (spawner.enemies.empty()) {
                clearing.push_back(ms);
            }
        }
        gems += arena.GemCount();
        for (int i = 0; i < 60; ++i) {
            after.push_back(TimedFrame(arena));
        }
        state.ResumeTiming();
    }
    state.counters["before_median_ms"] = Median(before);
    state.counters["clearing_ms"] = Median(clearing);
    state.counters["gems_median_ms"] = Median(after);
    state.counters["gems"] = static_cast<double>(gems) / static_cast<double>(clearing.size());
}

BENCHMARK(UltimateClearing)->Arg(3000)->Iterations(3)->Unit(benchmark::kMillisecond);


/// A gun of the family on a child of `owner` (which it turns), firing `shot`.
template <class Gun>
Gun& MountGun(alliestest::Allies& arena, engine::SceneObject& owner, engine::SceneObject& shot, glm::vec3 at)
{
    engine::SceneObject& mount = arena.Object("Gun", &owner, at);
    mount.SetActive(false);
    Gun& gun = mount.AddComponent<Gun>();
    gun.bullet = shot;
    gun.spawnPoint = arena.Object("Muzzle", &mount, at + glm::vec3(0.0f, 0.0f, 0.8f));
    mount.SetActive(true);
    return gun;
}

/// The allied units of a battle that went well: they fight for the whole run.
struct AlliedUnits {
    engine::SceneObject* helicopter = nullptr;
    engine::SceneObject* turret = nullptr;

    AlliedUnits(alliestest::Allies& arena, uint32_t enemyLayer)
    {
        engine::SceneObject& shot = arena.BulletTemplate(true, 1.0f);

        game::TuretHealth& health = arena.Turret(glm::vec3(4.0f, 0.0f, 4.0f), 6.0f);
        health.enemyHealth = health.maxEnemyHealth = 1e9f;
        turret = &health.Object();
        // Its zone as the content lays it out: in the layer muzzle rays look
        // past, meeting only the enemies' layer (not bullets, bombs, grenades
        // or the soldiers).
        ZoneMeetsOnlyEnemies(*turret, enemyLayer);
        MountGun<game::TurretAttack>(arena, *turret, shot, glm::vec3(4.0f, 1.9f, 4.0f));

        engine::SceneObject& tower = arena.Object("Tower", nullptr, glm::vec3(-5.0f, 0.0f, 3.0f));
        tower.SetTag("Tower");
        tower.AddComponent<engine::BoxCollider>().SetSize(glm::vec3(2.0f, 4.4f, 2.0f));
        tower.AddComponent<game::TowerDisable>().timer = 1e9f;
        MountGun<game::TowerAttack>(arena, tower, shot, glm::vec3(-5.0f, 4.2f, 3.0f));

        engine::SceneObject& grenade = arena.Scene().CreateDetached("Grenade");
        grenade.AddComponent<engine::RigidBody>().freezeRotationX = true;
        auto& grenadeShape = grenade.AddComponent<engine::SphereCollider>();
        grenadeShape.SetRadius(0.2f);
        grenadeShape.SetTrigger(true);
        grenadeShape.layerGroup = 2;
        grenadeShape.layerMask = 9;
        grenade.AddComponent<game::SupportGranade>().explodeEffect = arena.EffectTemplate("Blast");
        grenade.AddComponent<engine::Lifetime>().seconds = 5.0f;
        arena.Scene().CreateDetached("Marker", &grenade).SetActive(false);
        Soldier(arena, glm::vec3(3.0f, 1.0f, -3.0f), shot, 0.3f);
        Soldier(arena, glm::vec3(-3.0f, 1.0f, -3.0f), grenade, 1.2f);

        engine::SceneObject& bomb = arena.Scene().CreateDetached("Bomb");
        bomb.AddComponent<engine::RigidBody>().mass = 40.0f;
        auto& bombShape = bomb.AddComponent<engine::SphereCollider>();
        bombShape.SetRadius(0.3f);
        bombShape.SetTrigger(true);
        bombShape.layerGroup = 2;
        bombShape.layerMask = 9;
        bomb.AddComponent<game::BombMove>().explode = arena.EffectTemplate("Blast").GetComponent<engine::ParticleEffect>();
        bomb.AddComponent<engine::Lifetime>().seconds = 6.0f;
        engine::SceneObject& start = arena.Object("HelicopterStart", nullptr, glm::vec3(40.0f, 12.0f, 2.0f));
        helicopter = &arena.Object("Helicopter");
        helicopter->SetActive(false);
        auto& attack = helicopter->AddComponent<game::HelicopterAttack>();
        attack.startPoint = start;
        attack.speed = 24.0f;
        attack.bomb = bomb;
        attack.bombSpawner = arena.Object("DropLeft", helicopter, glm::vec3(0.0f, -1.0f, 2.5f));
        attack.bombSpawner2 = arena.Object("DropRight", helicopter, glm::vec3(0.0f, -1.0f, -2.5f));
    }

    static void ZoneMeetsOnlyEnemies(engine::SceneObject& turret, uint32_t enemyLayer)
    {
        // Out of the world and back, so that it joins with its new layers.
        turret.SetActive(false);
        for (engine::SphereCollider* zone : turret.GetComponents<engine::SphereCollider>()) {
            if (zone->isTrigger) {
                zone->SetLayers(game::aiming::kRayIgnoredLayer, enemyLayer);
            }
        }
        turret.SetActive(true);
    }

    static void Soldier(alliestest::Allies& arena, glm::vec3 at, engine::SceneObject& shot, float interval)
    {
        engine::SceneObject& s = arena.Object("Soldier", nullptr, at);
        s.SetActive(false);
        s.SetTag("Support");
        auto& body = s.AddComponent<engine::RigidBody>();
        body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
        s.AddComponent<engine::CapsuleCollider>().layerGroup = 4;
        s.AddComponent<game::SupportMove>().timer = 1e9f;
        auto& gun = s.AddComponent<game::SupportShooting>();
        gun.bullet = shot;
        gun.spawnPoint = arena.Object("Muzzle", &s, at + glm::vec3(0.3f, 0.3f, 0.9f));
        gun.shootTime = interval;
        arena.Object("Model", &s, at).AddComponent<engine::Animator>().parameters = {"bool isRun"};
        s.SetActive(true);
    }

    /// A new pass as soon as the last one is over.
    void KeepFlying() const
    {
        if (!helicopter->ActiveSelf()) {
            helicopter->SetActive(true);
        }
    }
};

void BattleFrameWithAllies(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Battle battle(count);
    AlliedUnits allies(battle.arena, battle.enemy->GetComponent<engine::CapsuleCollider>()->LayerGroup());
    allies.KeepFlying();
    TimeFrames(state, battle, [&] { allies.KeepFlying(); });
    state.counters["bombs"] = static_cast<double>(battle.arena.Scene().FindAll<game::BombMove>().size());
    // Enemies the turret drew to itself.
    const auto drawn = std::ranges::count_if(battle.arena.Scene().FindAll<game::EnemyMove>(), [&](const game::EnemyMove* e) {
        return e->player.Get() == &allies.turret->GetTransform();
    });
    state.counters["drawn"] = static_cast<double>(drawn);
}

BENCHMARK(BattleFrameWithAllies)->Arg(3000)->Iterations(TimedFrames(600))->Unit(benchmark::kMillisecond);

BENCHMARK(BattleFrame)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(3000)
    ->Iterations(TimedFrames(600))
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BattleFrameOnThreads)
    ->ArgsProduct({{1000, 3000, 5000, 10000}, {1, 2, 4, 8}})
    ->Iterations(TimedFrames(600))
    ->Unit(benchmark::kMillisecond);

// Every weapon at 1000 and 3000 enemies, and each one alone at 3000.
BENCHMARK(BattleFrameWithWeapons)
    ->Args({1000, kAllWeapons})
    ->Args({3000, kAllWeapons})
    ->Args({3000, kDrone})
    ->Args({3000, kMines})
    ->Args({3000, kAirStrike})
    ->Args({3000, kWalls})->Iterations(TimedFrames(600))->Unit(benchmark::kMillisecond);

// The real game on the real content, in a data directory of its own.
void RealBattleFrame(benchmark::State& state)
{
    benchsupport::RealBattle battle(state.range(1) > 0 ? static_cast<unsigned>(state.range(1)) : 1u);
    if (battle.game == nullptr) {
        state.SkipWithError("the real content did not start a battle");
        return;
    }
    battle.Grow(static_cast<size_t>(state.range(0)));
    // Two seconds for the crowd to close in.
    for (int i = 0; i < 120; ++i) {
        battle.game->Frame(benchsupport::kFrameTime);
    }
    std::vector<double> frames;
    frames.reserve(4096);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        battle.game->Frame(benchsupport::kFrameTime);
        const auto end = std::chrono::steady_clock::now();
        frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    benchsupport::ReportFrames(state, frames);
    state.counters["enemies"] = static_cast<double>(battle.Alive());
    // 1 while the battle runs (0: it ended, and the frames measured nothing).
    state.counters["time_scale"] = battle.game->GetScene().GetTime().timeScale;
}

// Second argument: the physics step's threads.
BENCHMARK(RealBattleFrame)
    ->ArgsProduct({{1000, 3000, 5000, 10000}, {1}})
    ->ArgsProduct({{3000}, {2, 4, 8}})
    ->Args({1000, 4})
    ->Iterations(TimedFrames(300))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
