#include "Scripts/StrikesRules.h"

#include "Scripts/BombAttack.h"
#include "Scripts/DecalDestroing.h"
#include "Scripts/DisableRedBtn.h"
#include "Scripts/DisableTimerTutor.h"
#include "Scripts/GameEndManager.h"
#include "Scripts/GameSettings.h"
#include "Scripts/JoystickSwitcher.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/TimerTutor.h"
#include "Scripts/TutorBehav.h"
#include "Scripts/WhiteScreenAppear.h"

#include "platform/effects/Lifetime.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace game {

namespace {

using engine::ContentCheck;
using engine::SceneObject;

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
void ForEach(const ContentCheck& check, const std::function<void(const T&)>& visit)
{
    for (const SceneObject* root : check.Roots()) {
        if (root == nullptr) {
            continue;
        }
        Walk(*root, [&](const SceneObject& object) {
            for (T* component : object.GetComponents<T>()) {
                visit(*component);
            }
        });
    }
}

template <class T>
bool FileHas(const ContentCheck& check)
{
    bool found = false;
    ForEach<T>(check, [&](const T&) { found = true; });
    return found;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

/// A clone that nothing parents under the level root must go by itself.
bool CleansUp(const SceneObject& mark)
{
    return mark.GetComponent<DecalDestroing>() != nullptr || mark.GetComponent<engine::Lifetime>() != nullptr;
}

/// A pausing screen's ways out besides a touch while "Tutor" is missing: a
/// child with DisableTimerTutor, or a button that hides the screen while a
/// JoystickSwitcher on it lets time run again.
bool HasWayOut(const SceneObject& screen)
{
    for (size_t i = 0; i < screen.ChildCount(); ++i) {
        const SceneObject* child = screen.Child(i);
        if (child != nullptr && child->GetComponent<DisableTimerTutor>() != nullptr) {
            return true;
        }
    }
    if (screen.GetComponent<JoystickSwitcher>() == nullptr) {
        return false;
    }
    bool hides = false;
    Walk(screen, [&](const SceneObject& object) {
        const auto* button = object.GetComponent<engine::Button>();
        if (button == nullptr) {
            return;
        }
        for (size_t i = 0; i < button->operations.size(); ++i) {
            const SceneObject* target = i < button->targets.size() ? button->targets[i].Get() : nullptr;
            const std::string argument = i < button->arguments.size() ? button->arguments[i] : std::string();
            hides = hides || (button->operations[i] == "SetActive" && target == &screen && argument == "false");
        }
    });
    return hides;
}

bool Lists(const std::vector<engine::ObjectRef>& list, const SceneObject& object)
{
    return std::any_of(list.begin(), list.end(), [&](const engine::ObjectRef& ref) { return ref.Get() == &object; });
}

/// The highest top face of an object's boxes, relative to the object's own height.
bool TopAtOwnHeight(const SceneObject& ground)
{
    const float height = ground.GetTransform().Position().y;
    for (const auto* box : ground.GetComponents<engine::BoxCollider>()) {
        float top = -1e9f;
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 sign((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f);
            top = std::max(top, box->GetTransform().TransformPoint(box->centre + sign * box->size).y);
        }
        if (std::fabs(top - height) > 0.05f) {
            return false;
        }
    }
    return true;
}

void BombRules(ContentCheck& check)
{
    const GameEndManager* end = nullptr;
    ForEach<GameEndManager>(check, [&](const GameEndManager& found) { end = end != nullptr ? end : &found; });
    ForEach<BombAttack>(check, [&](const BombAttack& bomb) {
        const SceneObject& object = bomb.Object();
        if (object.GetComponent<engine::RigidBody>() == nullptr) {
            check.Error(bomb, "BombAttack: the bomb falls under its own physics; give it a RigidBody");
        }
        const auto colliders = object.GetComponents<engine::Collider>();
        if (std::none_of(colliders.begin(), colliders.end(), [](const engine::Collider* c) { return c->IsTrigger(); })) {
            check.Error(bomb, "BombAttack: the bomb strikes on a trigger contact with the \"Ground\"; give it a trigger collider");
        }
        if (!check.IsTemplate() && object.ActiveSelf()) {
            check.Error(bomb, "BombAttack: the bomb must start switched off (\"active\": false); the ultimate strike's button switches it on for a drop");
        }
        if (bomb.bombSpawnPoint.Get() == nullptr) {
            check.Error(bomb, "BombAttack.bombSpawnPoint: set it to the point every drop starts from");
        }
        if (bomb.nukeExplosion.Get() == nullptr) {
            check.Error(bomb, "BombAttack.nukeExplosion: set it to the ParticleEffect of the blast");
        }
        if (const SceneObject* decal = bomb.explodeDecal.Get(); decal == nullptr) {
            check.Error(bomb, "BombAttack.explodeDecal: set it to the scorch decal template");
        } else if (!CleansUp(*decal)) {
            check.Error(bomb, "BombAttack.explodeDecal: " + Quoted(decal->Name()) +
                                  " is cloned at every impact outside the level root; give it a DecalDestroing (or a Lifetime) so that decals do not pile up");
        }
        const SceneObject* canvas = bomb.disableCanvas.Get();
        if (canvas == nullptr) {
            check.Error(bomb, "BombAttack.disableCanvas: set it to what shows at impact (the white flash)");
        }
        // A battle that ends within the strike's wait leaves the flash (and a
        // bomb still falling) switched on; the next launch would show them again.
        if (end != nullptr) {
            if (!Lists(end->disableObjects, object)) {
                check.Error(*end, "GameEndManager.disableObjects: list the bomb " + Quoted(object.Name()) +
                                      " itself, so that a bomb in flight at the end of a battle does not fall again at the next launch");
            }
            if (canvas != nullptr && !Lists(end->disableObjects, *canvas)) {
                check.Error(*end, "GameEndManager.disableObjects: list " + Quoted(canvas->Name()) +
                                      " itself, so that a flash left on at the end of a battle does not come back at the next launch");
            }
        }
    });
    if (!FileHas<BombAttack>(check)) {
        return;
    }
    // The decal is laid 0.01 above the height of the ground object the bomb struck.
    ForEach<LevelEnable>(check, [&](const LevelEnable& launcher) {
        for (size_t i = 0; i < launcher.levels.size(); ++i) {
            const SceneObject* level = launcher.levels[i].Get();
            if (level == nullptr) {
                continue;
            }
            Walk(*level, [&](const SceneObject& o) {
                if (o.CompareTag("Ground") && !TopAtOwnHeight(o)) {
                    check.Error(launcher, "LevelEnable.levels: level " + std::to_string(i + 1) + ": the ground " + Quoted(o.Name()) +
                                              " must stand at its top face (move its boxes down with their centre); scorch decals lie just above the ground object's own height");
                }
            });
        }
    });
}

void EffectRules(ContentCheck& check)
{
    ForEach<WhiteScreenAppear>(check, [&](const WhiteScreenAppear& flash) {
        const auto* image = flash.GetComponent<engine::Image>();
        if (image == nullptr) {
            check.Error(flash, "WhiteScreenAppear: the flash fades the Image on its own object; add one");
        } else if (image->raycastTarget) {
            check.Error(flash, "WhiteScreenAppear: set the Image's raycastTarget to false; a full-screen flash would take every touch meant for the stick and the buttons");
        }
    });
    ForEach<GameSettings>(check, [&](const GameSettings& settings) {
        if (const SceneObject* corpse = settings.body.Get(); corpse != nullptr && !CleansUp(*corpse)) {
            check.Error(settings, "GameSettings.body: the corpse is cloned outside the level root; give " + Quoted(corpse->Name()) +
                                      " a DecalDestroing (or a Lifetime) so that corpses do not pile up across battles");
        }
    });
}

void TutorialRules(ContentCheck& check)
{
    ForEach<TutorBehav>(check, [&](const TutorBehav& tutor) {
        const SceneObject& screen = tutor.Object();
        if (screen.ChildCount() == 0) {
            check.Error(tutor, "TutorBehav: the screen's first child is its window, hidden with it; add one");
        }
        if (!HasWayOut(screen)) {
            check.Error(tutor, "TutorBehav: once \"Tutor\" exists the screen still pauses but no longer closes on a touch; give it "
                               "another way out: a child with DisableTimerTutor, or a button that hides the screen (SetActive false) "
                               "with a JoystickSwitcher on the screen to let time run again");
        }
    });
    ForEach<TimerTutor>(check, [&](const TimerTutor& timer) {
        const SceneObject* screen = timer.timerTutor.Get();
        if (screen == nullptr) {
            check.Error(timer, "TimerTutor.timerTutor: set it to the timer tutorial screen");
            return;
        }
        if (screen->GetComponent<TutorBehav>() == nullptr && !HasWayOut(*screen)) {
            check.Error(timer, "TimerTutor.timerTutor: the screen pauses the game; give it a child with DisableTimerTutor, or a button that hides it with a JoystickSwitcher on it");
        }
        const SceneObject* second = timer.tutor.Get();
        if (second != nullptr && second != screen && !second->IsDescendantOf(*screen)) {
            check.Error(timer, "TimerTutor.tutor: " + Quoted(second->Name()) +
                                   " is shown with the screen but nothing hides it afterwards; use an object inside the screen");
        }
    });
    ForEach<DisableTimerTutor>(check, [&](const DisableTimerTutor& closer) {
        if (closer.Object().Parent() == nullptr) {
            check.Error(closer, "DisableTimerTutor: it closes its parent, the screen; put it on a child of the screen");
        }
    });
    ForEach<DisableRedBtn>(check, [&](const DisableRedBtn& hint) {
        if (hint.redBtn.Get() == nullptr) {
            check.Error(hint, "DisableRedBtn.redBtn: set it to the red button that DisableRed hides");
        }
    });
}

} // namespace

std::vector<engine::ContentRule> StrikesRules()
{
    return {BombRules, EffectRules, TutorialRules};
}

} // namespace game
