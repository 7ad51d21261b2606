/*
 * Builds small scenes in a GameTestContext, steps them frame by frame and checks what the player
 * would see: shapes lit by a hit, edge strips that pulse while health is low, and an arrow at the
 * screen edge that points to a boss. The tests change a component's input, run frames, then read
 * colours, text and timers back. Most set up their objects and run a first frame before the
 * behaviour is triggered, so the components have their starting state. Figure and Warning hold the
 * setups that several tests share.
 */
#include "Scripts/BossMove.h"
#include "Scripts/BossPointer.h"
#include "Scripts/HitBlink.h"
#include "Scripts/LowHealthWarning.h"

#include "platform/effects/Camera.h"
#include "platform/preferences/Preferences.h"
#include "support/EnemyFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

/// A figure of two shapes, one on a child, with a HitBlink on its root.
struct Figure {
    // These references are bound in declaration order, so ctx and root have to stay above body,
    // head and blink, whose initialisers use them.
    GameTestContext& ctx;
    engine::SceneObject& root;
    engine::ShapeRenderer& body;
    engine::ShapeRenderer& head;
    game::HitBlink& blink;

    explicit Figure(GameTestContext& c)
        : ctx(c), root(c.Object("Figure")), body(root.AddComponent<engine::ShapeRenderer>()),
          head(c.Object("Head", &root).AddComponent<engine::ShapeRenderer>()), blink(root.AddComponent<game::HitBlink>())
    {
        // The head is black and half transparent, so its lit red channel equals the share of white
        // mixed in, and a change of opacity would show.
        body.SetColour(glm::vec4(0.8f, 0.1f, 0.1f, 1.0f));
        head.SetColour(glm::vec4(0.0f, 0.0f, 0.0f, 0.5f));
    }
};

TEST(HitBlink, LightsEveryShapeThenGivesBackItsOwnColour)
{
    GameTestContext ctx;
    Figure f(ctx);
    ctx.Frame();
    f.blink.Blink();
    // A lit shape goes 70% of the way to white: green 0.1 becomes 0.1 + 0.9 * 0.7 = 0.73, and the
    // head's red goes from 0 to 0.7.
    EXPECT_NEAR(f.body.GetColour().g, 0.1f + 0.9f * 0.7f, 1e-5f);
    EXPECT_NEAR(f.head.GetColour().r, 0.7f, 1e-5f);
    EXPECT_EQ(f.head.GetColour().a, 0.5f) << "opacity is kept";
    // A second hit mid-blink lengthens it and does not go whiter.
    ctx.Frames(3);
    f.blink.Blink();
    EXPECT_NEAR(f.head.GetColour().r, 0.7f, 1e-5f);
    // Six frames after the first hit and three after the second the blink still runs; three more
    // end it. The colours are then compared exactly, so the old value has to be put back, not
    // worked out from the lit one.
    ctx.Frames(3);
    EXPECT_GT(f.blink.timer, 0.0f);
    ctx.Frames(3);
    EXPECT_EQ(f.body.GetColour(), glm::vec4(0.8f, 0.1f, 0.1f, 1.0f));
    EXPECT_EQ(f.head.GetColour(), glm::vec4(0.0f, 0.0f, 0.0f, 0.5f));
}

TEST(HitBlink, HoldsWhilePausedAndNeverComesBackLitAfterASwitchOff)
{
    GameTestContext ctx;
    Figure f(ctx);
    ctx.Frame();
    ctx.Scene().SetTimeScale(0.0f);
    f.blink.Blink();
    // Thirty frames are far more than a blink lasts at normal speed, so a timer still above zero
    // shows that it counts scaled time.
    ctx.Frames(30);
    EXPECT_GT(f.blink.timer, 0.0f);
    // No frame runs between the switch-off and the checks: the colours and the timer have to be
    // restored by the switch-off itself.
    f.root.SetActive(false);
    EXPECT_EQ(f.body.GetColour(), glm::vec4(0.8f, 0.1f, 0.1f, 1.0f));
    EXPECT_EQ(f.blink.timer, 0.0f);
}

TEST(HitBlink, AnEnemyBlinksOnAHitAndItsCorpseEndsInItsOwnColours)
{
    enemytest::Arena arena;
    arena.Player();
    arena.Gems();
    engine::SceneObject& tmpl = arena.EnemyTemplate("Runner", 2.0f);
    // The HitBlink and the coloured shape go on the template before the enemy is made, so the
    // enemy comes with both.
    tmpl.AddComponent<game::HitBlink>();
    arena.Scene().CreateDetached("Shape", tmpl.Child(0)).AddComponent<engine::ShapeRenderer>().SetColour(
        glm::vec4(0.2f, 0.3f, 0.4f, 1.0f));
    engine::SceneObject& enemy = arena.Enemy(glm::vec3(5.0f, 1.0f, 0.0f), &tmpl);
    arena.Frame();
    auto& move = *enemy.GetComponent<game::EnemyMove>();
    auto& blink = *enemy.GetComponent<game::HitBlink>();
    // These references are read again after the killing hit, so the test needs the corpse to
    // outlast the ten frames that follow it.
    const engine::ShapeRenderer& shape = *enemy.GetComponentInChildren<engine::ShapeRenderer>();
    move.DamageEnemy(1.0f);
    EXPECT_GT(blink.timer, 0.0f);
    EXPECT_NE(shape.GetColour(), glm::vec4(0.2f, 0.3f, 0.4f, 1.0f));
    move.DamageEnemy(1.0f); // the killing hit
    arena.Frames(10);
    EXPECT_TRUE(move.isDeath);
    EXPECT_EQ(shape.GetColour(), glm::vec4(0.2f, 0.3f, 0.4f, 1.0f));
    // Shots into a corpse do not light it again.
    move.DamageEnemy(1.0f);
    EXPECT_EQ(blink.timer, 0.0f);
}

// One way to start a blink. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits or underscores.
struct BlinkStart {
    const char* name;
    std::function<void(game::HitBlink&, const engine::TypeInfo&)> start;
};

class HitBlinkSleep : public ::testing::TestWithParam<BlinkStart> {};

TEST_P(HitBlinkSleep, BetweenBlinksAndRunsEveryBlinkToItsEnd)
{
    GameTestContext ctx;
    Figure f(ctx);
    const engine::TypeInfo& type = *ctx.Scene().GetRegistry().Find<game::HitBlink>();
    ctx.Frames(2);
    EXPECT_TRUE(f.blink.Asleep()) << "nothing to count down";

    // The component sleeps at this point, so whichever way the blink starts has to wake it, or the
    // timer would stand still and the colours would not come back.
    GetParam().start(f.blink, type);
    EXPECT_FALSE(f.blink.Asleep());
    ctx.Frames(10);
    EXPECT_EQ(f.blink.timer, 0.0f) << "the blink ran out";
    EXPECT_EQ(f.body.GetColour(), glm::vec4(0.8f, 0.1f, 0.1f, 1.0f));
    ctx.Frame();
    EXPECT_TRUE(f.blink.Asleep());
}

// The last entry calls no method of the blink: writing the field through the registry has to be
// enough to wake it and have the 0.1 counted down.
const BlinkStart kBlinkStarts[] = {
    {"AHit", [](game::HitBlink& b, const engine::TypeInfo&) { game::BlinkOnHit(b); }},
    {"TheOperationByName", [](game::HitBlink& b, const engine::TypeInfo& t) { t.Operation("Blink")->call(b, {}); }},
    {"ATimerWrittenThroughTheRegistry",
     [](game::HitBlink& b, const engine::TypeInfo& t) { t.Field("timer")->set(b, engine::FieldValue(0.1f)); }},
};

INSTANTIATE_TEST_SUITE_P(HitBlink, HitBlinkSleep, ::testing::ValuesIn(kBlinkStarts),
                         [](const ::testing::TestParamInfo<BlinkStart>& param) { return std::string(param.param.name); });

/// A health bar and four edge strips with the warning over them.
struct Warning {
    // Members are made from top to bottom: the context before the objects, and strips before the
    // children that name it as parent.
    GameTestContext ctx;
    engine::Image& bar = ctx.Object("HealthFill").AddComponent<engine::Image>();
    engine::SceneObject& strips = ctx.Object("LowHealth");
    engine::Image& left = ctx.Object("Left", &strips).AddComponent<engine::Image>();
    engine::Image& right = ctx.Object("Right", &strips).AddComponent<engine::Image>();
    engine::AudioSource& sound = ctx.Object("Sound", &strips).AddComponent<engine::AudioSource>();
    game::LowHealthWarning& warning = strips.AddComponent<game::LowHealthWarning>();

    Warning()
    {
        sound.clip = "lowHealth";
        warning.healthBar = &bar;
        warning.edges = {&left, &right};
        warning.sound = &sound;
        // A full bar and one frame give each test an unlit, silent start.
        bar.SetFillAmount(1.0f);
        ctx.Frame();
    }
    // A running total since the context was made; the steps below expect it to grow, not to
    // restart.
    size_t Sounds() { return ctx.Audio().PlayCount("lowHealth"); }
};

TEST(LowHealthWarning, PulsesBelowAQuarterAndSoundsOncePerDrop)
{
    Warning w;
    EXPECT_EQ(w.left.GetColour().a, 0.0f);
    struct Step {
        float fill;
        bool warning;
        size_t sounds;
    };
    // The steps share one warning, so their order matters. Exactly 0.25 does not warn, 0.24 does
    // and sounds; 0.1 belongs to the same drop and stays silent. Rising to 0.6 ends the warning,
    // so 0.2 sounds again, while an empty bar shows none.
    const Step steps[] = {{0.3f, false, 0}, {0.25f, false, 0}, {0.24f, true, 1}, {0.1f, true, 1},
                          {0.6f, false, 1}, {0.2f, true, 2},   {0.0f, false, 2}};
    for (const Step& s : steps) {
        w.bar.SetFillAmount(s.fill);
        w.ctx.Frame();
        EXPECT_EQ(w.warning.isWarning, s.warning) << s.fill;
        EXPECT_EQ(w.Sounds(), s.sounds) << s.fill;
        EXPECT_EQ(w.left.GetColour().a > 0.0f, s.warning) << s.fill;
        EXPECT_EQ(w.right.GetColour().a, w.left.GetColour().a);
    }
}

TEST(LowHealthWarning, ThePulseRisesAndFallsAndIsHalvedByReducedFlashing)
{
    Warning w;
    w.bar.SetFillAmount(0.1f);
    w.ctx.Frame();
    // The pulse starts at its brightest, so the first frame of the warning already shows nearly
    // full strength.
    const float bright = w.left.GetColour().a;
    EXPECT_NEAR(bright, w.warning.strength, 0.02f);
    // Half a period is 1 / (2 * rate) seconds: at two pulses a second, 0.25 s.
    w.ctx.Seconds(1.0f / (2.0f * w.warning.pulseRate));
    EXPECT_LT(w.left.GetColour().a, 0.05f) << "half a pulse later it is at its faintest";
    // The preference changes while the warning is showing, so it has to be picked up mid-pulse.
    // The second half period brings the pulse back to its peak, now at half strength.
    w.ctx.Scene().Service<engine::Preferences>()->SetReducedFlashing(true);
    w.ctx.Seconds(1.0f / (2.0f * w.warning.pulseRate));
    EXPECT_NEAR(w.left.GetColour().a, w.warning.strength * 0.5f, 0.02f);
}

} // namespace

namespace {

TEST(BossPointer, ArrowsForTheEightDirections)
{
    struct Case {
        glm::vec2 direction;
        std::string_view arrow;
    };
    // Screen directions: x right, y down.
    const Case cases[] = {{{1, 0}, "→"},   {{1, 1}, "↘"},    {{0, 1}, "↓"},    {{-1, 1}, "↙"},
                          {{-1, 0}, "←"},  {{-1, -1}, "↖"},  {{0, -1}, "↑"},   {{1, -1}, "↗"},
                          {{1, 0.3f}, "→"}, {{0.3f, 1}, "↓"}, {{-1, -0.1f}, "←"}};
    for (const Case& c : cases) {
        EXPECT_EQ(game::BossPointer::ArrowFor(c.direction), c.arrow) << c.direction.x << ", " << c.direction.y;
    }
}

TEST(BossPointer, PointsAlongTheEdgeToABossOffScreenAndHidesOtherwise)
{
    GameTestContext ctx;
    engine::SceneObject& cam = ctx.Object("Camera", nullptr, glm::vec3(0.0f, 20.0f, 0.0f));
    cam.SetTag("MainCamera");
    // Looking straight down with +z at the top of the screen.
    cam.GetTransform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
    cam.AddComponent<engine::Camera>();
    engine::SceneObject& hud = ctx.Object("HUD");
    hud.AddComponent<engine::Canvas>();
    engine::SceneObject& label = ctx.Object("Arrow", &hud);
    auto& layout = label.AddComponent<engine::RectLayout>();
    auto& text = label.AddComponent<engine::Text>();
    auto& pointer = hud.AddComponent<game::BossPointer>();
    pointer.arrow = &text;
    // The window is 540 by 960, but the label is placed in canvas units twice as fine: the right
    // edge is at 1080 and half the height at 960.
    ctx.Ui().SetWindowSize(glm::vec2(540.0f, 960.0f));
    ctx.Frame();
    EXPECT_EQ(text.GetColour().a, 0.0f) << "no boss";

    engine::SceneObject& boss = ctx.Object("Boss", nullptr, glm::vec3(200.0f, 0.0f, 0.0f));
    auto& move = boss.AddComponent<game::BossMove>();
    ctx.Frame();
    EXPECT_EQ(text.GetColour().a, 1.0f);
    EXPECT_EQ(text.GetText(), "→");
    // At the right edge, the margin in, halfway down.
    EXPECT_NEAR(layout.anchoredPosition.x, 1080.0f - pointer.margin, 1.0f);
    EXPECT_NEAR(layout.anchoredPosition.y, 960.0f, 1.0f);

    // Equally far to the left and towards +z, which is up on this screen, so the arrow is the
    // diagonal one.
    boss.GetTransform().SetPosition(glm::vec3(-150.0f, 0.0f, 150.0f));
    ctx.Frame();
    EXPECT_EQ(text.GetText(), "↖");

    boss.GetTransform().SetPosition(glm::vec3(1.0f, 0.0f, 1.0f));
    ctx.Frame();
    EXPECT_EQ(text.GetColour().a, 0.0f) << "on screen";

    // Off screen again, where a living boss would be pointed at, so that only its death can
    // account for the hidden arrow.
    boss.GetTransform().SetPosition(glm::vec3(0.0f, 0.0f, -300.0f));
    move.isDeath = true;
    ctx.Frame();
    EXPECT_EQ(text.GetColour().a, 0.0f) << "a dead boss is not pointed at";
}

} // namespace
