/*
 * Turns a menu choice into a running battle. The three level entry points go through Launch, which
 * checks that a difficulty and a template exist and settles the energy charge; the tutorial goes
 * straight to StartLevel and so skips that charge. StartLevel clones the template, records the
 * clone in GameSettings and then swaps the two screens' objects. The content check measures the
 * ground of each template against the height at which the spawner looks for free spots.
 */
#include "Scripts/LevelEnable.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/GameSettings.h"
#include "Scripts/RunSummary.h"
#include "Scripts/Services.h"

#include "platform/physics/Physics.h"

#include <algorithm>
#include <string>

namespace game {

LevelEnable* LevelEnable::singletone = nullptr;

LevelEnable::~LevelEnable() { ForgetSingletone(singletone, this); }

void LevelEnable::Created() { singletone = this; }

void LevelEnable::EnableFirstLevel() { Launch(1); }

void LevelEnable::EnableSecondLevel() { Launch(2); }

void LevelEnable::EnableThirdLevel() { Launch(3); }

void LevelEnable::EnableTutor()
{
    GameSettings* settings = GameSettings::singletone;
    if (settings == nullptr) {
        return;
    }
    // Replaces any difficulty picked earlier; StartLevel does not choose one itself.
    settings->tempHardLevel = "easy";
    StartLevel(1);
}

void LevelEnable::Launch(int number)
{
    GameSettings* settings = GameSettings::singletone;
    if (settings == nullptr || !settings->tempHardLevel) {
        return; // no difficulty chosen yet
    }
    // Level 1 is entry 0. A number below 1 would wrap to a huge size_t, so the single upper-bound
    // test rejects it too.
    const size_t index = static_cast<size_t>(number - 1);
    if (index >= levels.size() || levels[index].Get() == nullptr) {
        return; // nothing to play: take no energy for it
    }
    // Who cannot pay for the chosen difficulty plays "easy", for free below 30.
    if (!settings->MinusEnergy()) {
        settings->tempHardLevel = "easy";
        // Asked again under the new difficulty. The result is ignored because the launch goes
        // ahead either way.
        settings->MinusEnergy();
    }
    StartLevel(number);
}

void LevelEnable::StartLevel(int number)
{
    GameSettings* settings = GameSettings::singletone;
    const size_t index = static_cast<size_t>(number - 1);
    // Checked again here because EnableTutor does not pass through Launch.
    if (settings == nullptr || index >= levels.size()) {
        return;
    }
    engine::SceneObject* source = levels[index].Get();
    if (source == nullptr) {
        return;
    }
    // Must come before the clone and before ManageObjects, while the scene still holds just the
    // menu's state.
    settings->RememberMenuRoots();
    engine::SceneObject& level =
        GetScene().Clone(*source, source->GetTransform().Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    settings->tempLevel = level;
    settings->CreateNewUpgradePanel();
    levelNumber = std::to_string(number);
    // Switched on only after tempLevel, the upgrade panel and levelNumber are set, so whatever
    // this wakes finds them in place.
    level.SetActive(true);
    ManageObjects();
    if (RunSummary* summary = RunSummary::singletone) {
        summary->StartRun();
    }
}

void LevelEnable::ManageObjects()
{
    for (const engine::ObjectRef& ref : enableObject) {
        if (engine::SceneObject* object = ref.Get()) {
            object->SetActive(true);
        }
    }
    // Runs second, so an object in both lists ends up off. Empty references are skipped.
    for (const engine::ObjectRef& ref : disableObject) {
        if (engine::SceneObject* object = ref.Get()) {
            object->SetActive(false);
        }
    }
}

namespace {

/// The lowest point of the spawner's free-spot spheres: a ground reaching it
/// would make every spot count as taken.
constexpr float kFreeSpotBottom = EnemySpawner::kSpawnHeight - EnemySpawner::kSpotRadius;

/// The highest corner of a box collider, in the coordinates of its file.
float BoxTop(const engine::BoxCollider& box)
{
    // All eight corners are tested because a rotated box can have any of them on top.
    const engine::Transform& transform = box.GetTransform();
    float top = -1e9f;
    for (int corner = 0; corner < 8; ++corner) {
        // The three low bits of the index pick the signs of x, y and z: corner 5 is binary 101,
        // giving (0.5, -0.5, 0.5).
        const glm::vec3 sign((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f);
        top = std::max(top, transform.TransformPoint(box.centre + sign * box.size).y);
    }
    return top;
}

void SceneContract(const LevelEnable& launcher, engine::ContentCheck& check)
{
    if (launcher.levels.size() != 3) {
        check.Error(launcher, "LevelEnable.levels: three level templates are expected, got " + std::to_string(launcher.levels.size()));
    }
    for (size_t i = 0; i < launcher.levels.size(); ++i) {
        const engine::SceneObject* level = launcher.levels[i].Get();
        const std::string where = "LevelEnable.levels: level " + std::to_string(i + 1);
        bool ground = false;
        float top = -1e9f;
        if (level != nullptr) {
            checks::WalkObjects(*level, [&](const engine::SceneObject& o) {
                if (!o.CompareTag("Ground") || !checks::HasCollider(o)) {
                    return;
                }
                // With several ground objects the highest box decides. Only box colliders are
                // measured, though any collider makes the object count as ground.
                ground = true;
                for (const auto* box : o.GetComponents<engine::BoxCollider>()) {
                    top = std::max(top, BoxTop(*box));
                }
            });
        }
        // An empty template reference is reported here too, since ground then stays false.
        if (!ground) {
            check.Error(launcher, where + " needs a ground: an object tagged \"Ground\" with a collider");
        } else if (top > kFreeSpotBottom) {
            check.Error(launcher, where + ": the ground reaches height " + std::to_string(top) +
                                      "; the spawner tests free spots with small spheres at height 1, "
                                      "so the ground must stay below " + std::to_string(kFreeSpotBottom));
        }
    }
    if (launcher.enableObject.empty() || launcher.disableObject.empty()) {
        check.Error(launcher, "LevelEnable: enableObject (the battle) and disableObject (the menu) swap the screens at a launch; fill both");
    }
}

} // namespace

void LevelEnable::Describe(engine::TypeBuilder<LevelEnable>& t)
{
    t.Field("levels", &LevelEnable::levels)
        .Field("enableObject", &LevelEnable::enableObject)
        .Field("disableObject", &LevelEnable::disableObject)
        .Field("levelNumber", &LevelEnable::levelNumber);
    t.Operation("EnableFirstLevel", &LevelEnable::EnableFirstLevel)
        .Operation("EnableSecondLevel", &LevelEnable::EnableSecondLevel)
        .Operation("EnableThirdLevel", &LevelEnable::EnableThirdLevel)
        .Operation("EnableTutor", &LevelEnable::EnableTutor)
        .Operation("ManageObjects", &LevelEnable::ManageObjects);
    t.Check(SceneContract);
}

} // namespace game
