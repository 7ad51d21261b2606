// Tweens: one local axis, position, scale and colour on scaled time, once or
// ping-pong, and owned by their target.

#include "platform/tween/Tween.h"
#include "tests/SceneTestKit.h"

namespace engine::scenetest {
namespace {

// Stores the colour and nothing else, so a test reads back exactly what the tween wrote.
class Tint : public Component, public ColourTarget {
public:
    glm::vec4 colour{1.0f};
    glm::vec4 GetColour() const override { return colour; }
    void SetColour(glm::vec4 c) override { colour = c; }
};

// Members are initialised in the order they are declared: the runner first, then the parent, the
// target below it and the tint on the target. Moving one up would use another before it exists.
class TweenKit : public SceneKit {
public:
    TweenRunner& tweens = scene.AddService<TweenRunner>();
    SceneObject& parent = scene.CreateObject("Parent");
    SceneObject& target = scene.CreateObject("Target", &parent);
    Tint& tint = static_cast<Tint&>(target.AddComponent(std::make_unique<Tint>(), types.registry.FindOrAdd<Tint>()));

    TweenKit()
    {
        // The parent is moved and turned so that local and world coordinates differ; a tween
        // working in the wrong space misses its expected values.
        parent.GetTransform().SetLocalPosition({0.0f, 0.0f, 5.0f});
        parent.GetTransform().SetLocalRotation(Yawed(90.0f));
        target.GetTransform().SetLocalPosition({1.0f, 2.0f, 3.0f});
    }
};

// One kind of tween: how to start it and how to read its value. Values are widened to vec4 so that
// the same tests can compare positions, scales and colours.
struct TweenCase {
    const char* name;
    std::function<TweenId(TweenKit&, bool pingPong)> start;
    std::function<glm::vec4(TweenKit&)> read;
    glm::vec4 from;
    glm::vec4 to;
    /// World positions are solved through the parent, so they land within rounding.
    bool exact = true;

    // GoogleTest finds this through the argument's type and prints the name in place of raw bytes.
    friend void PrintTo(const TweenCase& c, std::ostream* os) { *os << c.name; }
};

// Sets w to 0, which is why the from and to values of the vector cases end in 0.
glm::vec4 V(glm::vec3 v) { return glm::vec4(v, 0.0f); }

// Each case lasts 1 s, which is 60 frames at 1/60 s, and the frame counts in the tests rely on
// that.
const TweenCase kTweenCases[] = {
    {"LocalAxis",
     [](TweenKit& k, bool pp) { return k.tweens.MoveLocalAxis(k.target, 1, 6.0f, 1.0f, pp); },
     [](TweenKit& k) { return V(k.target.GetTransform().LocalPosition()); },
     {1, 2, 3, 0},
     {1, 6, 3, 0}},
    {"Position",
     [](TweenKit& k, bool pp) {
         return k.tweens.Move(k.target, {-2.0f, 0.0f, 0.0f}, 1.0f, pp);
     },
     [](TweenKit& k) { return V(k.target.GetTransform().Position()); },
     // The parent yaws 90° and sits at z 5: local (1, 2, 3) is world (3, 2, 4).
     {3, 2, 4, 0},
     {-2, 0, 0, 0},
     false},
    {"Scale",
     [](TweenKit& k, bool pp) {
         return k.tweens.Scale(k.target, {3.0f, 0.5f, 1.0f}, 1.0f, pp);
     },
     [](TweenKit& k) { return V(k.target.GetTransform().LocalScale()); },
     {1, 1, 1, 0},
     {3, 0.5f, 1, 0}},
    {"Colour",
     [](TweenKit& k, bool pp) {
         return k.tweens.Colour(k.tint, {1.0f, 0.0f, 0.2f, 0.0f}, 1.0f, pp);
     },
     [](TweenKit& k) { return k.tint.colour; },
     {1, 1, 1, 1},
     {1, 0, 0.2f, 0}},
};

class TweenKinds : public TweenKit, public ::testing::WithParamInterface<TweenCase> {};

// Frame 30 is half way: scale (1, 1, 1) to (3, 0.5, 1) reads (2, 0.75, 1). Nothing may complete by
// frame 59, and frame 60 must land even though its time is a sum of rounded steps.
TEST_P(TweenKinds, RunOnceAndLandExactlyOnTheEnd)
{
    const TweenCase& c = GetParam();
    int completed = 0;
    const TweenId id = c.start(*this, false);
    tweens.OnComplete(id, [&completed] { ++completed; });
    EXPECT_TRUE(NearColour(c.read(*this), c.from));
    Frames(30);
    EXPECT_TRUE(NearColour(c.read(*this), (c.from + c.to) * 0.5f));
    EXPECT_EQ(completed, 0);
    Frames(29);
    EXPECT_EQ(completed, 0);
    Frames(1);
    if (c.exact) {
        EXPECT_EQ(c.read(*this), c.to);
    } else {
        EXPECT_TRUE(NearColour(c.read(*this), c.to, 1e-5f));
    }
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
    // A finished tween has to let go: ten more frames neither move the value nor report completion
    // again.
    const glm::vec4 landed = c.read(*this);
    Frames(10);
    EXPECT_EQ(c.read(*this), landed);
    EXPECT_EQ(completed, 1);
}

// A full swing takes 120 frames. Frame 6060 is 50 swings plus 60 frames, so it stands at the end
// again; the long run would show timing error that builds up.
TEST_P(TweenKinds, PingPongGoesBackAndForthForever)
{
    const TweenCase& c = GetParam();
    int completed = 0;
    tweens.OnComplete(c.start(*this, true), [&completed] { ++completed; });
    struct Mark {
        int frames;
        float fraction;
    };
    // Cumulative frames at 1/60 s: out in 1 s, back in the next.
    const Mark marks[] = {{15, 0.25f}, {60, 1.0f}, {90, 0.5f}, {120, 0.0f}, {135, 0.25f}, {6060, 1.0f}, {6090, 0.5f}};
    int done = 0;
    for (const Mark& m : marks) {
        Frames(m.frames - done);
        done = m.frames;
        SCOPED_TRACE(m.frames);
        EXPECT_TRUE(NearColour(c.read(*this), c.from + (c.to - c.from) * m.fraction, 2e-3f));
    }
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(tweens.ActiveCount(), 1u);
}

// Destroying the target drops the tween without completing it, so a callback cannot run for an
// object that is gone.
TEST_P(TweenKinds, GoWithTheirTarget)
{
    const TweenCase& c = GetParam();
    int completed = 0;
    tweens.OnComplete(c.start(*this, false), [&completed] { ++completed; });
    Frames(10);
    scene.Destroy(target);
    Frames(1);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
    Frames(60);
    EXPECT_EQ(completed, 0);
}

// 15 frames cover a quarter, 120 frames at scale 0 add nothing, and 30 frames at half speed add
// another quarter, which makes 0.5.
TEST_P(TweenKinds, StandStillAtTimeScaleZero)
{
    const TweenCase& c = GetParam();
    c.start(*this, false);
    Frames(15);
    const glm::vec4 at = c.read(*this);
    scene.SetTimeScale(0.0f);
    Frames(120);
    EXPECT_EQ(c.read(*this), at);
    scene.SetTimeScale(0.5f);
    Frames(30);
    EXPECT_TRUE(NearColour(c.read(*this), c.from + (c.to - c.from) * 0.5f));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TweenKinds, ::testing::ValuesIn(kTweenCases), CaseName<TweenCase>);

using Tween = TweenKit;

TEST_F(Tween, LocalAxisLeavesTheOtherAxesFree)
{
    tweens.MoveLocalAxis(target, 0, 11.0f, 1.0f);
    Frames(30);
    glm::vec3 p = target.GetTransform().LocalPosition();
    // Moves the other axes in mid-flight. A tween that wrote back the whole position it started
    // from would undo this.
    target.GetTransform().SetLocalPosition({p.x, 20.0f, -1.0f});
    Frames(30);
    EXPECT_EQ(target.GetTransform().LocalPosition(), glm::vec3(11.0f, 20.0f, -1.0f));
}

// Callbacks run while the runner is advancing, so here they change its tweens and destroy a target
// at the point where that could upset it.
TEST_F(Tween, CompletionsMayStartCancelAndDestroy)
{
    SceneObject& other = scene.CreateObject("Other");
    const TweenId endless = tweens.Scale(other, glm::vec3(2.0f), 0.5f, true);
    TweenId second = 0;
    int secondDone = 0;
    // 0.25 s is 15 frames, so this one completes on the last of the 1 + 14 frames run below.
    const TweenId first = tweens.MoveLocalAxis(target, 0, 5.0f, 0.25f);
    tweens.OnComplete(first, [&] {
        tweens.Cancel(endless);
        second = tweens.Scale(target, glm::vec3(4.0f), 0.25f);
        tweens.OnComplete(second, [&] {
            ++secondDone;
            scene.Destroy(target);
        });
    });
    // A zero-length tween lands at once in the next advance.
    tweens.Colour(tint, glm::vec4(0.0f), 0.0f);
    Frames(1);
    EXPECT_EQ(tint.colour, glm::vec4(0.0f));
    Frames(14);
    EXPECT_EQ(target.GetTransform().LocalPosition().x, 5.0f);
    EXPECT_NE(second, 0u);
    // Only `second` is left: the colour tween and `first` have finished, and `endless` was
    // cancelled by the callback.
    EXPECT_EQ(tweens.ActiveCount(), 1u);
    Frames(15);
    EXPECT_EQ(secondDone, 1);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
    EXPECT_EQ(scene.FindPath("/Parent/Target"), nullptr);
}

// The tint is a component of the target, so its colour tween goes along with the move, while the
// parent's scale tween stays. Cancelling leaves values where they are and does not jump to the
// end.
TEST_F(Tween, CancelAllStopsEveryTweenOfAnObject)
{
    tweens.MoveLocalAxis(target, 2, 1.0f, 1.0f);
    tweens.Colour(tint, glm::vec4(0.5f), 1.0f);
    tweens.Scale(parent, glm::vec3(2.0f), 1.0f);
    tweens.CancelAll(target);
    EXPECT_EQ(tweens.ActiveCount(), 1u);
    Frames(10);
    EXPECT_EQ(tint.colour, glm::vec4(1.0f));
    EXPECT_EQ(target.GetTransform().LocalPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
}

} // namespace
} // namespace engine::scenetest
