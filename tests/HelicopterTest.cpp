/*
 * Steps an arena frame by frame to check a helicopter's bombing pass and, separately, what one
 * bomb does to whatever lies under it. The helicopter tests share a fixture that starts switched
 * off; switching its object on begins a pass, and the bombs are then counted by tag. The bomb
 * table builds its own target and bomb, lets a clone fall until it is gone, and compares what
 * remains with the row.
 */
#include "support/AlliesFixtures.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <set>
#include <string>
#include <vector>

using alliestest::Allies;
using alliestest::kNoRotation;

namespace {

/// A helicopter turned a quarter about y (its -x is world +z), switched off
/// at its start point, with two drop points and a bomb template tagged "Bomb"
/// that nothing moves (no gravity, no collider).
struct Heli {
    Allies& arena;
    engine::SceneObject& start;
    engine::SceneObject& object;
    // Has to stay the last member: references are bound in declaration order, and Build needs
    // `start` and `object` bound before it runs.
    game::HelicopterAttack& attack;

    static constexpr float kYaw = 90.0f;

    explicit Heli(Allies& a)
        : arena(a), start(a.Object("Start", nullptr, glm::vec3(5.0f, 12.0f, -40.0f))), object(a.Object("Helicopter")),
          attack(Build(a, start, object))
    {
    }

    // Static because it runs while the members are still being initialised. The helicopter is
    // switched off first and every field is filled in before a test switches it on.
    static game::HelicopterAttack& Build(Allies& a, engine::SceneObject& start, engine::SceneObject& heli)
    {
        heli.SetActive(false);
        heli.GetTransform().SetRotation(glm::angleAxis(glm::radians(kYaw), glm::vec3(0.0f, 1.0f, 0.0f)));
        // The template carries the tag that Bombs() looks for, yet the tests count from zero. They
        // rely on a detached object not being found by tag.
        engine::SceneObject& bomb = a.Scene().CreateDetached("Bomb");
        bomb.SetTag("Bomb");
        bomb.GetTransform().SetRotation(glm::angleAxis(glm::radians(-90.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
        bomb.AddComponent<engine::RigidBody>().useGravity = false;
        auto& attack = heli.AddComponent<game::HelicopterAttack>();
        attack.startPoint = start;
        attack.bomb = bomb;
        attack.bombSpawner = a.Object("Left", &heli);
        attack.bombSpawner2 = a.Object("Right", &heli);
        // The quarter turn maps local z to world x, so the pair falls from 2 units either side of
        // the flight line and 1 unit below it.
        attack.bombSpawner.Get()->GetTransform().SetLocalPosition(glm::vec3(0.0f, -1.0f, 2.0f));
        attack.bombSpawner2.Get()->GetTransform().SetLocalPosition(glm::vec3(0.0f, -1.0f, -2.0f));
        return attack;
    }

    std::vector<engine::SceneObject*> Bombs() const { return arena.Scene().FindAllWithTag("Bomb"); }
};

} // namespace

// Bombs come in pairs every 0.2 seconds; the pass ends, back at the start and
// switched off, on the first frame in which more than 4 seconds have passed,
// and the pair dropped in that frame still falls.
TEST(HelicopterAttack, PassFliesAlongItsOwnMinusXForFourSecondsDroppingPairs)
{
    Allies arena(false);
    Heli heli(arena);
    // Moved away from the start point on purpose, so the check below shows that switching on is
    // what puts it there.
    heli.object.GetTransform().SetPosition(glm::vec3(0.0f));
    heli.object.SetActive(true);
    EXPECT_EQ(heli.object.GetTransform().Position(), heli.start.GetTransform().Position());

    std::vector<int> dropFrames;
    size_t seen = 0;
    int frame = 0;
    float lastTimer2 = 0.0f;
    // The cap of 400 frames ends the loop if the pass never does; the assertion after it then
    // fails instead of the test hanging.
    while (heli.object.ActiveSelf() && frame < 400) {
        // Read before the frame runs, so after the loop it holds the clock as it stood just before
        // the final frame. Together with the value after it, this shows that the limit was crossed
        // in that very frame.
        lastTimer2 = heli.attack.timer2;
        arena.Frame();
        ++frame;
        const size_t now = heli.Bombs().size();
        if (now != seen) {
            EXPECT_EQ(now, seen + 2) << "frame " << frame;
            dropFrames.push_back(frame);
            seen = now;
        }
        if (heli.object.ActiveSelf() && frame == 60) {
            // One second in: 100 units along its own -x, which the quarter turn makes world +z.
            const glm::vec3 moved = heli.object.GetTransform().Position() - heli.start.GetTransform().Position();
            EXPECT_NEAR(moved.z, 100.0f, 0.01f);
            EXPECT_NEAR(moved.x, 0.0f, 0.01f);
        }
    }
    ASSERT_FALSE(heli.object.ActiveSelf());
    EXPECT_LE(lastTimer2, game::HelicopterAttack::kPassTime);
    EXPECT_GT(heli.attack.timer2, game::HelicopterAttack::kPassTime);
    // At 60 frames a second, 240 frames make about 4 seconds, which does not yet exceed the limit;
    // one more frame does.
    EXPECT_EQ(frame, 241);
    EXPECT_EQ(heli.object.GetTransform().Position(), heli.start.GetTransform().Position());

    // 0.2 seconds are 12 frames, or 13 where single precision falls just short.
    ASSERT_GE(dropFrames.size(), 18u);
    for (size_t i = 1; i < dropFrames.size(); ++i) {
        EXPECT_GE(dropFrames[i] - dropFrames[i - 1], 12);
        EXPECT_LE(dropFrames[i] - dropFrames[i - 1], 13);
    }
    EXPECT_EQ(heli.Bombs().size(), 2 * dropFrames.size());
    // With gaps of 12 or 13 frames, 241 frames hold at most 241 / 12 = 20 drops and at least 241 /
    // 13 = 18.
    EXPECT_LE(dropFrames.size(), 20u);
    // Dropped at the two points with the template's own rotation, pushed along their own -x.
    arena.Frames(2);
    for (engine::SceneObject* bomb : heli.Bombs()) {
        // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1;
        // the absolute value accepts both.
        EXPECT_FLOAT_EQ(std::abs(glm::dot(bomb->GetTransform().Rotation(),
                                          glm::angleAxis(glm::radians(-90.0f), glm::vec3(0.0f, 1.0f, 0.0f)))),
                        1.0f);
        const glm::vec3 v = bomb->GetComponent<engine::RigidBody>()->Velocity();
        // 8000 * 0.02 is 160. The sign is negative because the template's turn of -90 degrees
        // makes its own -x world -z, against the flight.
        EXPECT_NEAR(v.z, -8000.0f * 0.02f, 1e-2f);
        EXPECT_EQ(bomb->Parent(), nullptr);
    }
}

// `timer` carries over: the pass after one that ended 0.1 seconds past a drop
// drops its first pair 0.1 seconds in.
TEST(HelicopterAttack, TheDropTimerCarriesOverIntoTheNextPass)
{
    Allies arena(false);
    Heli heli(arena);
    // Stands in for an earlier pass: 0.15 of the 0.2 seconds have gone, and the remaining 0.05 are
    // 3 frames.
    heli.attack.timer = 0.15f;
    heli.object.SetActive(true);
    const int first = arena.FramesUntil([&] { return !heli.Bombs().empty(); }, 60);
    EXPECT_EQ(first, 3);
}

TEST(HelicopterAttack, StandsStillWhilePausedAndDropsNothing)
{
    Allies arena(false);
    Heli heli(arena);
    heli.object.SetActive(true);
    arena.Scene().SetTimeScale(0.0f);
    // Five seconds would outlast a whole pass, so a helicopter still switched on shows that the
    // pass clock stood still as well.
    arena.Seconds(5.0f);
    EXPECT_TRUE(heli.object.ActiveSelf());
    EXPECT_TRUE(heli.Bombs().empty());
    EXPECT_EQ(heli.object.GetTransform().Position(), heli.start.GetTransform().Position());
}

namespace {

enum class Under { Enemy, Boss, Ground, Corpse };

struct BombCase {
    const char* label;
    Under under;
    bool bombGone;
    // Not checked for Ground, where no target is ever made.
    bool targetGone;
    size_t bodies;
    // How far above the bomb's last seen position the blast appears.
    float blastHeight; // < 0: no blast
};

class BombHits : public ::testing::TestWithParam<BombCase> {};

} // namespace

TEST_P(BombHits, WhatABombDoesToWhatItFallsOn)
{
    const BombCase& c = GetParam();
    Allies arena;
    arena.Gems();
    engine::SceneObject& corpse = arena.Scene().CreateDetached("Corpse");
    corpse.SetTag("Body");
    corpse.SetActive(false);
    arena.settings->body = corpse;

    const glm::vec3 at(0.0f, 1.0f, 0.0f);
    engine::ObjectRef target;
    if (c.under == Under::Enemy || c.under == Under::Corpse) {
        engine::SceneObject& tmpl = arena.EnemyTemplate();
        // A standing enemy stays at `at`, which the body's position is compared with at the end.
        tmpl.GetComponent<game::EnemyMove>()->speed = 0.0f;
        engine::SceneObject& e = arena.Enemy(at, &tmpl);
        target = e;
        if (c.under == Under::Corpse) {
            arena.Frame();
            e.GetComponent<game::EnemyMove>()->DamageEnemy(5.0f);
        }
    } else if (c.under == Under::Boss) {
        engine::SceneObject& b = arena.Object("Boss", nullptr, at);
        // Switched off while it is put together, so its BossMove is already disabled when the
        // object comes to life.
        b.SetActive(false);
        b.SetTag("Enemy");
        b.AddComponent<engine::RigidBody>().isKinematic = true;
        b.AddComponent<engine::CapsuleCollider>();
        b.AddComponent<game::BossMove>().SetEnabled(false);
        b.SetActive(true);
        target = b;
    }
    arena.Frame();
    // Counted after the setup, so anything the corpse's own death left behind is not charged to
    // the bomb.
    const size_t gemsBefore = arena.GemCount();

    engine::SceneObject& bomb = arena.Scene().CreateDetached("Bomb");
    bomb.AddComponent<engine::RigidBody>().freezeRotationX = true;
    auto& shape = bomb.AddComponent<engine::SphereCollider>();
    shape.SetRadius(0.3f);
    shape.SetTrigger(true);
    bomb.AddComponent<game::BombMove>().explode = arena.EffectTemplate("Blast").GetComponent<engine::ParticleEffect>();
    const engine::ObjectRef dropped = arena.Scene().Clone(bomb, glm::vec3(0.0f, 3.5f, 0.0f), kNoRotation);

    // Watch where the bomb is when something happens to it.
    glm::vec3 last = dropped.Get()->GetTransform().Position();
    // `dropped` turns false once the clone is destroyed. `last` is taken before the frame runs, so
    // it is the position at the start of the frame in which the bomb vanished; the 0.25 tolerance
    // below leaves room for the fall within that frame.
    for (int i = 0; i < 90 && dropped; ++i) {
        last = dropped.Get()->GetTransform().Position();
        arena.Frame();
    }
    arena.Frame();

    EXPECT_EQ(!dropped, c.bombGone);
    if (c.under != Under::Ground) {
        EXPECT_EQ(!target, c.targetGone);
    }
    EXPECT_EQ(arena.Count("Body"), c.bodies);
    EXPECT_EQ(arena.GemCount(), gemsBefore);
    if (c.blastHeight < 0.0f) {
        EXPECT_EQ(arena.Count("Blast"), 0u);
    } else {
        ASSERT_EQ(arena.Count("Blast"), 1u);
        const glm::vec3 blast = arena.Scene().FindWithTag("Blast")->GetTransform().Position();
        EXPECT_NEAR(blast.y - last.y, c.blastHeight, 0.25f);
        EXPECT_EQ(arena.Scene().FindWithTag("Blast")->GetTransform().Rotation(), kNoRotation);
    }
    if (c.bodies == 1) {
        engine::SceneObject* body = arena.Scene().FindWithTag("Body");
        EXPECT_NEAR(glm::distance(body->GetTransform().Position(), at), 0.0f, 1e-4f);
    }
}

// The blast height tells what set the bomb off: 2 over an ordinary enemy, 3 over the ground. The
// two pass-through rows therefore expect the ground's 3 along with a target that is still there.
INSTANTIATE_TEST_SUITE_P(
    Targets, BombHits,
    ::testing::Values(BombCase{"OrdinaryEnemyLeavesABodyAndNoGem", Under::Enemy, true, true, 1, 2.0f},
                      // Through the boss, then the ground.
                      BombCase{"BossIsPassedThrough", Under::Boss, true, false, 0, 3.0f},
                      BombCase{"CorpseIsPassedThrough", Under::Corpse, true, false, 0, 3.0f},
                      BombCase{"GroundJustExplodes", Under::Ground, true, true, 0, 3.0f}),
    [](const auto& p) { return std::string(p.param.label); });
