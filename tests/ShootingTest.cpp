/*
 * Runs the gun components frame by frame in a small test arena and checks targeting, firing
 * rhythm, turning, and the number and properties of the bullets. Mount builds an object with the
 * wanted component, the arena supplies dummies and a bullet template, Step advances time, and
 * ShotLog turns the bullets present after a frame into a record of shots. Counting relies on Step,
 * because frames run straight on the arena are not looked at by the log. Tables of cases cover the
 * variations that differ in placement, player level or component type.
 */
#include "support/EnemyFixtures.h"

#include "Scripts/DroneShooting.h"
#include "Scripts/Shooting.h"
#include "Scripts/SupportShooting.h"
#include "Scripts/TowerAttack.h"
#include "Scripts/TurretAttack.h"

#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using enemytest::Arena;

namespace {

/// Notes every bullet the first frame it is seen; a clone destroyed in the
/// frame it was made is never seen.
struct ShotLog {
    // Index and generation together form the key, so a later bullet that reuses an index under a
    // new generation still counts as a new one.
    std::set<std::pair<uint32_t, uint32_t>> seen;
    // One entry per bullet, not per volley: a pair fired together adds the same frame number
    // twice.
    std::vector<int> frames;
    // Holds the bullets first seen in the last look, and is empty when that frame brought none.
    // The pointers refer to components owned by the scene, so read them before the bullets can be
    // destroyed.
    std::vector<game::Bullet*> latest;

    void Look(const Arena& arena, int frame)
    {
        latest.clear();
        for (game::Bullet* b : arena.Bullets()) {
            // insert reports true in second just for a key that was not there yet, which makes the
            // lookup and the bookkeeping one step.
            if (seen.insert({b->Id().index, b->Id().generation}).second) {
                frames.push_back(frame);
                latest.push_back(b);
            }
        }
    }
    size_t Count() const { return frames.size(); }
};

/// Runs `count` frames, logging shots; returns the frame number reached.
int Step(Arena& arena, ShotLog& log, int count, int start = 0)
{
    // Counting starts at 1, so the first logged frame is start + 1. Passing the returned number as
    // the next start keeps the numbering continuous: 60 frames and then one more log the last as
    // frame 61.
    for (int i = 1; i <= count; ++i) {
        arena.Frame();
        log.Look(arena, start + i);
    }
    return start + count;
}

/// A member of the gun family on its own object, firing from its own position.
template <class Gun>
Gun& Mount(Arena& arena, engine::SceneObject& bullet, glm::vec3 position = glm::vec3(0.0f, 1.0f, 0.0f),
           glm::quat rotation = enemytest::kNoRotation)
{
    engine::SceneObject& o = arena.Object("Gun", nullptr, position);
    o.GetTransform().SetRotation(rotation);
    // The object stays off while the component is added and wired, so that bullet and spawn point
    // are already set when it comes alive at the end.
    o.SetActive(false);
    Gun& gun = o.template AddComponent<Gun>();
    gun.bullet = bullet;
    gun.spawnPoint = o;
    // The branch is discarded for the other gun types, so they need no member called gun to
    // compile.
    if constexpr (std::is_same_v<Gun, game::Shooting>) {
        gun.gun = o;
    }
    o.SetActive(true);
    return gun;
}

struct Placed {
    const char* name;
    // Relative to the gun, not to the world origin.
    glm::vec3 offset;
    const char* tag = "Enemy";
};

// The objects are created in the listed order, which matters to the cases with equal distances.
struct ChoiceCase {
    const char* label;
    std::vector<Placed> placed;
    const char* expected; // "" for no target
};

class ShootingChoice : public ::testing::TestWithParam<ChoiceCase> {};

} // namespace

TEST_P(ShootingChoice, NearestEnemyInTheSphereBecomesTheTarget)
{
    Arena arena;
    const glm::vec3 at(0.0f, 1.0f, 0.0f);
    auto& gun = Mount<game::Shooting>(arena, arena.BulletTemplate());
    for (const Placed& p : GetParam().placed) {
        // Dummy takes a world position, hence the gun's own position is added to the offset.
        arena.Dummy(at + p.offset, p.name, p.tag);
    }
    arena.Frame();

    const engine::SceneObject* target = gun.mainEnemy.Get();
    // Turned into a string so that the text is compared, not the address of the literal.
    if (std::string(GetParam().expected).empty()) {
        EXPECT_EQ(target, nullptr);
    } else {
        // Stops here on null, because the next line dereferences the target.
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->Name(), GetParam().expected);
    }
    // The working values are back to rest after the search.
    EXPECT_FLOAT_EQ(gun.distance, 10000.0f);
    EXPECT_TRUE(gun.enemies.empty());
}

// The height case has Low at 7 and High at sqrt(25 + 25) = 7.07, so Low wins; measured on the
// ground alone High would be at 5 and win. The tied pair both lie at sqrt(9 + 16) = 5, and the
// last two cases swap their order of creation to show that the order decides.
INSTANTIATE_TEST_SUITE_P(
    Targets, ShootingChoice,
    ::testing::Values(
        ChoiceCase{"NearestOfThree", {{"A", {0, 0, 8}}, {"B", {0, 0, 5}}, {"C", {0, 0, -6}}}, "B"},
        ChoiceCase{"NearerObjectWithoutTheTagIsIgnored", {{"Wall", {0, 0, 2}, "Untagged"}, {"A", {0, 0, 6}}}, "A"},
        ChoiceCase{"DeadEnemiesAreNoCandidates", {{"Corpse", {0, 0, 2}, "DeadEnemy"}, {"A", {0, 0, 9}}}, "A"},
        ChoiceCase{"HeightCountsInTheDistance", {{"Low", {0, 0, 7}}, {"High", {5, 5, 0}}}, "Low"},
        ChoiceCase{"OutsideTheSphereNothingIsFound", {{"Far", {0, 0, 12.5f}}}, ""},
        ChoiceCase{"EqualDistancesTheFirstReturnedWins", {{"First", {3, 0, 4}}, {"Second", {-3, 0, 4}}}, "First"},
        ChoiceCase{"EqualDistancesOtherOrder", {{"Second", {-3, 0, 4}}, {"First", {3, 0, 4}}}, "Second"}),
    [](const auto& p) { return std::string(p.param.label); });

// Follows one gun through its ranges: nothing around, an enemy found at 11, the same enemy at 14,
// then at 16. Finding a target and firing on a held one have different limits, which is why the
// enemy is moved after it was found.
TEST(Shooting, IdleGunFiresAtOnceThenEveryThreeTenthsWhileCloserThanFifteen)
{
    Arena arena;
    auto& gun = Mount<game::Shooting>(arena, arena.BulletTemplate());
    ShotLog log;

    // No enemy anywhere: no shot, and the timer runs on below zero.
    int frame = Step(arena, log, 60);
    EXPECT_EQ(log.Count(), 0u);
    // The timer begins at 0.3 and loses the frame time; 60 frames make one second, so it stands
    // near -0.7. Being below zero already is what lets the first shot come without delay.
    EXPECT_NEAR(gun.timer, 0.3f - 1.0f, 1e-3f);

    // Found at 11 units: fired on in that very frame.
    engine::SceneObject& enemy = arena.Dummy(glm::vec3(0.0f, 1.0f, 11.0f));
    frame = Step(arena, log, 1, frame);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.frames[0], frame);

    // Out of the sphere but within 15: still the target, still fired on.
    enemy.GetTransform().SetPosition(glm::vec3(0.0f, 1.0f, 14.0f));
    frame = Step(arena, log, 120, frame);
    EXPECT_EQ(gun.mainEnemy.Get(), &enemy);
    // 120 frames are two seconds. Even with gaps of 19 frames six more shots fit in (6 * 19 =
    // 114), which with the first makes seven.
    ASSERT_GE(log.Count(), 7u);
    for (size_t i = 1; i < log.Count(); ++i) {
        // 0.3 s is 18 frames of 1/60 s; rounding in the running timer can push a shot to the
        // nineteenth.
        const int gap = log.frames[i] - log.frames[i - 1];
        EXPECT_TRUE(gap == 18 || gap == 19) << "gap " << gap << " before shot " << i;
    }

    // Beyond 15: held, but not fired on.
    enemy.GetTransform().SetPosition(glm::vec3(0.0f, 1.0f, 16.0f));
    // Taken after the move but before any frame runs, so a shot fired from 16 units would show as
    // a difference.
    const size_t shots = log.Count();
    Step(arena, log, 60, frame);
    EXPECT_EQ(log.Count(), shots);
    EXPECT_EQ(gun.mainEnemy.Get(), &enemy);
}

// Losing the tag removes an object from the candidates but does not clear a target already held.
// The three stages run on one gun because each depends on the target left by the one before.
TEST(Shooting, TargetIsHeldAfterLosingItsTagUntilReplacedOrDestroyed)
{
    Arena arena;
    auto& gun = Mount<game::Shooting>(arena, arena.BulletTemplate());
    ShotLog log;
    engine::SceneObject& dying = arena.Dummy(glm::vec3(0.0f, 1.0f, 5.0f), "Dying");
    arena.Frame();
    ASSERT_EQ(gun.mainEnemy.Get(), &dying);

    dying.SetTag("DeadEnemy");
    Step(arena, log, 40);
    EXPECT_EQ(gun.mainEnemy.Get(), &dying);
    // 40 frames are 0.67 s, room for shots at about 0.3 and 0.6 s.
    EXPECT_GE(log.Count(), 2u);

    // Another enemy, farther away, replaces the one that is no candidate any more.
    engine::SceneObject& next = arena.Dummy(glm::vec3(0.0f, 1.0f, -9.0f), "Next");
    // At 9 units it is farther than the old target at 5, and still wins because the old one no
    // longer competes. This frame and the one after the destruction are not logged; they fall
    // between shots, the last being due near frame 37 and the next near frame 55.
    arena.Frame();
    EXPECT_EQ(gun.mainEnemy.Get(), &next);

    // Its destruction leaves the gun without a target, and without a shot.
    arena.Scene().Destroy(next);
    arena.Frame();
    EXPECT_EQ(gun.mainEnemy.Get(), nullptr);
    const size_t shots = log.Count();
    const glm::quat aim = gun.GetTransform().Rotation();
    Step(arena, log, 40);
    EXPECT_EQ(log.Count(), shots);
    // Exact equality is meant: without a target the rotation is not touched at all.
    EXPECT_EQ(gun.GetTransform().Rotation(), aim);
}

// Checks the turn after one frame, during a pause and after a further second, always reading the
// yaw of the gun itself.
TEST(Shooting, TurnsSmoothlyTowardsTheTargetAndStandsStillWhilePaused)
{
    Arena arena;
    auto& gun = Mount<game::Shooting>(arena, arena.BulletTemplate());
    arena.Dummy(glm::vec3(8.0f, 1.0f, 0.0f));
    arena.Frame();
    // One frame turns 10/60 of the way from +z to +x.
    EXPECT_NEAR(engine::YawOf(gun.GetTransform().Rotation()), 90.0f / 6.0f, 0.5f);

    // With a time scale of zero the frames still run but carry no time, so both the timer and the
    // rotation must stay exactly equal.
    arena.Scene().SetTimeScale(0.0f);
    const float timer = gun.timer;
    const glm::quat aim = gun.GetTransform().Rotation();
    arena.Frames(30);
    EXPECT_EQ(gun.GetTransform().Rotation(), aim);
    EXPECT_EQ(gun.timer, timer);

    arena.Scene().SetTimeScale(1.0f);
    arena.Seconds(1.0f);
    // 75 degrees remain after the first frame and each frame leaves 5/6 of the rest, so after 60
    // more about 0.001 degrees are left, well inside the tolerance.
    EXPECT_NEAR(engine::YawOf(gun.GetTransform().Rotation()), 90.0f, 0.1f);
}

namespace {

struct LevelCase {
    int playerLevel;
    size_t bullets;
    // Expected local scale of the bullet, the same on all three axes.
    float scale;
};

class ShootingLevels : public ::testing::TestWithParam<LevelCase> {};

} // namespace

TEST_P(ShootingLevels, PlayerLevelDecidesHowManyBulletsAndHowBig)
{
    Arena arena;
    // Set before the gun is mounted, so the gun meets this level from its first frame on.
    arena.PlayerLevel(GetParam().playerLevel);
    auto& gun = Mount<game::Shooting>(arena, arena.BulletTemplate());
    gun.damage = 2.5f;
    arena.Dummy(glm::vec3(0.0f, 1.0f, 10.0f));
    ShotLog log;
    // Makes the shot due in the very next frame instead of after the initial 0.3 s.
    gun.timer = 0.0f;
    Step(arena, log, 1);

    // Must stop on a wrong count, since the count picks the row of offsets below and bounds the
    // column.
    ASSERT_EQ(log.latest.size(), GetParam().bullets);
    // Row 0 is for a single bullet in the middle, row 1 for a pair at -0.25 and 0.25, in the order
    // in which the bullets are logged.
    const float offsets[2][2] = {{0.0f, 0.0f}, {-0.25f, 0.25f}};
    for (size_t i = 0; i < log.latest.size(); ++i) {
        game::Bullet& b = *log.latest[i];
        const engine::Transform& t = b.GetTransform();
        EXPECT_NEAR(t.Position().x, offsets[log.latest.size() - 1][i], 1e-5f);
        EXPECT_NEAR(t.Position().z, 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(t.LocalScale().x, GetParam().scale);
        EXPECT_FLOAT_EQ(t.LocalScale().y, GetParam().scale);
        EXPECT_FLOAT_EQ(t.LocalScale().z, GetParam().scale);
        EXPECT_FLOAT_EQ(b.damage, 2.5f);
        EXPECT_EQ(b.Object().Parent(), arena.level);
    }
    // A continuous push of 2000 over one step of 0.02 s on a body of 1 kg.
    arena.Frames(2);
    // A frame of 1/60 s is shorter than a physics step of 0.02 s and may contain none, hence the
    // two frames before this reading.
    for (game::Bullet* b : log.latest) {
        EXPECT_NEAR(b->GetComponent<engine::RigidBody>()->Velocity().z, 40.0f, 0.5f);
    }
}

// Levels 5 and 6 sit on either side of the change from one bullet to two, levels 10 and 11 on
// either side of the change in size.
INSTANTIATE_TEST_SUITE_P(Levels, ShootingLevels,
                         ::testing::Values(LevelCase{0, 1, 1.0f}, LevelCase{5, 1, 1.0f}, LevelCase{6, 2, 1.0f},
                                           LevelCase{10, 2, 1.0f}, LevelCase{11, 2, 1.2f}, LevelCase{20, 2, 1.2f}),
                         [](const auto& p) { return "Level" + std::to_string(p.param.playerLevel); });

TEST(Shooting, PairLiesAlongWorldXEvenWhenTheGunFacesX)
{
    Arena arena;
    arena.PlayerLevel(8);
    auto& gun =
        Mount<game::Shooting>(arena, arena.BulletTemplate(), glm::vec3(0.0f, 1.0f, 0.0f), engine::YawRotation(90.0f));
    // Straight ahead of the gun, which was mounted facing +x, so aiming does not change its
    // rotation.
    arena.Dummy(glm::vec3(10.0f, 1.0f, 0.0f));
    ShotLog log;
    gun.timer = 0.0f;
    Step(arena, log, 1);
    ASSERT_EQ(log.latest.size(), 2u);
    // The offsets are applied along world x whatever the gun's rotation: 0.25 - (-0.25) gives 0.5
    // in x and nothing in z.
    const glm::vec3 a = log.latest[0]->GetTransform().Position();
    const glm::vec3 b = log.latest[1]->GetTransform().Position();
    // One behind the other on the line of fire, not side by side.
    EXPECT_NEAR(b.x - a.x, 0.5f, 1e-5f);
    EXPECT_NEAR(b.z - a.z, 0.0f, 1e-5f);
    EXPECT_NEAR(engine::YawOf(gun.GetTransform().Rotation()), 90.0f, 1e-3f);
}

TEST(Shooting, StartDamageIsTheValueBeforeAnyUpgrade)
{
    Arena arena;
    engine::SceneObject& o = arena.Object("Gun");
    // Mount is not used here because it switches the object on before returning, and the damage
    // has to be set before that.
    o.SetActive(false);
    auto& gun = o.AddComponent<game::Shooting>();
    gun.damage = 1.5f;
    o.SetActive(true);
    arena.Frame();
    // Plays the part of an upgrade; the remembered start value must not follow it.
    gun.damage = 3.0f;
    arena.Frames(3);
    EXPECT_FLOAT_EQ(gun.startDamage, 1.5f);
}

// ---- the other members of the family ------------------------------------

namespace {

// One gun component with the values in which the components differ; the test body is the same for
// all.
struct MemberCase {
    const char* name;
    /// Mounts the member at the origin's height facing +z; returns its timer.
    std::function<float*(Arena&, engine::SceneObject& bullet)> mount;
    // Has to lie where the member accepts a target: the tower ignores enemies within 10 and
    // therefore gets 15.
    float enemyDistance;
    /// The tower, like the gun, fires in the frame it finds a target after idling.
    bool atOnce;
    // True if the bullet is expected beneath the arena's level object, false if it should have no
    // parent.
    bool underLevel;
    float speed;
    float damage;
};

// Wraps the template in a plain function type so that one table can hold different components. The
// returned pointer leads into the component and is good as long as the arena keeps it.
template <class Gun>
std::function<float*(Arena&, engine::SceneObject&)> Mounter()
{
    return [](Arena& arena, engine::SceneObject& bullet) { return &Mount<Gun>(arena, bullet).timer; };
}

class FamilyShot : public ::testing::TestWithParam<MemberCase> {};

} // namespace

// The timer is read from outside to tell two behaviours apart: a member that fires once it has a
// target, and members that try at fixed intervals whether or not there is a target.
TEST_P(FamilyShot, FirstShotComesAtTheNextTryWithTheMembersPushAndDamage)
{
    const MemberCase& c = GetParam();
    Arena arena;
    engine::SceneObject& bullet = arena.BulletTemplate(false, 99.0f);
    float* timer = c.mount(arena, bullet);
    ShotLog log;

    // Idle for a while: tries without a target leave no bullet behind.
    int frame = Step(arena, log, 50);
    EXPECT_EQ(log.Count(), 0u);
    if (c.atOnce) {
        EXPECT_LT(*timer, 0.0f) << "the timer is reset only by a shot";
    } else {
        // Just after a try, so that the next one is a whole interval away.
        while (*timer < 0.25f && frame < 100) {
            // The timer jumps up at a try, so a value of 0.25 or more means one has just happened.
            // The limit of 100 frames ends the loop if it never gets there.
            frame = Step(arena, log, 1, frame);
        }
        EXPECT_EQ(log.Count(), 0u);
    }

    arena.Dummy(glm::vec3(0.0f, 1.0f, c.enemyDistance));
    const int found = frame;
    // Copied now, because the timer keeps running while the test waits for the shot.
    const float untilTry = c.atOnce ? 0.0f : *timer;
    while (log.Count() == 0 && frame < 200) {
        frame = Step(arena, log, 1, frame);
    }
    ASSERT_EQ(log.Count(), 1u);
    if (c.atOnce) {
        EXPECT_EQ(frame, found + 1);
    } else {
        EXPECT_GT(frame, found + 1) << "not at once";
        // A shot can only come on a frame boundary, so one and a half frames of deviation are
        // allowed.
        EXPECT_NEAR(static_cast<float>(frame - found) / 60.0f, untilTry, 1.5f / 60.0f);
    }

    game::Bullet& shot = *log.latest[0];
    EXPECT_FLOAT_EQ(shot.damage, c.damage);
    EXPECT_EQ(shot.Object().Parent(), c.underLevel ? arena.level : nullptr);
    arena.Frames(2);
    if (arena.Scene().Get(shot.Object().Id()) != nullptr) {
        EXPECT_NEAR(shot.GetComponent<engine::RigidBody>()->Velocity().z, c.speed, 0.5f);
    } else {
        ADD_FAILURE() << "the bullet vanished before its speed could be read";
    }
}

// Tower is the one row that fires at once, and Drone the one row whose bullets go beneath the
// level.
INSTANTIATE_TEST_SUITE_P(
    Members, FamilyShot,
    ::testing::Values(MemberCase{"Drone", Mounter<game::DroneShooting>(), 5.0f, false, true, 60.0f, 0.2f},
                      MemberCase{"Support", Mounter<game::SupportShooting>(), 5.0f, false, false, 20.0f, 0.2f},
                      MemberCase{"Tower", Mounter<game::TowerAttack>(), 15.0f, true, false, 40.0f, 0.2f},
                      MemberCase{"Turret", Mounter<game::TurretAttack>(), 5.0f, false, false, 20.0f, 0.2f}),
    [](const auto& p) { return std::string(p.param.name); });

// Close is created before Far and stands in its way: the tower looks at one candidate and does not
// go on to the next when that one is too near.
TEST(TowerAttack, LeavesEnemiesWithinTenAloneAndLooksOnlyAtTheFirstCandidate)
{
    Arena arena;
    auto& tower = Mount<game::TowerAttack>(arena, arena.BulletTemplate());
    ShotLog log;

    // Within 10: never chosen, even with a farther enemy behind it in the query.
    arena.Dummy(glm::vec3(0.0f, 1.0f, 6.0f), "Close");
    engine::SceneObject& far = arena.Dummy(glm::vec3(0.0f, 1.0f, -18.0f), "Far");
    Step(arena, log, 60);
    EXPECT_EQ(tower.mainEnemy.Get(), nullptr);
    EXPECT_EQ(log.Count(), 0u);

    // Alone, the far one is taken, turned to and fired on.
    arena.Scene().Destroy(*arena.Scene().FindPath("/Close"));
    Step(arena, log, 60);
    EXPECT_EQ(tower.mainEnemy.Get(), &far);
    EXPECT_GE(log.Count(), 2u);
    // Far lies on -z and the tower began facing +z, so it has made a half turn.
    EXPECT_NEAR(engine::YawOf(tower.GetTransform().Rotation()), 180.0f, 0.5f);

    // Once it comes within 10 the tower neither turns nor fires, but holds it.
    far.GetTransform().SetPosition(glm::vec3(7.0f, 1.0f, 0.0f));
    // Recorded after the move to 7 units but before the next frame, so any further turning would
    // show.
    const glm::quat aim = tower.GetTransform().Rotation();
    const size_t shots = log.Count();
    Step(arena, log, 60);
    EXPECT_EQ(tower.mainEnemy.Get(), &far);
    EXPECT_EQ(log.Count(), shots);
    EXPECT_EQ(tower.GetTransform().Rotation(), aim);
}

TEST(SupportShooting, BarrelBlockedByAWallFiresNothingAndAGrenadeIsSwitchedOn)
{
    Arena arena;
    // A grenade: no Bullet, kept switched off in its template.
    engine::SceneObject& grenade = arena.Scene().CreateDetached("Grenade");
    grenade.SetActive(false);
    // Gravity would add to the velocity read at the end.
    grenade.AddComponent<engine::RigidBody>().useGravity = false;
    grenade.AddComponent<engine::SphereCollider>().SetRadius(0.1f);
    auto& soldier = Mount<game::SupportShooting>(arena, grenade);
    // 500 over one step of 0.02 s gives the speed of 10 expected below for a body of 1 kg.
    soldier.shootForce = 500.0f;

    // Stands between the soldier and the enemy at 6 units; its near face is at 3 - 0.25 = 2.75.
    engine::SceneObject& wall = arena.Object("Wall", nullptr, glm::vec3(0.0f, 1.0f, 3.0f));
    wall.AddComponent<engine::BoxCollider>().SetSize(glm::vec3(4.0f, 4.0f, 0.5f));
    arena.Dummy(glm::vec3(0.0f, 1.0f, 6.0f));
    arena.Seconds(1.0f);
    // The wall stops the shot but not the choice of a target.
    EXPECT_NE(soldier.mainEnemy.Get(), nullptr);
    EXPECT_EQ(arena.Scene().FindPath("/Grenade"), nullptr) << "the wall is first on the ray";

    arena.Scene().Destroy(wall);
    // Long enough for one more try, now with a free line to the enemy.
    arena.Seconds(0.35f);
    engine::SceneObject* thrown = arena.Scene().FindPath("/Grenade");
    ASSERT_NE(thrown, nullptr);
    // The template itself is off, so the thrown clone must have been switched on explicitly.
    EXPECT_TRUE(thrown->ActiveInScene());
    arena.Frames(2);
    EXPECT_NEAR(thrown->GetComponent<engine::RigidBody>()->Velocity().z, 10.0f, 0.5f);
}

TEST(TurretAttack, BarrelPointingAtSomethingElseWaitsForTheNextTry)
{
    Arena arena;
    // Facing away from the enemy: the ray meets a post behind the turret.
    auto& turret = Mount<game::TurretAttack>(arena, arena.BulletTemplate(), glm::vec3(0.0f, 1.0f, 0.0f),
                                             engine::YawRotation(180.0f));
    // Keeps the turret from turning to its target, so the ray goes on meeting the post.
    turret.rotSpeed = 0.0f;
    arena.Object("Post", nullptr, glm::vec3(0.0f, 1.0f, -4.0f)).AddComponent<engine::SphereCollider>();
    arena.Dummy(glm::vec3(0.0f, 1.0f, 5.0f));
    ShotLog log;
    Step(arena, log, 60);
    EXPECT_EQ(log.Count(), 0u);
    // A blocked try winds the timer up again; otherwise it would be far below zero after a second.
    EXPECT_GT(turret.timer, 0.0f);

    turret.rotSpeed = 10.0f;
    Step(arena, log, 60);
    EXPECT_GE(log.Count(), 1u);
}

TEST(DroneShooting, StartDamageAndTheResetAtTheEndOfABattle)
{
    Arena arena;
    auto& drone = Mount<game::DroneShooting>(arena, arena.BulletTemplate());
    // The start damage is taken over in the first frame and must be there before the reset uses
    // it.
    arena.Frame();
    EXPECT_FLOAT_EQ(drone.startDamage, 0.2f);
    drone.damage = 1.6f;
    // Restores the damage from before the upgrade and switches the drone's own object off.
    drone.SetDroneZero();
    EXPECT_FLOAT_EQ(drone.damage, 0.2f);
    EXPECT_FALSE(drone.Object().ActiveSelf());
}
