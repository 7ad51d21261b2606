/*
 * Plays the airdrop from the drop timer through the falling crate to the prize wheel, and checks
 * the timing, the pausing and where the prize ends up. The fixture builds a small battle by hand:
 * a level root, a crate template, and a wheel screen with seven marked prizes. Crates and prizes
 * are cloned under the level root, and the tests count them there by name. A player's contact with
 * a crate opens the wheel, which holds the battle paused until it is closed, so its spin is
 * measured in frames rather than seconds. The last test loads the real scene and checks that its
 * prizes match the wheel's sectors.
 */
#include "support/ProgressFixtures.h"

#include "Scripts/AddEnergy.h"
#include "Scripts/AddGold.h"
#include "Scripts/AirdropBehaviour.h"
#include "Scripts/GameSettings.h"
#include "Scripts/GemCollect.h"
#include "Scripts/JoystickSwitcher.h"
#include "Scripts/Keys.h"
#include "Scripts/ParashuteGround.h"
#include "Scripts/SpinWheel.h"
#include "Scripts/SupportShooting.h"
#include "Scripts/TowerDisable.h"
#include "Scripts/TuretHealth.h"

#include "platform/content/Content.h"

#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace progresstest;
namespace keys = game::keys;

namespace {

// Tolerance for positions and scales that should agree except for float rounding.
constexpr float kTol = 1e-4f;

/// A battle with a level root, the drop timer with three drop points, the
/// crate template, the battle screen's alert and countdown, and the wheel
/// screen (screen > window > wheel) with its controls and seven prizes.
class AirdropTest : public ::testing::Test {
protected:
    GameTestContext ctx;
    engine::SceneObject* level = nullptr;
    engine::SceneObject* player = nullptr;
    engine::SceneObject* joystick = nullptr;
    engine::SceneObject* alert = nullptr;
    engine::Text* countdown = nullptr;
    engine::SceneObject* crateTemplate = nullptr;
    engine::SceneObject* screen = nullptr;
    engine::SceneObject* window = nullptr;
    engine::SceneObject* spinBtn = nullptr;
    engine::SceneObject* getBtn = nullptr;
    engine::SceneObject* extraWindow = nullptr;
    engine::SceneObject* back = nullptr;
    engine::SceneObject* tutor = nullptr;
    engine::SceneObject* airdropTutor = nullptr;
    engine::Text* result = nullptr;
    // Indexed by sector: prize i is the template the wheel clones when it stops in sector i.
    engine::SceneObject* prizes[game::SpinWheel::kSectorCount] = {};
    game::GameSettings* settings = nullptr;

    void SetUp() override
    {
        ctx.store.SetInt(keys::FIRST_GAME, 1);
        level = &ctx.Object("Level");
        settings = &ctx.Object("Settings").AddComponent<game::GameSettings>();
        // Prizes are expected as children of this root, which is where the tests search for them.
        settings->tempLevel = level;
        // Well away from the drop points and from where the tests place crates, so a pick-up
        // happens when a test delivers the contact and not by chance.
        player = &Player(ctx, glm::vec3(30.0f, 1.0f, 30.0f));

        engine::SceneObject& hud = ctx.Object("HUD");
        joystick = &ctx.Object("Joystick", &hud);
        alert = &Pending(ctx, "AirdropAlert", &hud);
        countdown = &Label(ctx, "Countdown", alert);
        tutor = &Pending(ctx, "Hint", &hud);
        airdropTutor = &Pending(ctx, "AirdropTutor", &hud);

        screen = &Pending(ctx, "SpinWheelScreen");
        window = &ctx.Object("Window", screen);
        spinBtn = &ctx.Object("SpinButton", window);
        getBtn = &ctx.Object("GetButton", window);
        extraWindow = &Pending(ctx, "ExtraSpinWindow", window);
        back = &ctx.Object("BackToBattle", window);
        result = &Label(ctx, "Result", window);
        // The wheel sits two levels below the screen. One test reopens the screen as the wheel's
        // parent's parent, so this nesting matters.
        engine::SceneObject& wheelObject = ctx.Object("Wheel", window);
        auto& w = wheelObject.AddComponent<game::SpinWheel>();
        w.spinBtn = spinBtn;
        w.getBtn = getBtn;
        w.txt = result;
        w.joystick = joystick;
        w.spinWheelScreen = screen;
        w.additionalWindow = extraWindow;
        w.backToBattle = back;
        for (int i = 0; i < game::SpinWheel::kSectorCount; ++i) {
            // The number in the name is the sector index, which lets a test tell from a clone's
            // name which sector won.
            prizes[i] = &Pending(ctx, "Prize" + std::to_string(i));
            w.items.emplace_back(prizes[i]);
        }

        crateTemplate = &Pending(ctx, "Crate");
        auto& body = crateTemplate->AddComponent<engine::RigidBody>();
        body.drag = 4.0f;
        auto& trigger = crateTemplate->AddComponent<engine::SphereCollider>();
        trigger.isTrigger = true;
        // With this radius a landed crate rests with its centre about 1 unit above the ground,
        // which the landing test checks.
        trigger.radius = 1.0f;
        auto& crate = crateTemplate->AddComponent<game::ParashuteGround>();
        crate.spinWheel = screen;
        crate.airDropAlert = alert;
        crate.time = countdown;
        // Has to be the crate's first child, as the tests reach it with Child(0). The height 1.5
        // differs from the width 2, so folding along y can be told from shrinking as a whole.
        engine::SceneObject& parachute = ctx.Object("Parachute", crateTemplate, glm::vec3(0.0f, 2.0f, 0.0f));
        parachute.GetTransform().SetLocalScale(glm::vec3(2.0f, 1.5f, 2.0f));
        ctx.Frame();
    }

    game::SpinWheel* Wheel() const { return window->FindChild("Wheel")->GetComponent<game::SpinWheel>(); }

    /// The drop timer on the level, as a level clone carries it.
    game::AirdropBehaviour& Drops()
    {
        // The fields and the drop points are filled in before the holder is activated, so the
        // timer starts with everything in place. The points lie at x = 0, 10 and 20 and share
        // height 12 and z = -5, so a crate's x tells which point it came from. A second call adds
        // another timer to the same level and leaves the first one there.
        engine::SceneObject& holder = Pending(ctx, "Airdrops", level);
        auto& drops = holder.AddComponent<game::AirdropBehaviour>();
        engine::SceneObject& points = ctx.Object("DropPoints", &holder);
        for (int i = 0; i < 3; ++i) {
            ctx.Object("DropPoint" + std::to_string(i), &points, glm::vec3(static_cast<float>(i) * 10.0f, 12.0f, -5.0f));
        }
        drops.airDrop = crateTemplate;
        drops.tutor = tutor;
        drops.airdropTutor = airdropTutor;
        drops.spawnPointsParents.emplace_back(&points);
        holder.SetActive(true);
        return drops;
    }

    /// A crate as the drop timer leaves it: a clone under the level root, shown.
    engine::SceneObject& DropCrate(glm::vec3 at = glm::vec3(4.0f, 6.0f, -2.0f))
    {
        // Cloned under the level root, because Crates() looks only at that root's direct children.
        engine::SceneObject& crate = ctx.Scene().Clone(*crateTemplate, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), level);
        crate.SetActive(true);
        return crate;
    }

    std::vector<engine::SceneObject*> Crates() const { return ChildrenNamed(*level, "Crate"); }

    // Looks at direct children only and skips those waiting to be destroyed. A hidden crate that
    // timed out is therefore still counted, while one picked up by the player is not.
    static std::vector<engine::SceneObject*> ChildrenNamed(const engine::SceneObject& parent, std::string_view name)
    {
        std::vector<engine::SceneObject*> out;
        for (size_t i = 0; i < parent.ChildCount(); ++i) {
            engine::SceneObject* child = parent.Child(i);
            if (child != nullptr && !child->IsDestroyPending() && child->Name() == name) {
                out.push_back(child);
            }
        }
        return out;
    }

    void Touch(engine::SceneObject& crate, engine::SceneObject& other)
    {
        // Hands the contact straight to the scene without a physics step, so the two objects need
        // not overlap and the test can check the result right after the call.
        engine::Contact contact;
        contact.other = &other;
        ctx.Scene().DeliverTriggerContact(crate, contact);
    }

    /// Opens the wheel the way a crate does.
    void Reach(engine::SceneObject& crate) { Touch(crate, *player); }

    /// Runs the spin to its end from now: the run-down starts at once.
    int SpinToTheEnd()
    {
        // Returns the number of frames the spin took. A fresh wheel starts at 6 units and loses
        // 0.03 a frame, which gives 200. The limit of 1000 makes a wheel that does not stop fail a
        // check instead of hanging the test.
        game::SpinWheel& wheel = *Wheel();
        wheel.StartSpin();
        wheel.SetTimerSpeed();
        int frames = 0;
        while (wheel.isSpin && frames < 1000) {
            ctx.Frame();
            ++frames;
        }
        return frames;
    }
};

// ---- the drop timer -------------------------------------------------------------------

TEST_F(AirdropTest, TheFirstCrateFallsAfterTwentySecondsThenEveryEightyAndPausedTimeDoesNotCount)
{
    game::AirdropBehaviour& drops = Drops();
    EXPECT_FLOAT_EQ(drops.timer, 20.0f);
    ctx.Seconds(10.0f);
    // A pause of any length in between does not count.
    ctx.Scene().SetTimeScale(0.0f);
    ctx.Seconds(30.0f);
    ctx.Scene().SetTimeScale(1.0f);
    ctx.Frame(); // the scale takes effect from the next frame
    // Adds up to 10 + 9.8 = 19.8 s of battle time, just short of the first drop; the 30 s spent at
    // time scale zero are left out.
    ctx.Seconds(9.8f);
    EXPECT_TRUE(Crates().empty()) << "19.8 s of battle time";
    ctx.Seconds(0.4f);
    auto crates = Crates();
    ASSERT_EQ(crates.size(), 1u);
    // About 0.2 s have passed since the drop at 20 s, so the restarted timer reads close to 79.8.
    EXPECT_NEAR(drops.timer, 80.0f, 0.3f);
    const glm::vec3 at = crates.front()->GetTransform().Position();
    // The three points share this z, so the check holds whichever one was chosen.
    EXPECT_NEAR(at.z, -5.0f, 0.5f) << "at a drop point";
    EXPECT_GT(at.y, 9.0f) << "still falling from the drop point's height";
    EXPECT_TRUE(alert->ActiveSelf());

    // Brings the time since the first drop to about 79.7 s, still under 80. It is also longer than
    // the crate's own 59 s countdown, so that crate is hidden by now but still counted.
    ctx.Seconds(79.5f);
    EXPECT_EQ(Crates().size(), 1u) << "the first one timed out and stays hidden";
    ctx.Seconds(0.7f);
    EXPECT_EQ(Crates().size(), 2u);
}

TEST_F(AirdropTest, OnlyTheFirstCrateEverShowsTheTutorial)
{
    // Less than one frame of 1/60 s, so the drop comes at once instead of after 20 s.
    Drops().timer = 0.01f;
    ctx.Frames(2);
    EXPECT_TRUE(tutor->ActiveSelf());
    EXPECT_TRUE(airdropTutor->ActiveSelf());
    EXPECT_EQ(ctx.store.GetInt(keys::AIRDROP), 1);
    // Hidden by hand, so that if the second drop showed the hints again, the checks below would
    // see it.
    tutor->SetActive(false);
    airdropTutor->SetActive(false);

    // The next battle's drop timer: a new level, the flag already written.
    Drops().timer = 0.01f;
    ctx.Frames(2);
    EXPECT_FALSE(tutor->ActiveSelf());
    EXPECT_FALSE(airdropTutor->ActiveSelf());
    EXPECT_EQ(Crates().size(), 2u);
}

TEST_F(AirdropTest, DropPointsAreChosenAmongEveryChildOfTheFirstParent)
{
    game::AirdropBehaviour& drops = Drops();
    bool seen[3] = {false, false, false};
    // Forces one drop a frame. With an even choice among three points, 40 drops would miss a given
    // one with a chance of (2/3)^40, less than one in ten million.
    for (int i = 0; i < 40; ++i) {
        drops.timer = 0.0f;
        ctx.Frame();
    }
    for (engine::SceneObject* crate : Crates()) {
        // Rounds x / 10 to the nearest index, so a small drift does not matter: x = 20 gives 2.5,
        // cut to 2.
        const int point = static_cast<int>(crate->GetTransform().Position().x / 10.0f + 0.5f);
        ASSERT_GE(point, 0);
        ASSERT_LT(point, 3);
        seen[point] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// ---- the crate -----------------------------------------------------------------------------

TEST_F(AirdropTest, TheCountdownIsWrittenBeforeEachDecrementAndAtZeroTheCrateIsHiddenNotDestroyed)
{
    engine::SceneObject& crate = DropCrate(glm::vec3(0.0f, 30.0f, 0.0f));
    // Without gravity the crate hangs at height 30, so the only landing is the one delivered by
    // hand below.
    crate.GetComponent<engine::RigidBody>()->useGravity = false;
    auto* countdownOf = crate.GetComponent<game::ParashuteGround>();
    engine::SceneObject* parachute = crate.Child(0);
    EXPECT_TRUE(alert->ActiveSelf());
    // The crate has stored its parachute's scale by the time it is shown, before any folding; that
    // value is what it goes back to at the end.
    EXPECT_EQ(countdownOf->parashuteScale, glm::vec3(2.0f, 1.5f, 2.0f));
    ctx.Frame();
    EXPECT_EQ(countdown->GetText(), "00:59");
    ctx.Seconds(49.5f);
    // 2971 frames have run, and the text shows the timer as it was before the last decrement: 59 -
    // 2970 / 60 = 9.5, cut to 9.
    EXPECT_EQ(countdown->GetText(), "00:9");
    // The parachute folds on landing; the crate's end gives its scale back.
    Touch(crate, *level);
    level->SetTag("Ground");
    // The level carries the ground tag only from the line above on, so this second contact is the
    // one that counts as the landing.
    Touch(crate, *level);
    EXPECT_TRUE(crate.GetComponent<engine::RigidBody>()->isKinematic);
    ctx.Seconds(1.0f);
    EXPECT_LT(parachute->GetTransform().LocalScale().y, 1.5f);
    // 59 s of frames in all; the label's last text is the one of the last frame.
    int frames = 1 + 2970 + 60;
    // The count already stands at 3031: one frame, 49.5 s as 2970 and 1 s as 60. The crate should
    // hide at 59 * 60 = 3540, give or take one frame of rounding. The limit of 4000 ends the loop
    // if it does not hide.
    while (crate.ActiveSelf() && frames < 4000) {
        ctx.Frame();
        ++frames;
    }
    EXPECT_NEAR(frames, 3540, 1);
    EXPECT_EQ(countdown->GetText(), "00:0");
    EXPECT_FALSE(crate.ActiveSelf());
    EXPECT_FALSE(crate.IsDestroyPending());
    EXPECT_FALSE(alert->ActiveSelf());
    // The hidden crate is back at its starting values, with a full countdown and an unfolded
    // parachute. Timing out does not open the wheel.
    EXPECT_FLOAT_EQ(countdownOf->timer, 59.0f);
    EXPECT_EQ(parachute->GetTransform().LocalScale(), glm::vec3(2.0f, 1.5f, 2.0f));
    EXPECT_FALSE(screen->ActiveSelf());
}

TEST(AirdropCountdown, ShowsWholeSecondsWithoutALeadingZero)
{
    EXPECT_EQ(game::ParashuteGround::CountdownText(59.0f), "00:59");
    // The fraction is cut off, not rounded: 9.7 shows as 9 and 0.01 as 0.
    EXPECT_EQ(game::ParashuteGround::CountdownText(9.7f), "00:9");
    EXPECT_EQ(game::ParashuteGround::CountdownText(0.01f), "00:0");
}

// Key values before and after a pick-up. An empty input leaves that key unwritten. An empty
// `collectAfter` means the counter must still be missing afterwards, which is not the same as
// being zero.
struct PickUpCase {
    const char* name;
    std::optional<int> unreal1Complete;
    std::optional<int> collect;
    std::optional<int> unreal1After;
    std::optional<int> collectAfter;
};

class AirdropPickUp : public AirdropTest, public ::testing::WithParamInterface<PickUpCase> {};

TEST_P(AirdropPickUp, CountsTheMissionsOnlyWhereTheirKeysAllowIt)
{
    const PickUpCase& c = GetParam();
    if (c.unreal1Complete) {
        ctx.store.SetInt(keys::UNREAL1_COMPLETE, *c.unreal1Complete);
    }
    if (c.collect) {
        ctx.store.SetInt(keys::COLLECT_AIRDROP, *c.collect);
    }
    // Starts at 1 so that the reset to 0 can be seen; where the mission is already complete it has
    // to stay 1.
    ctx.store.SetInt(keys::UNREAL1, 1);
    engine::SceneObject& crate = DropCrate();
    Reach(crate);
    // The same player met twice in one step is one crate.
    Reach(crate);
    EXPECT_EQ(ctx.store.GetInt(keys::UNREAL1), c.unreal1After.value_or(1));
    if (c.collectAfter) {
        EXPECT_EQ(ctx.store.GetInt(keys::COLLECT_AIRDROP), *c.collectAfter);
    } else {
        EXPECT_FALSE(ctx.store.HasKey(keys::COLLECT_AIRDROP)) << "a missing counter stays missing";
    }
}

// The counter goes up by one although the crate is touched twice: 2 becomes 3, not 4. Without a
// counter key nothing is created, and a completed first mission does not stop the counter, which
// goes from 0 to 1.
INSTANTIATE_TEST_SUITE_P(Keys, AirdropPickUp,
                         ::testing::Values(PickUpCase{"NoKeys", std::nullopt, std::nullopt, 0, std::nullopt},
                                           PickUpCase{"CounterPresent", std::nullopt, 2, 0, 3},
                                           PickUpCase{"UnrealDone", 1, 0, 1, 1},
                                           PickUpCase{"UnrealNotDone", 0, 5, 0, 6}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(AirdropTest, ReachingACrateOpensThePausedWheelAndThePrizeAppearsWhereTheCrateWas)
{
    engine::SceneObject& crate = DropCrate(glm::vec3(4.0f, 6.0f, -2.0f));
    // Lets the crate fall a little, so its current position differs from where it was dropped and
    // the prize can be tied to the former.
    ctx.Frames(3);
    const glm::vec3 at = crate.GetTransform().Position();
    EXPECT_LT(at.y, 6.0f) << "reached in mid-air, while falling";
    Reach(crate);
    EXPECT_FALSE(alert->ActiveSelf());
    EXPECT_TRUE(screen->ActiveSelf());
    EXPECT_TRUE(crate.IsDestroyPending());
    game::SpinWheel& wheel = *Wheel();
    EXPECT_EQ(wheel.itemPosition, at);
    // The pause and the hidden joystick are checked only after a frame has run, unlike the screen
    // and the crate above.
    ctx.Frame();
    EXPECT_EQ(ctx.Scene().TimeScale(), 0.0f);
    EXPECT_FALSE(joystick->ActiveSelf());
    EXPECT_TRUE(spinBtn->ActiveSelf());
    EXPECT_FALSE(getBtn->ActiveSelf());
    EXPECT_FALSE(back->ActiveSelf());
    EXPECT_EQ(wheel.names, game::SpinWheel::SectorNames());

    const int frames = SpinToTheEnd();
    EXPECT_EQ(frames, 200) << "6 spin units at 0.03 a frame, counted in frames while the battle is paused";
    int cloned = -1;
    for (int i = 0; i < game::SpinWheel::kSectorCount; ++i) {
        auto clones = ChildrenNamed(*level, "Prize" + std::to_string(i));
        if (!clones.empty()) {
            ASSERT_EQ(clones.size(), 1u);
            // `cloned` is still -1 when the first prize is found, so a second prize of another
            // kind fails here.
            ASSERT_EQ(cloned, -1) << "one prize";
            cloned = i;
            EXPECT_TRUE(clones.front()->ActiveSelf());
            const glm::vec3 p = clones.front()->GetTransform().Position();
            EXPECT_NEAR(glm::length(p - at), 0.0f, kTol);
        }
    }
    ASSERT_NE(cloned, -1);
    // The text and the cloned prize must come from the same sector index.
    EXPECT_EQ(result->GetText(), wheel.names[static_cast<size_t>(cloned)]);
    EXPECT_TRUE(getBtn->ActiveSelf());
    EXPECT_TRUE(extraWindow->ActiveSelf());
    // The end of the spin does not resume the battle; closing the wheel does.
    EXPECT_EQ(ctx.Scene().TimeScale(), 0.0f);

    wheel.DisableSpinWheel();
    ctx.Frame();
    EXPECT_EQ(ctx.Scene().TimeScale(), 1.0f);
    EXPECT_TRUE(joystick->ActiveSelf());
    EXPECT_FALSE(screen->ActiveSelf());
    EXPECT_EQ(result->GetText(), "");
}

// Follows the timer through a whole spin. It starts at 6 and loses 0.03 a frame, so it crosses 4
// and 2 at known frames, and those decide whether the wheel gains speed, holds it or slows down.
TEST_F(AirdropTest, SpinFrameOrderSpeedsUpAboveFourAndSlowsDownBelowTwo)
{
    screen->SetActive(true);
    ctx.Frame();
    game::SpinWheel& wheel = *Wheel();
    wheel.StartSpin();
    // Without the run-down the wheel only speeds up, to 600 and a last step.
    ctx.Frames(70);
    EXPECT_GE(wheel.speed, 600.0f);
    EXPECT_LT(wheel.speed, 614.0f);
    // StartSpin alone leaves the timer at 6, so these 70 frames do not count towards the run-down.
    EXPECT_FLOAT_EQ(wheel.timer, 6.0f);
    const float full = wheel.speed;
    wheel.SetTimerSpeed();
    // 66 * 0.03 = 1.98, so the timer is at 4.02, the last frame above 4.
    ctx.Frames(66);
    EXPECT_GE(wheel.speed, full) << "the timer is still above 4";
    // 133 * 0.03 = 3.99 leaves 2.01. The next frame leaves 1.98, and the first 20 come off the
    // speed.
    ctx.Frames(67); // frame 133: the timer is just above 2
    EXPECT_GE(wheel.speed, full);
    ctx.Frame(); // 134: below 2, slowing down
    EXPECT_FLOAT_EQ(wheel.speed, full - 20.0f);
    ctx.Frames(40);
    // From a top speed between 600 and 614, steps of 20 reach zero or just below within 31 frames,
    // and then the speed stays put. A top speed of 613 would end at 613 - 620 = -7.
    EXPECT_LE(wheel.speed, 0.0f);
    EXPECT_GT(wheel.speed, -20.0f);
    EXPECT_TRUE(wheel.isSpin);
    // 134 + 40 + 25 = 199 frames. The wheel has already stopped turning, but the spin lasts until
    // its timer runs out.
    ctx.Frames(25);
    EXPECT_TRUE(wheel.isSpin) << "frame 199";
    ctx.Frame();
    EXPECT_FALSE(wheel.isSpin) << "frame 200 ends it";
}

struct SectorCase {
    float degrees;
    int sector;
};

class AirdropSectors : public AirdropTest, public ::testing::WithParamInterface<SectorCase> {};

TEST_P(AirdropSectors, TheWheelsAngleAboutItsFacingAxisPicksTheNameAndThePrize)
{
    const SectorCase& c = GetParam();
    engine::SceneObject& crate = DropCrate();
    const glm::vec3 at = crate.GetTransform().Position();
    Reach(crate);
    // The wheel must be open before the angle is set, because opening it puts the rotation back to
    // its start.
    ctx.Frame();
    game::SpinWheel& wheel = *Wheel();
    // One frame before the end, standing still at the angle under test.
    wheel.GetTransform().SetLocalRotation(engine::RollRotation(c.degrees));
    // Less than the 0.03 taken off in a frame, so the next frame ends the spin. The zero speed
    // keeps the wheel at the angle just set.
    wheel.timer = 0.01f;
    wheel.speed = 0.0f;
    wheel.StartSpin();
    wheel.SetTimerSpeed();
    ctx.Frame();
    ASSERT_FALSE(wheel.isSpin);
    EXPECT_EQ(result->GetText(), game::SpinWheel::SectorNames()[static_cast<size_t>(c.sector)]);
    for (int i = 0; i < game::SpinWheel::kSectorCount; ++i) {
        const auto clones = ChildrenNamed(*level, "Prize" + std::to_string(i));
        // Exactly one clone for the sector under test and none for the other six.
        EXPECT_EQ(clones.size(), i == c.sector ? 1u : 0u) << "prize " << i;
        if (!clones.empty()) {
            EXPECT_NEAR(glm::length(clones.front()->GetTransform().Position() - at), 0.0f, kTol);
        }
    }
    EXPECT_TRUE(getBtn->ActiveSelf());
}

INSTANTIATE_TEST_SUITE_P(Angles, AirdropSectors,
                         ::testing::Values(SectorCase{10.0f, 0}, SectorCase{60.0f, 1}, SectorCase{120.0f, 2},
                                           SectorCase{180.0f, 3}, SectorCase{230.0f, 4}, SectorCase{290.0f, 5},
                                           SectorCase{340.0f, 6},
                                           // Past the last whole sector: the wheel's start, sector 0.
                                           SectorCase{359.9f, 0}, SectorCase{-0.0001f, 0}));

TEST(AirdropSectorTable, EverySectorIsFiftyOnePointFourDegrees)
{
    // Pairs of angles lie on either side of a sector's edge: 51.4 divides 51.3 from 51.5, and 2 *
    // 51.4 = 102.8 divides 102.7 from 102.9. Seven sectors cover 7 * 51.4 = 359.8 degrees, so
    // 359.7 is still sector 6, while 359.81 falls in the remainder and counts as sector 0.
    const struct {
        float degrees;
        int sector;
    } cases[] = {{0.0f, 0}, {51.3f, 0}, {51.5f, 1}, {102.7f, 1}, {102.9f, 2}, {205.7f, 4}, {308.3f, 5},
                 {308.5f, 6}, {359.7f, 6}, {359.81f, 0}, {360.0f, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(game::SpinWheel::SectorOf(c.degrees), c.sector) << c.degrees;
    }
    EXPECT_EQ(game::SpinWheel::SectorNames().size(), 7u);
    // The literal is split before the 2 because a hex escape takes in every hex digit that follows
    // it, and the 2 would become part of the escape.
    EXPECT_EQ(game::SpinWheel::SectorNames()[0], "Gold \xD1\x85" "2") << "the Cyrillic small ha, not x";
}

TEST_F(AirdropTest, AnExtraSpinKeepsTheAngleAndAReopenedWheelStartsAFreshSpinAtTheSamePlace)
{
    engine::SceneObject& crate = DropCrate();
    Reach(crate);
    ctx.Frame();
    game::SpinWheel& wheel = *Wheel();
    const glm::vec3 at = wheel.itemPosition;
    SpinToTheEnd();
    const glm::quat angle = wheel.GetTransform().LocalRotation();
    const float speed = wheel.speed;

    // Readies the wheel for another spin without starting it: the timer is full again and its
    // run-down is off, while the angle and speed stay as the last spin left them.
    wheel.GetExtraSpin();
    EXPECT_TRUE(spinBtn->ActiveSelf());
    EXPECT_FALSE(getBtn->ActiveSelf());
    EXPECT_TRUE(extraWindow->ActiveSelf()) << "the extra window stays";
    EXPECT_FLOAT_EQ(wheel.timer, 6.0f);
    EXPECT_FLOAT_EQ(wheel.timerSpeed, 0.0f);
    // A frame without StartSpin must not move the wheel.
    ctx.Frame();
    EXPECT_EQ(wheel.GetTransform().LocalRotation(), angle);
    EXPECT_FLOAT_EQ(wheel.speed, speed);

    // The advert's or purchase's way: close, then reopen the wheel's parent's parent.
    wheel.DisableSpinWheel();
    wheel.Object().Parent()->Parent()->SetActive(true);
    ctx.Frame();
    EXPECT_EQ(ctx.Scene().TimeScale(), 0.0f);
    // Reopening the screen, unlike an extra spin, turns the wheel back to its start and clears its
    // speed. The prize position survives, so the next prize lands at the same crate's place.
    EXPECT_EQ(wheel.GetTransform().LocalRotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(wheel.speed, 0.0f);
    EXPECT_EQ(wheel.itemPosition, at);
    // Filling the names again on reopening would have made 14.
    EXPECT_EQ(wheel.names.size(), 7u) << "the names are filled in once";
    SpinToTheEnd();
    size_t placed = 0;
    for (int i = 0; i < game::SpinWheel::kSectorCount; ++i) {
        for (engine::SceneObject* clone : ChildrenNamed(*level, "Prize" + std::to_string(i))) {
            EXPECT_NEAR(glm::length(clone->GetTransform().Position() - at), 0.0f, kTol);
            ++placed;
        }
    }
    // One prize from each of the two spins; closing the wheel does not remove the first.
    EXPECT_EQ(placed, 2u);
}

TEST_F(AirdropTest, RestartSpinShowsTheWheelForAPrizeAtThisCrate)
{
    engine::SceneObject& crate = DropCrate(glm::vec3(-3.0f, 2.0f, 7.0f));
    // Called directly, without a contact: it opens the wheel with this crate's position but leaves
    // the crate alive, whereas a pick-up destroys it.
    crate.GetComponent<game::ParashuteGround>()->RestartSpin();
    EXPECT_TRUE(screen->ActiveSelf());
    EXPECT_EQ(Wheel()->itemPosition, crate.GetTransform().Position());
    EXPECT_FALSE(crate.IsDestroyPending());
}

TEST_F(AirdropTest, ClosingTheWheelAlwaysResumesEvenWhenItWasNotOpen)
{
    ctx.Scene().SetTimeScale(0.0f);
    screen->SetActive(true);
    ctx.Frame();
    game::SpinWheel& wheel = *Wheel();
    // The screen is hidden before the wheel is told to close, so resuming must not depend on the
    // screen being open. The time scale is checked with no frame in between.
    screen->SetActive(false);
    wheel.DisableSpinWheel();
    EXPECT_EQ(ctx.Scene().TimeScale(), 1.0f);
}

TEST_F(AirdropTest, ALevelUpInTheSameStepAsThePickUpDoesNotResumeTheBattleUnderTheWheel)
{
    // The upgrade panel and the gem collector of a battle.
    engine::SceneObject& panel = Pending(ctx, "UpgradePanel");
    // The panel and the wheel are given the same joystick, so closing one of them must not bring
    // it back while the other is open.
    panel.AddComponent<game::JoystickSwitcher>().joystick = joystick;
    settings->newUpgradePanel = &panel;
    // Almost full, so a single gem is enough to raise the level and open the panel.
    engine::Image& bar = Meter(ctx, "LevelBar", 0.95f);
    engine::SceneObject& pickup = Pending(ctx, "Collector", player);
    auto& collector = pickup.AddComponent<game::GemCollect>();
    collector.levelPanel = &bar;
    collector.levelNumberText = &Label(ctx, "LevelNumber");
    ctx.store.SetInt(keys::COLLECT_GEMS, 1);
    pickup.SetActive(true);
    engine::SceneObject& crate = DropCrate();
    ctx.Frame();

    // One step: the last gem fills the bar and the player reaches the crate.
    engine::SceneObject& gem = ctx.Object("Gem", level);
    gem.SetTag("Gem");
    engine::Contact gemContact;
    gemContact.other = &gem;
    // The gem touches the collector, a child of the player, while the crate below touches the
    // player itself. No frame runs between the two contacts, so both screens open in the same
    // step.
    ctx.Scene().DeliverTriggerContact(pickup, gemContact);
    Reach(crate);
    EXPECT_TRUE(panel.ActiveSelf());
    EXPECT_TRUE(screen->ActiveSelf());
    ctx.Frame();

    // The panel is closed first: the wheel still holds the battle.
    panel.SetActive(false);
    ctx.Frame();
    // Two screens held the pause and only one has closed, so the battle must stay stopped and the
    // joystick hidden.
    EXPECT_EQ(ctx.Scene().TimeScale(), 0.0f);
    EXPECT_FALSE(joystick->ActiveSelf());
    SpinToTheEnd();
    Wheel()->DisableSpinWheel();
    ctx.Frame();
    EXPECT_EQ(ctx.Scene().TimeScale(), 1.0f);
    EXPECT_TRUE(joystick->ActiveSelf());
}

TEST_F(AirdropTest, AFallingCrateStopsOnTheGroundAndFoldsItsParachute)
{
    ctx.Ground();
    engine::SceneObject& crate = DropCrate(glm::vec3(0.0f, 8.0f, 0.0f));
    // Enough time to fall from height 8 and land. A landed crate is kinematic, so gravity no
    // longer moves it.
    ctx.Seconds(6.0f);
    const float y = crate.GetTransform().Position().y;
    EXPECT_TRUE(crate.GetComponent<engine::RigidBody>()->isKinematic);
    EXPECT_NEAR(y, 1.0f, 0.2f) << "the trigger sphere rests on the ground";
    // Time for the parachute to fold. Only its height goes to zero while its width stays 2, and
    // the crate itself must not sink in the meantime.
    ctx.Seconds(2.5f);
    EXPECT_NEAR(crate.GetTransform().Position().y, y, kTol);
    EXPECT_NEAR(crate.Child(0)->GetTransform().LocalScale().y, 0.0f, kTol);
    EXPECT_NEAR(crate.Child(0)->GetTransform().LocalScale().x, 2.0f, kTol);
}

// ---- the shipped wheel ---------------------------------------------------------------

TEST(AirdropContent, TheShippedWheelHasItsSevenPrizesInSectorOrder)
{
    GameTestContext context;
    engine::ContentLoader loader(context.Scene(), BV_SOURCE_DIR "/assets");
    engine::LoadResult scene = loader.LoadScene("main", engine::LoadOptions{false});
    // The message is built only when the check fails, so front() is not called on an empty list.
    ASSERT_TRUE(scene.errors.empty()) << scene.errors.front().ToString();
    const game::SpinWheel* wheel = nullptr;
    for (const engine::ObjectRef& root : scene.roots) {
        if (root->Name() == "Battle") {
            // Follows the same screen, window and wheel nesting that the fixture builds by hand.
            const engine::SceneObject* found = root->FindChild("Overlays")->FindChild("SpinWheelScreen")->FindChild("Window")->FindChild("Wheel");
            wheel = found != nullptr ? found->GetComponent<game::SpinWheel>() : nullptr;
        }
    }
    ASSERT_NE(wheel, nullptr);
    ASSERT_EQ(wheel->items.size(), 7u);
    auto prize = [&](size_t i) { return wheel->items[i].Get(); };
    // Tells the two support soldiers apart by what they shoot. A soldier without a gun, or a gun
    // without a bullet, counts as having no grenades.
    auto grenades = [](const engine::SceneObject* soldier) {
        const auto* gun = soldier->GetComponent<game::SupportShooting>();
        const engine::SceneObject* shot = gun != nullptr ? gun->bullet.Get() : nullptr;
        return shot != nullptr && shot->Name() == "SupportGrenade";
    };
    // Asserted rather than expected, because the gold amounts of both prizes are read through
    // these pointers right after.
    ASSERT_NE(prize(0)->GetComponent<game::AddGold>(), nullptr) << "Gold х2";
    ASSERT_NE(prize(6)->GetComponent<game::AddGold>(), nullptr) << "Gold";
    EXPECT_EQ(prize(0)->GetComponent<game::AddGold>()->goldCount, 2 * prize(6)->GetComponent<game::AddGold>()->goldCount);
    EXPECT_NE(prize(1)->GetComponent<game::TowerDisable>(), nullptr) << "Tower";
    EXPECT_NE(prize(2)->GetComponent<game::TuretHealth>(), nullptr) << "Turret";
    EXPECT_TRUE(prize(3)->CompareTag("Support") && !grenades(prize(3))) << "Support";
    // Sectors 3 and 4 share a tag, so the bullet decides which is which; swapping them would fail
    // both checks.
    EXPECT_TRUE(prize(4)->CompareTag("Support") && grenades(prize(4))) << "Grenade Support";
    EXPECT_NE(prize(5)->GetComponent<game::AddEnergy>(), nullptr) << "Energy";
    // Done last, because `wheel` and its prizes belong to the loaded objects and must not be used
    // after this.
    for (const engine::ObjectRef& root : scene.roots) {
        context.Scene().Destroy(root);
    }
}

} // namespace
