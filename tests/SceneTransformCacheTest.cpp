// Cached world transforms against the world values worked out from the local
// ones up the parent chain, through every kind of change: local and world
// values, re-parenting with and without keeping the placement, children made
// and destroyed, clones; checked while some caches are fresh and some stale.

#include "tests/SceneTestKit.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace engine::scenetest {
namespace {

// The defaults are the identity: no offset, no turn, unit scale.
struct Reference {
    glm::mat4 matrix{1.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

// Straight from the local values, nothing cached.
Reference WorkedOut(const SceneObject& o)
{
    const Transform& t = o.GetTransform();
    // Scale is applied to a point first, then rotation, then translation. Another order would give
    // different values under uneven scale.
    const glm::mat4 local = glm::scale(glm::translate(glm::mat4(1.0f), t.LocalPosition()) * glm::mat4_cast(t.LocalRotation()), t.LocalScale());
    if (const SceneObject* parent = o.Parent()) {
        const Reference p = WorkedOut(*parent);
        // Rotation and scale are multiplied on their own instead of being taken out of the matrix.
        // Under turned, unevenly scaled parents the matrix contains shear, and neither could be
        // recovered from it cleanly.
        return {p.matrix * local, glm::normalize(p.rotation * t.LocalRotation()), p.scale * t.LocalScale()};
    }
    // A root's rotation is returned as stored, without normalizing. The bit comparisons further
    // down depend on such details, so the arithmetic here must stay in step with Transform.
    return {local, t.LocalRotation(), t.LocalScale()};
}

// Compares within a tolerance and names the first value that differs. Its reads can refresh the
// object's cache, so calling it also changes which caches are stale.
testing::AssertionResult Matches(const SceneObject& o)
{
    const Reference want = WorkedOut(o);
    const Transform& t = o.GetTransform();
    // Float error grows with the coordinates, so the tolerance does too: about 1e-4 at the origin
    // and 1e-2 for an object 99 units away.
    const float size = 1.0f + glm::length(glm::vec3(want.matrix[3]));
    auto close = [size](glm::vec3 a, glm::vec3 b) { return glm::length(a - b) <= 1e-4f * size; };
    if (!close(t.Position(), glm::vec3(want.matrix[3]))) {
        return testing::AssertionFailure() << o.Path() << ": position";
    }
    // A quaternion and its negative stand for the same turn, hence the absolute value of the dot
    // product.
    if (std::abs(glm::dot(t.Rotation(), want.rotation)) < 1.0f - 1e-5f) {
        return testing::AssertionFailure() << o.Path() << ": rotation";
    }
    if (!close(t.LossyScale(), want.scale)) {
        return testing::AssertionFailure() << o.Path() << ": scale";
    }
    const glm::mat4 m = t.WorldMatrix();
    // Columns 0 to 2 are the scaled axes and column 3 the translation. The fourth row is left out
    // by the conversion to vec3.
    for (int c = 0; c < 4; ++c) {
        if (!close(glm::vec3(m[c]), glm::vec3(want.matrix[c]))) {
            return testing::AssertionFailure() << o.Path() << ": matrix column " << c;
        }
    }
    const glm::vec3 point(0.3f, -1.2f, 2.0f);
    if (!close(t.TransformPoint(point), glm::vec3(want.matrix * glm::vec4(point, 1.0f)))) {
        return testing::AssertionFailure() << o.Path() << ": transformed point";
    }
    return testing::AssertionSuccess();
}

class TransformCache : public SceneKit {
protected:
    // A fixed start value, set anew for every test, so that a failure reported for some change
    // number can be run again.
    uint32_t seed = 2024u;
    // References instead of pointers, because changes destroy objects. Entries of dead ones stay
    // in the list and are filtered out by Live.
    std::vector<ObjectRef> objects;

    float Next()
    {
        // Unsigned arithmetic wraps modulo 2 to the 32, which the generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The low eight bits, the least random ones in a generator of this kind, are dropped. The
        // remaining 24 fit a float exactly, so the result is at least 0 and below 1.
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    }
    // Gives an index from 0 to n - 1: a draw of 0.5 with n = 9 gives 4. n must be at least 1,
    // since n - 1 wraps around for zero and the cap would no longer hold.
    size_t Pick(size_t n) { return std::min(static_cast<size_t>(Next() * static_cast<float>(n)), n - 1); }
    // Each component lies within half the spread of zero, so a spread of 6 gives values from -3 to
    // 3.
    glm::vec3 Vector(float spread) { return glm::vec3(Next() - 0.5f, Next() - 0.5f, Next() - 0.5f) * spread; }
    glm::quat Turn() { return glm::normalize(glm::quat(Next() - 0.5f, Next() - 0.5f, Next() - 0.5f, Next() - 0.5f) + glm::quat(0.1f, 0, 0, 0)); }
    // Factors from 0.5 up to 1.5. With no zero among them a parent's matrix can be inverted, which
    // placing a child by world values needs.
    glm::vec3 Scale() { return glm::vec3(0.5f + Next(), 0.5f + Next(), 0.5f + Next()); }

    std::vector<SceneObject*> Live()
    {
        std::vector<SceneObject*> live;
        for (const ObjectRef& r : objects) {
            // Objects waiting for destruction are left out as well, so no change or check is
            // applied to them.
            if (SceneObject* o = r.Get(); o != nullptr && !o->IsDestroyPending()) {
                live.push_back(o);
            }
        }
        return live;
    }

    SceneObject& Make(SceneObject* parent)
    {
        // The list does not shrink, so its size gives every object made here a name of its own for
        // the failure messages.
        SceneObject& o = scene.CreateObject("O" + std::to_string(objects.size()), parent);
        o.GetTransform().SetLocalPosition(Vector(6.0f));
        o.GetTransform().SetLocalRotation(Turn());
        o.GetTransform().SetLocalScale(Scale());
        objects.push_back(o.Ref());
        return o;
    }

    // One change of a random kind to a random object.
    void Change()
    {
        // Gathered anew for every change, as the one before may have destroyed objects. At least
        // one must be live, so the tests build their forest first.
        std::vector<SceneObject*> live = Live();
        SceneObject& o = *live[Pick(live.size())];
        Transform& t = o.GetTransform();
        switch (Pick(9)) {
        case 0: t.SetLocalPosition(Vector(6.0f)); break;
        case 1: t.SetLocalRotation(Turn()); break;
        case 2: t.SetLocalScale(Scale()); break;
        // The world setters have to work back to local values through the parents, so they also
        // depend on the parents' state being up to date.
        case 3: t.SetPosition(Vector(10.0f)); break;
        case 4: t.SetRotation(Turn()); break;
        case 5:
        // Shares the branch with the case above, which makes re-parenting twice as likely as any
        // other kind of change.
        case 6: {
            // One draw in five makes the object a root; otherwise the new parent is any live
            // object.
            SceneObject* parent = Pick(5) == 0 ? nullptr : live[Pick(live.size())];
            // A parent below the object would close the chain into a loop. Such a draw is skipped
            // and leaves the forest as it was.
            if (parent == nullptr || !parent->IsDescendantOf(o)) {
                // The second argument decides whether the world placement is kept, and each way is
                // drawn half of the time.
                o.SetParent(parent, Pick(2) == 0);
            }
            break;
        }
        case 7:
            // Holds the number of objects up: with 13 live one is destroyed, with 12 a child is
            // added instead.
            if (live.size() > 12) {
                scene.Destroy(o);
                // Destruction is completed by a frame, so one is run before the next change.
                scene.Frame(kFrame);
            } else {
                Make(&o);
            }
            break;
        case 8: {
            SceneObject& copy = scene.Clone(o, Vector(8.0f), Turn());
            objects.push_back(copy.Ref());
            break;
        }
        }
    }
};

TEST_F(TransformCache, WorldValuesAlwaysMatchTheParentChain)
{
    // A forest three or four deep of rotated, unevenly scaled objects.
    for (int root = 0; root < 3; ++root) {
        // Each root gets three chains of three below it, which makes 10 objects per root and 30 in
        // all.
        SceneObject& r = Make(nullptr);
        for (int i = 0; i < 3; ++i) {
            SceneObject& child = Make(&r);
            Make(&Make(&child));
        }
    }
    for (int change = 0; change < 400; ++change) {
        Change();
        // Some read, some left stale, so that fresh and stale caches mix.
        for (SceneObject* o : Live()) {
            // Every tenth change checks all live objects, so an error in one that the draws keep
            // missing still comes to light.
            if (change % 10 == 0 || Pick(2) == 0) {
                ASSERT_TRUE(Matches(*o)) << "after change " << change;
            }
        }
    }
}

// The world value read first after changes: each read works out only its own
// part of the cache (the rotation and scale, the position, or the whole
// matrix), and every part must have the bits of the whole product.
enum class FirstRead { Position, Rotation, Scale, Matrix, Point };

// Vectors, quaternions and matrices of floats, compared as their bits.
template <typename T> bool SameBits(const T& a, const T& b)
{
    // The type is compared as whole 32-bit words, so its size must be a multiple of four bytes. It
    // must also have no padding, whose bytes could differ between equal values.
    static_assert(sizeof(T) % sizeof(uint32_t) == 0);
    std::array<uint32_t, sizeof(T) / sizeof(uint32_t)> x{};
    std::array<uint32_t, sizeof(T) / sizeof(uint32_t)> y{};
    // Copying the bytes is the permitted way to look at a float's bits. Unlike ==, the comparison
    // tells 0.0 from -0.0 and finds a NaN equal to itself.
    std::memcpy(x.data(), &a, sizeof(T));
    std::memcpy(y.data(), &b, sizeof(T));
    return x == y;
}

const glm::vec3 kPoint(0.3f, -1.2f, 2.0f);

// The results are thrown away on purpose: the call is made for what it leaves in the cache.
void Read(const Transform& t, FirstRead what)
{
    switch (what) {
    case FirstRead::Position: (void)t.Position(); break;
    case FirstRead::Rotation: (void)t.Rotation(); break;
    case FirstRead::Scale: (void)t.LossyScale(); break;
    case FirstRead::Matrix: (void)t.WorldMatrix(); break;
    case FirstRead::Point: (void)t.TransformPoint(kPoint); break;
    }
}

testing::AssertionResult BitForBit(const SceneObject& o, FirstRead first)
{
    // Worked out from local values alone, so it leaves the cache untouched before the first read
    // below.
    const Reference want = WorkedOut(o);
    const Transform& t = o.GetTransform();
    // Must come before any other read of this object. An earlier one could fill the cache and hide
    // the path under test.
    Read(t, first);
    if (!SameBits(t.Position(), glm::vec3(want.matrix[3]))) {
        return testing::AssertionFailure() << o.Path() << ": position";
    }
    // The forward direction is the turned +Z axis, and it has to come from the same rotation bits.
    if (!SameBits(t.Rotation(), want.rotation) || !SameBits(t.Forward(), want.rotation * glm::vec3(0.0f, 0.0f, 1.0f))) {
        return testing::AssertionFailure() << o.Path() << ": rotation";
    }
    if (!SameBits(t.LossyScale(), want.scale)) {
        return testing::AssertionFailure() << o.Path() << ": scale";
    }
    if (!SameBits(t.WorldMatrix(), want.matrix)) {
        return testing::AssertionFailure() << o.Path() << ": matrix";
    }
    if (!SameBits(t.TransformPoint(kPoint), glm::vec3(want.matrix * glm::vec4(kPoint, 1.0f)))) {
        return testing::AssertionFailure() << o.Path() << ": transformed point";
    }
    return testing::AssertionSuccess();
}

std::string ReadName(const testing::TestParamInfo<FirstRead>& read)
{
    // In the order of the enumerators, whose value is the index. A new enumerator needs its name
    // here, or the lookup runs past the end.
    static const char* const kNames[] = {"Position", "Rotation", "Scale", "Matrix", "Point"};
    return kNames[static_cast<int>(read.param)];
}

class TransformCacheParts : public TransformCache, public testing::WithParamInterface<FirstRead> {};

TEST_P(TransformCacheParts, EveryPartHasTheBitsOfTheWholeProduct)
{
    for (int root = 0; root < 3; ++root) {
        SceneObject& r = Make(nullptr);
        for (int i = 0; i < 3; ++i) {
            Make(&Make(&Make(&r)));
        }
    }
    for (int change = 0; change < 300; ++change) {
        Change();
        // Parents and children left with one part fresh and the others stale.
        for (SceneObject* o : Live()) {
            // About a third of the objects get one part of their cache filled before anything is
            // compared.
            if (Pick(3) == 0) {
                Read(o->GetTransform(), GetParam());
            }
        }
        // A second pass with draws of its own, so the objects checked have parents and children in
        // any mixture of fresh and stale.
        for (SceneObject* o : Live()) {
            if (Pick(2) == 0) {
                ASSERT_TRUE(BitForBit(*o, GetParam())) << "after change " << change;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, TransformCacheParts,
                         testing::Values(FirstRead::Position, FirstRead::Rotation, FirstRead::Scale, FirstRead::Matrix, FirstRead::Point),
                         ReadName);

// The reads that store nothing, from several threads at once (the physics
// step's worker threads read bodies' transforms so): over a forest with fresh
// and stale caches mixed, every thread's reads have the bits of the values
// worked out up the chain, and of the cached reads made after them.
class TransformPeek : public TransformCache, public testing::WithParamInterface<unsigned> {
protected:
    struct Seen {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
    };

    static std::vector<std::vector<Seen>> PeekFrom(unsigned threads, const std::vector<SceneObject*>& live)
    {
        // Sized in full before the threads start. Each thread then writes into its own row and
        // nothing is reallocated, so no lock is needed.
        std::vector<std::vector<Seen>> seen(threads, std::vector<Seen>(live.size()));
        std::vector<std::thread> readers;
        for (unsigned k = 0; k < threads; ++k) {
            // The list and the results are captured by reference, as they outlive the joins below.
            // The index is copied because the loop goes on changing it.
            readers.emplace_back([&seen, &live, k] {
                // Each thread starts at another object, so that they meet.
                for (size_t n = 0; n < live.size(); ++n) {
                    // With 20 objects thread 2 starts at 2 * 20 / 4 = 10 and wraps around at the
                    // end, so every thread still visits every object once.
                    const size_t i = (n + k * live.size() / 4) % live.size();
                    const Transform& t = live[i]->GetTransform();
                    seen[k][i] = Seen{t.PeekPosition(), t.PeekRotation(), t.PeekLossyScale()};
                }
            });
        }
        // Waits until all results are written. A thread object destroyed while still joinable
        // would end the program.
        for (std::thread& r : readers) {
            r.join();
        }
        return seen;
    }
};

TEST_P(TransformPeek, ReadsFromSeveralThreadsHaveTheBitsOfTheCachedOnes)
{
    for (int root = 0; root < 2; ++root) {
        // Each root has four chains of two below it, so the forest starts with 2 * 9 = 18 objects.
        SceneObject& r = Make(nullptr);
        for (int i = 0; i < 4; ++i) {
            Make(&Make(&r));
        }
    }
    for (int change = 0; change < 120; ++change) {
        Change();
        for (SceneObject* o : Live()) {
            if (Pick(3) == 0) {
                // The part to read is drawn as well, so different parts of the caches are fresh
                // across the forest.
                Read(o->GetTransform(), static_cast<FirstRead>(Pick(5)));
            }
        }
        const std::vector<SceneObject*> live = Live();
        // Must run before the cached reads in the loop below. Those would refresh the caches and
        // leave the threads no stale ones to work through.
        const std::vector<std::vector<Seen>> seen = PeekFrom(GetParam(), live);
        for (size_t i = 0; i < live.size(); ++i) {
            const Reference want = WorkedOut(*live[i]);
            const Transform& t = live[i]->GetTransform();
            for (const std::vector<Seen>& thread : seen) {
                // Each value is held against two others: the one worked out up the chain and the
                // one from the cached read.
                ASSERT_TRUE(SameBits(thread[i].position, glm::vec3(want.matrix[3])) && SameBits(thread[i].position, t.Position()))
                    << live[i]->Path() << " position, after change " << change;
                ASSERT_TRUE(SameBits(thread[i].rotation, want.rotation) && SameBits(thread[i].rotation, t.Rotation()))
                    << live[i]->Path() << " rotation, after change " << change;
                ASSERT_TRUE(SameBits(thread[i].scale, want.scale) && SameBits(thread[i].scale, t.LossyScale()))
                    << live[i]->Path() << " scale, after change " << change;
            }
        }
    }
}

// The run with one thread tells an error in the arithmetic from one that appears only when threads
// read together.
INSTANTIATE_TEST_SUITE_P(Threads, TransformPeek, testing::Values(1u, 2u, 4u),
                         [](const testing::TestParamInfo<unsigned>& p) { return std::to_string(p.param) + "Threads"; });

TEST_F(TransformCache, AParentMovedAfterItsChildWasReadMovesTheChild)
{
    SceneObject& parent = scene.CreateObject("Parent");
    SceneObject& middle = scene.CreateObject("Middle", &parent);
    SceneObject& child = scene.CreateObject("Child", &middle);
    child.GetTransform().SetLocalPosition(glm::vec3(1.0f, 0.0f, 0.0f));
    // This read fills the child's cache, so the parent's move below has something to make stale.
    // Exact comparison works because small whole numbers have no rounding in floats.
    EXPECT_EQ(child.GetTransform().Position(), glm::vec3(1.0f, 0.0f, 0.0f));
    parent.GetTransform().SetPosition(glm::vec3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(child.GetTransform().Position(), glm::vec3(1.0f, 5.0f, 0.0f));
    // Read the middle one only: the child below it must not stay behind.
    parent.GetTransform().SetPosition(glm::vec3(0.0f, 7.0f, 0.0f));
    EXPECT_EQ(middle.GetTransform().Position(), glm::vec3(0.0f, 7.0f, 0.0f));
    // Doubles the child's offset of 1 along x, while y stays at the parent's own 7.
    parent.GetTransform().SetLocalScale(glm::vec3(2.0f));
    EXPECT_EQ(child.GetTransform().Position(), glm::vec3(2.0f, 7.0f, 0.0f));
    // Moved out from under it, without keeping the placement.
    child.SetParent(nullptr, false);
    // With the parent gone, the unchanged local position (1, 0, 0) is also the world position.
    EXPECT_EQ(child.GetTransform().Position(), glm::vec3(1.0f, 0.0f, 0.0f));
}

} // namespace
} // namespace engine::scenetest
