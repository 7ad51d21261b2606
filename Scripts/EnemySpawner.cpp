/*
 * Feeds a battle with enemies around the player, places bosses on request and clears the field for
 * the ultimate. Activated resets the clocks and removes the last battle's enemies. Tick then runs
 * two countdowns, one that advances the wave and one that spaces the spawns. Each spawned enemy is
 * recorded in enemies, which both Activated and DestroyAll walk to remove what is left. SpawnBoss1
 * and SpawnBoss2 report whether a boss was placed, so a caller can try again after false.
 */
#include "Scripts/EnemySpawner.h"

#include "Scripts/Aiming.h"
#include "Scripts/BossMove.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/Keys.h"
#include "Scripts/Services.h"
#include "Scripts/SpawnGem.h"
#include "Scripts/WhiteScreenAppear.h"
#include "platform/math/Math.h"

#include <cmath>
#include <sstream>

namespace game {

namespace {

void SceneContract(const EnemySpawner& spawner, engine::ContentCheck& check)
{
    const std::vector<engine::TemplateRef>* waves[] = {&spawner.enemies0, &spawner.enemies1, &spawner.enemies2,
                                                       &spawner.enemies3};
    for (size_t wave = 0; wave < 4; ++wave) {
        const std::string field = "EnemySpawner.enemies" + std::to_string(wave);
        if (waves[wave]->empty()) {
            check.Error(spawner, field + ": the wave needs at least one enemy template, or nothing spawns while it lasts");
        }
        // One bad entry is enough for an error, since Tick picks among all entries at random and
        // gives up for that frame on an empty one.
        for (const engine::TemplateRef& ref : *waves[wave]) {
            const engine::SceneObject* enemy = ref.Get();
            if (enemy == nullptr || enemy->GetComponent<EnemyMove>() == nullptr) {
                check.Error(spawner, field + ": every entry must be an enemy template carrying EnemyMove");
            }
        }
    }
    const engine::TemplateRef* bosses[] = {&spawner.boss1, &spawner.boss2};
    // Numbers run from 1 to match bossNumber, so the array index is one less; this also catches
    // the two templates being swapped.
    for (int number = 1; number <= 2; ++number) {
        const engine::SceneObject* boss = bosses[number - 1]->Get();
        const auto* move = boss != nullptr ? boss->GetComponent<BossMove>() : nullptr;
        const std::string field = "EnemySpawner.boss" + std::to_string(number);
        if (move == nullptr) {
            check.Error(spawner, field + ": set it to a boss template carrying BossMove");
        } else if (move->bossNumber != number) {
            check.Error(spawner, field + ": the template's BossMove.bossNumber is " + std::to_string(move->bossNumber) +
                                     ", expected " + std::to_string(number));
        }
    }
}

} // namespace

void EnemySpawner::Describe(engine::TypeBuilder<EnemySpawner>& t)
{
    t.Field("enemies0", &EnemySpawner::enemies0)
        .Field("enemies1", &EnemySpawner::enemies1)
        .Field("enemies2", &EnemySpawner::enemies2)
        .Field("enemies3", &EnemySpawner::enemies3)
        .Field("enemies", &EnemySpawner::enemies)
        .Field("boss1", &EnemySpawner::boss1)
        .Field("boss2", &EnemySpawner::boss2)
        .Field("player", &EnemySpawner::player)
        .Field("timer", &EnemySpawner::timer)
        .Field("maxTimer", &EnemySpawner::maxTimer)
        .Field("changeSpawner", &EnemySpawner::changeSpawner)
        .Field("spawnIteration", &EnemySpawner::spawnIteration)
        .Field("numb", &EnemySpawner::numb)
        .Operation("SpawnBoss1", &EnemySpawner::SpawnBoss1)
        .Operation("SpawnBoss2", &EnemySpawner::SpawnBoss2)
        .Operation("UseUltimate", &EnemySpawner::UseUltimateFromText)
        .Operation("DestroyAll", &EnemySpawner::UseUltimateFromText);
    t.Check(SceneContract);
}

void EnemySpawner::Activated()
{
    timer = 0.8f;
    maxTimer = 1.0f;
    changeSpawner = 10.0f;
    spawnIteration = 0;
    numb = 20.0f;

    engine::KeyValueStore& store = Store(*this);
    // A store without the key counts this battle as the first.
    store.SetInt(keys::BATTLE_COUNT, store.HasKey(keys::BATTLE_COUNT) ? store.GetInt(keys::BATTLE_COUNT) + 1 : 1);

    // Leftovers of the previous battle go before the first spawn of this one.
    for (const engine::ObjectRef& enemy : enemies) {
        if (engine::SceneObject* object = enemy.Get()) {
            GetScene().Destroy(*object);
        }
    }
    enemies.clear();
}

void EnemySpawner::FirstRun()
{
    if (engine::SceneObject* found = GetScene().FindWithTag("Player")) {
        player = found->Ref();
    }
}

// Returns the cached player, or finds and caches a new one; null means no object carries the tag,
// and callers must check.
engine::Transform* EnemySpawner::Player()
{
    if (engine::Transform* t = player.Get()) {
        return t;
    }
    // The player object was replaced: look for the new one rather than stall.
    if (engine::SceneObject* found = GetScene().FindWithTag("Player")) {
        player = found->Ref();
        return &found->GetTransform();
    }
    return nullptr;
}

void EnemySpawner::AddEnemy(engine::SceneObject& enemy) { enemies.emplace_back(enemy); }

void EnemySpawner::Tick(float deltaTime)
{
    timer -= deltaTime;
    changeSpawner -= deltaTime;
    if (changeSpawner < 0.0f) {
        // The wave number keeps growing after the last list is reached; WaveTemplates treats 3 and
        // above alike.
        changeSpawner = kWaveLength;
        ++spawnIteration;
    }
    // The slack absorbs the rounding of summed frame times, so that an
    // interval of a whole number of frames ends on its frame, not one later.
    if (timer > kTimerSlack) {
        return;
    }
    engine::Transform* target = Player();
    glm::vec3 spot;
    // The failed exits from here on leave timer expired, so the spawn is tried again on the next
    // frame and not after a full interval.
    if (target == nullptr || !FindFreeSpot(target->Position(), spot)) {
        return;
    }

    // This call also writes the wave's interval into maxTimer, which must happen before timer is
    // reloaded from it below.
    const std::vector<engine::TemplateRef>& templates = WaveTemplates(maxTimer);
    if (templates.empty()) {
        return;
    }
    // The upper bound is exclusive: three templates give an index of 0, 1 or 2.
    const int pick = Rand(*this).Range(0, static_cast<int>(templates.size()));
    engine::SceneObject* source = templates[static_cast<size_t>(pick)].Get();
    if (source == nullptr) {
        return;
    }
    engine::SceneObject& enemy = GetScene().Clone(*source, spot, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    aiming::ParentUnderLevel(enemy);
    enemy.SetActive(true);
    // Recording the clone is what lets the ultimate and the next battle's reset find it.
    AddEnemy(enemy);
    timer = maxTimer;
}

// Tries up to kSpotTries random places and writes spot only on success, so the caller must not
// read it after false.
bool EnemySpawner::FindFreeSpot(glm::vec3 around, glm::vec3& spot)
{
    const engine::PhysicsWorld* world = engine::PhysicsWorld::Of(GetScene());
    engine::Random& random = Rand(*this);
    for (int attempt = 0; attempt < kSpotTries; ++attempt) {
        numb = random.Range(0, 2) == 0 ? 20.0f : -20.0f;
        // Both offsets share the drawn sign: the spot lies in one of the two
        // diagonal squares 10 to 20 units out.
        const float dx = random.Range(numb, numb / 20.0f * 10.0f);
        // Gives the same bounds as the line for dx: a drawn -20 yields -20 and -10, a drawn 20
        // yields 20 and 10.
        const float dz = random.Range(numb, numb / std::fabs(numb) * 10.0f);
        const glm::vec3 candidate(around.x + dx, kSpawnHeight, around.z + dz);
        // Without a physics world there is nothing to test against, and the first candidate is
        // accepted.
        if (world == nullptr || !world->CheckSphere(candidate, kSpotRadius)) {
            spot = candidate;
            return true;
        }
    }
    return false;
}

// Returns the wave's list and sets its spawn interval, which shrinks from 1 second to 0.3.
const std::vector<engine::TemplateRef>& EnemySpawner::WaveTemplates(float& interval) const
{
    switch (spawnIteration) {
    case 0: interval = 1.0f; return enemies0;
    case 1: interval = 0.8f; return enemies1;
    case 2: interval = 0.6f; return enemies2;
    default: interval = 0.3f; return enemies3;
    }
}

// Tests one of the four diagonal points around the player, each sign drawn separately. It makes a
// single attempt, and spot is meaningful only when the result is true.
bool EnemySpawner::BossSpotFree(glm::vec3& spot)
{
    engine::Random& random = Rand(*this);
    const float ox = random.Range(0, 2) == 0 ? kBossOffset : -kBossOffset;
    const float oz = random.Range(0, 2) == 0 ? kBossOffset : -kBossOffset;
    engine::Transform* target = Player();
    if (target == nullptr) {
        return false;
    }
    spot = target->Position() + glm::vec3(ox, 0.0f, oz);
    if (const engine::PhysicsWorld* world = engine::PhysicsWorld::Of(GetScene())) {
        // Overlaps are listed, not just tested for, because each collider has to be asked whether
        // it is a trigger.
        world->OverlapSphere(spot, kSpotRadius, hits_);
        for (const engine::Collider* collider : hits_) {
            // Trigger volumes do not keep a boss out.
            if (!collider->IsTrigger()) {
                return false;
            }
        }
    }
    return true;
}

// Clones the boss under the level; false means the template reference is empty. The clone is not
// added to enemies here.
bool EnemySpawner::PlaceBoss(const engine::TemplateRef& boss, glm::vec3 at)
{
    engine::SceneObject* source = boss.Get();
    if (source == nullptr) {
        return false;
    }
    engine::SceneObject& clone = GetScene().Clone(*source, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    clone.SetActive(true);
    aiming::ParentUnderLevel(clone);
    return true;
}

bool EnemySpawner::SpawnBoss1()
{
    glm::vec3 spot;
    return BossSpotFree(spot) && PlaceBoss(boss1, spot);
}

bool EnemySpawner::SpawnBoss2()
{
    glm::vec3 spot;
    // Success also proves that Player() found someone, which is why its result is used below
    // without a null test.
    if (!BossSpotFree(spot)) {
        return false;
    }
    // The diagonal point is only the test; boss 2 always comes in along +x.
    return PlaceBoss(boss2, Player()->Position() + glm::vec3(kBossOffset, 0.0f, 0.0f));
}

void EnemySpawner::UseUltimate(engine::TemplateRef explodeDecal, engine::ObjectRef other, glm::vec3 tr)
{
    StartRoutine(DestroyAll(std::move(explodeDecal), std::move(other), tr));
}

// Lays the decal at once, then waits and clears the enemies. The arguments are taken by value
// because the routine goes on using its own frame after the caller has returned.
engine::Routine EnemySpawner::DestroyAll(engine::TemplateRef explodeDecal, engine::ObjectRef other, glm::vec3 tr)
{
    if (engine::SceneObject* decal = explodeDecal.Get()) {
        const engine::SceneObject* ground = other.Get();
        // The ground object's height wins over tr.y, which is used only when other is empty.
        const float height = ground != nullptr ? ground->GetTransform().Position().y : tr.y;
        const float yaw = static_cast<float>(Rand(*this).Range(0, 360));
        engine::SceneObject& laid =
            GetScene().Clone(*decal, glm::vec3(tr.x, height + 0.01f, tr.z), engine::YawRotation(yaw));
        laid.SetActive(true);
    }

    co_await engine::Wait{kUltimateDelay};

    // The list is read after the wait, so enemies spawned during the delay are removed as well.
    for (const engine::ObjectRef& enemy : enemies) {
        engine::SceneObject* object = enemy.Get();
        // Entries of enemies that have already been destroyed stay in the list as empty
        // references.
        if (object == nullptr) {
            continue;
        }
        if (SpawnGem::singletone != nullptr) {
            SpawnGem::singletone->PlaceGem(object->GetTransform());
        }
        GetScene().Destroy(*object);
    }
    enemies.clear();
    // Holds back the next spawn only; changeSpawner is untouched, so the wave clock runs on.
    timer = kPauseAfterUltimate;
    if (WhiteScreenAppear* flash = GetScene().FindFirst<WhiteScreenAppear>()) {
        flash->isWhite = false;
    }
}

// Text form of UseUltimate: two paths and three numbers separated by spaces, as in "Decal - 3 0
// 5", where "-" stands for no object.
bool EnemySpawner::UseUltimateFromText(const std::string& arguments)
{
    std::istringstream in(arguments);
    std::string decalPath;
    std::string groundPath;
    glm::vec3 tr(0.0f);
    // Fewer than five readable values give false and start nothing; a path containing a space
    // would be split and misread.
    if (!(in >> decalPath >> groundPath >> tr.x >> tr.y >> tr.z)) {
        return false;
    }
    const auto find = [this](const std::string& path) {
        // A path that is not found becomes an empty reference, just like "-", and the ultimate
        // still runs without that object.
        engine::SceneObject* found = path == "-" ? nullptr : GetScene().FindPath(path);
        return found != nullptr ? found->Ref() : engine::ObjectRef();
    };
    UseUltimate(engine::TemplateRef(find(decalPath)), find(groundPath), tr);
    return true;
}

} // namespace game
