/*
 * Checks content against what the crate, wheel and drop timer components rely on, and reports each
 * breach as an error on the component concerned. AirdropRules makes one pass per component type:
 * ForEach walks the trees under the check's roots and hands each component it finds to the
 * matching rule function. Nothing is kept between passes, so their order affects only the order of
 * the messages.
 */
#include "Scripts/AirdropRules.h"

#include "Scripts/AirdropBehaviour.h"
#include "Scripts/ParashuteGround.h"
#include "Scripts/SpinWheel.h"

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <functional>
#include <string>

namespace game {

namespace {

using engine::SceneObject;

// Visits an object before its children, depth first. Inactive objects are visited too, which
// matters because a correct crate template is inactive.
void Walk(const SceneObject& object, const std::function<void(const SceneObject&)>& visit)
{
    visit(object);
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            Walk(*child, visit);
        }
    }
}

template <class T>
void ForEach(const engine::ContentCheck& check, const std::function<void(const T&)>& visit)
{
    for (const SceneObject* root : check.Roots()) {
        if (root == nullptr) {
            continue;
        }
        Walk(*root, [&](const SceneObject& object) {
            // An object that carries several components of the same type has each of them checked.
            for (T* component : object.GetComponents<T>()) {
                visit(*component);
            }
        });
    }
}

// The tests don't depend on one another, so a bare crate reports all five errors in one go.
void CrateRules(engine::ContentCheck& check, const ParashuteGround& crate)
{
    const SceneObject& object = crate.Object();
    if (object.GetComponent<engine::RigidBody>() == nullptr) {
        check.Error(crate, "ParashuteGround: the crate needs a RigidBody; it falls under gravity and stops on the ground");
    }
    const auto* trigger = object.GetComponent<engine::Collider>();
    if (trigger == nullptr || !trigger->IsTrigger()) {
        check.Error(crate, "ParashuteGround: the crate needs a trigger collider on its own object; the ground and the player are met by trigger contacts");
    }
    if (object.ChildCount() == 0) {
        check.Error(crate, "ParashuteGround: the parachute must be the crate's first child; it folds on landing");
    }
    if (crate.spinWheel.Get() == nullptr) {
        check.Error(crate, "ParashuteGround.spinWheel: set it to the wheel screen, shown when the player reaches the crate");
    }
    if (crate.airDropAlert.Get() == nullptr || crate.time.Get() == nullptr) {
        check.Error(crate, "ParashuteGround: set airDropAlert and time to the battle screen's alert and its countdown label");
    }
}

void WheelRules(engine::ContentCheck& check, const SpinWheel& wheel)
{
    if (!wheel.names.empty()) {
        check.Error(wheel, "SpinWheel.names: leave it empty; the wheel fills in its seven sector names when it first runs");
    }
    if (wheel.items.size() != static_cast<size_t>(SpinWheel::kSectorCount)) {
        check.Error(wheel, "SpinWheel.items: one prize per sector, seven in the order of the sector names, got " +
                               std::to_string(wheel.items.size()));
    }
    // Runs even when the count was wrong. The modulo keeps the name lookup in range for surplus
    // prizes: with seven names, prize 8 is reported under name 1.
    for (size_t i = 0; i < wheel.items.size(); ++i) {
        if (wheel.items[i].Get() == nullptr) {
            check.Error(wheel, "SpinWheel.items: prize " + std::to_string(i) + " (" + SpinWheel::SectorNames()[i % SpinWheel::SectorNames().size()] +
                                   ") is not set");
        }
    }
    const SceneObject* parent = wheel.Object().Parent();
    const SceneObject* screen = parent != nullptr ? parent->Parent() : nullptr;
    // The null test has to come first: a wheel without a grandparent and with spinWheelScreen
    // unset would otherwise compare null with null and pass.
    if (screen == nullptr || wheel.spinWheelScreen.Get() != screen) {
        check.Error(wheel, "SpinWheel.spinWheelScreen: the wheel screen must be the wheel's parent's parent; an extra spin reopens that object");
    }
    if (wheel.spinBtn.Get() == nullptr || wheel.getBtn.Get() == nullptr || wheel.txt.Get() == nullptr || wheel.joystick.Get() == nullptr) {
        check.Error(wheel, "SpinWheel: set spinBtn, getBtn, txt and joystick");
    }
}

void DropRules(engine::ContentCheck& check, const AirdropBehaviour& drops)
{
    const SceneObject* crate = drops.airDrop.Get();
    if (crate == nullptr || crate->GetComponent<ParashuteGround>() == nullptr) {
        check.Error(drops, "AirdropBehaviour.airDrop: set it to the crate template, an object with a ParashuteGround");
    } else if (crate->ActiveSelf()) {
        check.Error(drops, "AirdropBehaviour.airDrop: the crate template must be inactive (\"active\": false); every drop activates its clone");
    }
    // front() on an empty vector is undefined, hence the test for empty; entries after the first
    // are not looked at.
    const engine::Transform* points = drops.spawnPointsParents.empty() ? nullptr : drops.spawnPointsParents.front().Get();
    if (points == nullptr || points->Object().ChildCount() == 0) {
        check.Error(drops, "AirdropBehaviour.spawnPointsParents: the first entry must be an object whose children are the drop points");
    }
}

} // namespace

void AirdropRules(engine::ContentCheck& check)
{
    ForEach<ParashuteGround>(check, [&](const ParashuteGround& crate) { CrateRules(check, crate); });
    ForEach<SpinWheel>(check, [&](const SpinWheel& wheel) { WheelRules(check, wheel); });
    ForEach<AirdropBehaviour>(check, [&](const AirdropBehaviour& drops) { DropRules(check, drops); });
}

} // namespace game
