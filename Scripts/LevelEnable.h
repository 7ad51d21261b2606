#pragma once

#include "Scripts/ScreenNote.h"
#include "platform/scene/Scene.h"

#include <string>
#include <vector>

namespace game {

/// The level launcher: clones the chosen level as the level root, makes this
/// battle's upgrade panel and swaps the menu's objects for the battle's.
class LevelEnable : public engine::Component {
public:
    static LevelEnable* singletone;

    /// Level templates: entries 0, 1, 2 are levels 1, 2, 3.
    std::vector<engine::TemplateRef> levels;
    /// Switched on at each launch (the battle side).
    std::vector<engine::ObjectRef> enableObject;
    /// Switched off at each launch (the menu).
    std::vector<engine::ObjectRef> disableObject;
    /// The launched level as text, "1", "2" or "3".
    std::string levelNumber;
    /// Says so when a launch falls back to "easy" for lack of energy.
    engine::Ref<ScreenNote> easyNote;

    ~LevelEnable() override;

    void EnableFirstLevel();
    void EnableSecondLevel();
    void EnableThirdLevel();
    /// The free tutorial battle on "easy" level 1.
    void EnableTutor();
    /// Activates enableObject, then deactivates disableObject, in list order.
    void ManageObjects();

    static void Describe(engine::TypeBuilder<LevelEnable>& t);

protected:
    void Created() override;

private:
    void Launch(int number);
    void StartLevel(int number);
};

} // namespace game
