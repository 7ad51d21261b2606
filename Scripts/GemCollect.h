#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

namespace game {

/// The pick-up trigger that moves with the player: picked-up gems fill the
/// level bar; a full bar raises the in-battle level, shows the upgrade panel
/// and pauses the battle.
class GemCollect : public engine::Component {
public:
    engine::Ref<engine::Image> levelPanel;
    engine::Ref<engine::Text> levelNumberText;
    /// First-time screens, shown with the first gem ever picked up.
    engine::ObjectRef tutorScreen;
    engine::ObjectRef scoreScreen;
    int levelNumber = 1;

    /// Back to level 1 with an empty bar, for the next battle.
    void SetLevelToOne();

    static void Describe(engine::TypeBuilder<GemCollect>& t);

protected:
    void TriggerContact(const engine::Contact& contact) override;

private:
    /// Adds `amount` to the level bar; a full bar is a level-up.
    void LevelStep(float amount);
    void ShowLevel();
};

} // namespace game
