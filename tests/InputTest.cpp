/*
 * Feeds pointer and joystick input to a scene and checks what components see frame by frame. Input
 * given between frames is held back until the next scene frame latches it, so the tests follow one
 * rhythm: feed, run a frame, then read. The shared fixture builds a scene with a canvas and can
 * add an on-screen stick at a known place. Helper components record the clicks and the state seen
 * from inside a tick.
 */
#include "platform/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class TapCounter : public Component, public PointerClickHandler {
public:
    int clicks = 0;
    void PointerClick() override { ++clicks; }
};

/// Reads the pointer twice in its tick, with new input arriving in between.
class MidFrameReader : public Component {
public:
    std::vector<std::string> seen;

protected:
    void Tick(float) override
    {
        InputService& input = *GetScene().Service<InputService>();
        // Reads first, then feeds the opposite of what it saw, then reads again. If the new input
        // leaked into the running frame, the two readings would differ and the entry would end in
        // CHANGED.
        const bool held = input.PointerHeld();
        const bool pressed = input.PointerPressedThisFrame();
        if (held) {
            input.PointerUp();
        } else {
            input.PointerDown({10.0f, 10.0f});
        }
        const bool stable = input.PointerHeld() == held && input.PointerPressedThisFrame() == pressed;
        seen.push_back(std::string(held ? "held" : "up") + (pressed ? "+pressed" : "") + (stable ? "" : " CHANGED"));
    }
};

struct InputFixture : ::testing::Test {
    // Declared before the scene, which is built from it, so that it is also destroyed after the
    // scene.
    Registry registry;
    std::unique_ptr<Scene> scene;
    // Borrowed from the scene, like `canvas`; neither pointer outlives it.
    InputService* input = nullptr;
    SceneObject* canvas = nullptr;

    InputFixture()
    {
        // The types are registered before the scene and its services are made, and the input
        // service can be fetched only once those services exist.
        RegisterPresentationTypes(registry);
        scene = std::make_unique<Scene>(registry);
        AddPresentationServices(*scene);
        input = scene->Service<InputService>();
        canvas = &scene->CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
    }

    /// "held", "pressed", "released" as latched now.
    std::string State() const
    {
        std::string s = input->PointerHeld() ? "held" : "up";
        s += input->PointerPressedThisFrame() ? "+pressed" : "";
        s += input->PointerReleasedThisFrame() ? "+released" : "";
        return s;
    }

    /// A stick 300 x 300 at the bottom-left: rect (50, 1570)-(350, 1870), centre (200, 1720).
    Joystick& Stick()
    {
        SceneObject& o = scene->CreateObject("Joystick", canvas);
        RectLayout& r = o.AddComponent<RectLayout>();
        // y grows downwards, so 1 is the bottom edge. On a canvas 1920 high the stick's lower edge
        // lies at 1920 - 50 = 1870 and its upper edge at 1870 - 300 = 1570.
        r.anchorMin = r.anchorMax = glm::vec3(0.0f, 1.0f, 0.0f);
        r.pivot = glm::vec3(0.0f, 1.0f, 0.0f);
        r.SetAnchoredPosition({50.0f, -50.0f});
        r.SetSize({300.0f, 300.0f});
        o.AddComponent<Image>();
        return o.AddComponent<Joystick>();
    }
};

void ExpectVec(glm::vec2 actual, glm::vec2 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

TEST_F(InputFixture, PressIsLatchedForOneFrameAndHeldUntilRelease)
{
    input->PointerDown({100.0f, 200.0f});
    EXPECT_EQ(State(), "up"); // nothing changes before the frame latches it
    std::vector<std::string> frames;
    for (int i = 0; i < 3; ++i) {
        // The release arrives before the third frame, which leaves the second as a plain held
        // frame with neither edge in it.
        if (i == 2) {
            input->PointerUp({120.0f, 220.0f});
        }
        scene->Frame(kFrame);
        frames.push_back(State());
    }
    scene->Frame(kFrame);
    frames.push_back(State());
    EXPECT_EQ(frames, (std::vector<std::string>{"held+pressed", "held", "up+released", "up"}));
    ExpectVec(input->PointerPosition(), {120.0f, 220.0f});
}

TEST_F(InputFixture, TapBetweenTwoFramesStillGivesOneHeldFrame)
{
    input->PointerDown({5.0f, 5.0f});
    input->PointerUp({5.0f, 5.0f});
    input->PointerDown({5.0f, 5.0f}); // a repeated down while down is dropped
    input->PointerDown({5.0f, 5.0f});
    // Three changes are waiting: down, up, down. A frame takes one of them, so a tap shorter than
    // a frame is not lost, and the fourth frame merely stays held.
    std::vector<std::string> frames;
    for (int i = 0; i < 4; ++i) {
        scene->Frame(kFrame);
        frames.push_back(State());
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"held+pressed", "up+released", "held+pressed", "held"}));
}

TEST_F(InputFixture, StateStaysStableDuringAFrame)
{
    MidFrameReader& reader = scene->CreateObject("Reader").AddComponent<MidFrameReader>();
    // Just the first press comes from here; the reader feeds the rest itself, one change a tick.
    input->PointerDown({10.0f, 10.0f});
    for (int i = 0; i < 4; ++i) {
        scene->Frame(kFrame);
    }
    // Each tick's own down or up only shows in the next frame.
    EXPECT_EQ(reader.seen, (std::vector<std::string>{"held+pressed", "up", "held+pressed", "up"}));
}

struct StickCase {
    glm::vec2 fed;
    glm::vec2 expected;
};

class JoystickTable : public InputFixture, public ::testing::WithParamInterface<StickCase> {};

TEST_P(JoystickTable, ReportsTheFedDirectionClampedToUnitLength)
{
    Joystick& stick = Stick();
    input->SetJoystick(GetParam().fed);
    EXPECT_EQ(stick.Direction(), glm::vec2(0.0f)); // not latched yet
    scene->Frame(kFrame);
    ExpectVec(stick.Direction(), GetParam().expected);
    EXPECT_FLOAT_EQ(stick.Horizontal(), stick.Direction().x);
    EXPECT_FLOAT_EQ(stick.Vertical(), stick.Direction().y);

    // The fed direction is still latched, but a stick that is switched off reports zero.
    stick.Object().SetActive(false);
    EXPECT_EQ(stick.Direction(), glm::vec2(0.0f));
}

// (3, 4) has length 5 and shrinks to (0.6, 0.8), keeping its direction. (0.5, -0.25) is shorter
// than 1 and passes unchanged.
INSTANTIATE_TEST_SUITE_P(Input, JoystickTable,
                         ::testing::Values(StickCase{{0.5f, -0.25f}, {0.5f, -0.25f}}, StickCase{{3.0f, 4.0f}, {0.6f, 0.8f}},
                                           StickCase{{-2.0f, 0.0f}, {-1.0f, 0.0f}}, StickCase{{0.0f, 1.0f}, {0.0f, 1.0f}},
                                           StickCase{{0.0f, 0.0f}, {0.0f, 0.0f}}));

TEST_F(InputFixture, TouchOnTheStickDragsItAndReleaseCentresIt)
{
    Joystick& stick = Stick();
    const glm::vec2 centre{200.0f, 1720.0f}; // reach: half of 300

    // 75 of the 150 units of reach give half deflection.
    input->PointerDown(centre + glm::vec2(75.0f, 0.0f));
    scene->Frame(kFrame);
    EXPECT_TRUE(stick.IsDragged());
    ExpectVec(stick.Direction(), {0.5f, 0.0f});

    // Up the screen is negative y for the pointer but positive for the direction. The knob's
    // offset stays in canvas units, hence -150 below beside a direction of +1.
    input->PointerMove(centre + glm::vec2(0.0f, -300.0f)); // up the screen, twice the reach
    scene->Frame(kFrame);
    ExpectVec(stick.Direction(), {0.0f, 1.0f});
    ExpectVec(stick.KnobOffset(), {0.0f, -150.0f}); // the knob stops at the rim

    // A set range, in canvas units, overrides half the base's size.
    stick.range = 100.0f;
    // 50 of the set 100 give -0.5; with the default reach of 150 it would be a third.
    input->PointerMove(centre + glm::vec2(-50.0f, 0.0f));
    scene->Frame(kFrame);
    ExpectVec(stick.Direction(), {-0.5f, 0.0f});
    // Zero brings back the reach taken from the base's size.
    stick.range = 0.0f;

    input->PointerUp();
    scene->Frame(kFrame);
    EXPECT_FALSE(stick.IsDragged());
    EXPECT_EQ(stick.Direction(), glm::vec2(0.0f));

    // A touch elsewhere leaves the stick to the keyboard value.
    input->SetJoystick({0.0f, -1.0f});
    // Well outside the stick's rectangle, so the touch starts no drag and the fed value shows
    // through, its sign unchanged.
    input->PointerDown({900.0f, 100.0f});
    scene->Frame(kFrame);
    EXPECT_FALSE(stick.IsDragged());
    ExpectVec(stick.Direction(), {0.0f, -1.0f});
}

TEST_F(InputFixture, ReleaseOverThePressedElementClicksIt)
{
    SceneObject& target = scene->CreateObject("Target", canvas);
    target.AddComponent<RectLayout>().SetSize({200.0f, 200.0f}); // centred: (440, 860)-(640, 1060)
    TapCounter& counter = target.AddComponent<TapCounter>();
    // Even a stick that listens for clicks hears none from a drag.
    TapCounter& stickCounter = Stick().Object().AddComponent<TapCounter>();
    const glm::vec2 on{540.0f, 960.0f};
    const glm::vec2 onStick{200.0f, 1720.0f};

    struct Gesture {
        glm::vec2 down, up;
        int clicks;
    };
    const Gesture gestures[] = {
        {on, on + glm::vec2(50.0f, 50.0f), 1}, // released inside: a click
        {on, {10.0f, 10.0f}, 0},               // dragged off before release
        {{10.0f, 10.0f}, on, 0},               // pressed elsewhere
        {onStick, onStick, 0},                 // a joystick touch is no click
    };
    // A gesture takes two frames and ends released, so the next one starts from a clean state.
    // Clicks are compared with the count before the gesture because the counter runs on through
    // the table.
    for (const Gesture& g : gestures) {
        const int before = counter.clicks;
        input->PointerDown(g.down);
        scene->Frame(kFrame);
        EXPECT_EQ(counter.clicks, before) << "no click on the press";
        input->PointerUp(g.up);
        scene->Frame(kFrame);
        EXPECT_EQ(counter.clicks - before, g.clicks);
    }
    // The last gesture pressed and released on the stick itself, so a click would have been
    // counted here had the touch been treated as a tap.
    EXPECT_EQ(stickCounter.clicks, 0);
}

} // namespace
