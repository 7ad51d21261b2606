// SceneObject::StructureRevision: what counts as a change of a subtree, and
// that it is counted on the object and every ancestor, never beside them.
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace {

// Builds the same small tree for each table row, applies one change and checks which of five
// objects got a different structure revision. The fixture gives every case a fresh scene; the test
// reads the revisions once the tree stands, runs the row's change, reads them again and compares
// the outcome with the row's five flags. Only the fact of a difference is tested, not its size, so
// one change may move a revision by more than one.
struct Mark : engine::Component {};

/// root -> a -> a1 (a Mark), root -> b (empty); c: another root.
struct Tree {
    engine::SceneObject* root = nullptr;
    engine::SceneObject* a = nullptr;
    engine::SceneObject* a1 = nullptr;
    engine::SceneObject* b = nullptr;
    engine::SceneObject* c = nullptr;
    Mark* mark = nullptr;
};

struct StructureCase {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to this plain pointer; a change
    // reaches the scene and the objects only through its two arguments.
    void (*change)(engine::Scene&, Tree&);
    /// Whether root, a, a1, b and c count it.
    std::array<bool, 5> counted;
};

void PrintTo(const StructureCase& c, std::ostream* out) { *out << c.name; }

class SceneStructure : public testing::TestWithParam<StructureCase> {
protected:
    engine::Registry registry;
    engine::Scene scene{registry};
};

TEST_P(SceneStructure, CountedOnTheObjectAndItsAncestorsOnly)
{
    Tree t;
    t.root = &scene.CreateObject("Root");
    t.a = &scene.CreateObject("A", t.root);
    t.a1 = &scene.CreateObject("A1", t.a);
    t.b = &scene.CreateObject("B", t.root);
    t.c = &scene.CreateObject("C");
    t.mark = &t.a1->AddComponent<Mark>();
    // Held as refs because a change may remove an object: after ObjectDestroyed the pointer t.a1
    // dangles, while its ref yields null.
    const std::array<engine::ObjectRef, 5> objects{t.root->Ref(), t.a->Ref(), t.a1->Ref(), t.b->Ref(), t.c->Ref()};
    std::array<uint32_t, 5> before{};
    for (size_t i = 0; i < objects.size(); ++i) {
        before[i] = objects[i]->StructureRevision();
    }
    GetParam().change(scene, t);
    for (size_t i = 0; i < objects.size(); ++i) {
        // A removed object has no revision left to read, so its flag in the row goes unchecked.
        if (const engine::SceneObject* o = objects[i].Get()) {
            EXPECT_EQ(o->StructureRevision() != before[i], GetParam().counted[i]) << o->Name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SceneStructure,
    testing::Values(
        StructureCase{"ComponentAdded", [](engine::Scene&, Tree& tree) { tree.b->AddComponent<Mark>(); }, {true, false, false, true, false}},
        StructureCase{"ComponentAddedWhileSwitchedOff",
                      [](engine::Scene&, Tree& tree) {
                          // With b switched off first, the added component is not active, and b
                          // held none before, so neither step counts on b or root.
                          tree.b->SetActive(false);
                          tree.b->AddComponent<Mark>();
                      },
                      {false, false, false, false, false}},
        StructureCase{"ComponentDisabled", [](engine::Scene&, Tree& tree) { tree.mark->SetEnabled(false); }, {true, true, true, false, false}},
        StructureCase{"ObjectSwitchedOff", [](engine::Scene&, Tree& tree) { tree.a->SetActive(false); }, {true, true, true, false, false}},
        StructureCase{"ObjectMoved", [](engine::Scene&, Tree& tree) { tree.a1->SetParent(tree.b); }, {true, true, true, true, false}},
        StructureCase{"ObjectMovedToAnotherRoot", [](engine::Scene&, Tree& tree) { tree.a1->SetParent(tree.c); }, {true, true, true, false, true}},
        StructureCase{"ObjectDestroyed",
                      [](engine::Scene& s, Tree& tree) {
                          // Destroy leaves a1 in place until the frame removes it, so the frame
                          // must run before the revisions are read again.
                          s.Destroy(*tree.a1);
                          s.Frame(1.0f / 60.0f);
                      },
                      {true, true, false, false, false}}, // a1 is gone
        StructureCase{"PlacedAndRenamed",
                      [](engine::Scene&, Tree& tree) {
                          tree.a1->GetTransform().SetLocalPosition({1.0f, 2.0f, 3.0f});
                          tree.a->GetTransform().SetLocalScale({2.0f, 2.0f, 2.0f});
                          tree.a1->SetName("Renamed");
                          tree.mark->SetEnabled(true); // enabled already
                      },
                      {false, false, false, false, false}}),
    [](const testing::TestParamInfo<StructureCase>& c) { return std::string(c.param.name); });

} // namespace
