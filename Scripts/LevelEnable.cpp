#include "Scripts/LevelEnable.h"

#include "Scripts/GameSettings.h"
#include "Scripts/Services.h"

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
    settings->tempHardLevel = "easy";
    StartLevel(1);
}

void LevelEnable::Launch(int number)
{
    GameSettings* settings = GameSettings::singletone;
    if (settings == nullptr || !settings->tempHardLevel) {
        return; // no difficulty chosen yet
    }
    const size_t index = static_cast<size_t>(number - 1);
    if (index >= levels.size() || levels[index].Get() == nullptr) {
        return; // nothing to play: take no energy for it
    }
    // Who cannot pay for the chosen difficulty plays "easy", for free below 30.
    if (!settings->MinusEnergy()) {
        settings->tempHardLevel = "easy";
        settings->MinusEnergy();
    }
    StartLevel(number);
}

void LevelEnable::StartLevel(int number)
{
    GameSettings* settings = GameSettings::singletone;
    const size_t index = static_cast<size_t>(number - 1);
    if (settings == nullptr || index >= levels.size()) {
        return;
    }
    engine::SceneObject* source = levels[index].Get();
    if (source == nullptr) {
        return;
    }
    settings->RememberMenuRoots();
    engine::SceneObject& level =
        GetScene().Clone(*source, source->GetTransform().Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    settings->tempLevel = level;
    settings->CreateNewUpgradePanel();
    levelNumber = std::to_string(number);
    level.SetActive(true);
    ManageObjects();
}

void LevelEnable::ManageObjects()
{
    for (const engine::ObjectRef& ref : enableObject) {
        if (engine::SceneObject* object = ref.Get()) {
            object->SetActive(true);
        }
    }
    for (const engine::ObjectRef& ref : disableObject) {
        if (engine::SceneObject* object = ref.Get()) {
            object->SetActive(false);
        }
    }
}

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
}

} // namespace game
