#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string>
#include <vector>

namespace game {

/// The controls screen of the settings: for every action of the window (in
/// the order of engine::kActionNames) the key and the gamepad button it
/// answers to. Changing one waits for the next key or button pressed (the
/// window hands it to the preferences; Escape gives up); a key another action
/// had goes to that action in exchange.
class ControlsMenu : public engine::Component {
public:
    std::vector<engine::Ref<engine::Text>> keyLabels;
    std::vector<engine::Ref<engine::Text>> buttonLabels;

    /// `action` by its name ("moveUp", "pause", ...); an unknown name changes nothing.
    void ChangeKey(const std::string& action);
    void ChangeButton(const std::string& action);
    /// Every key and button back to its default.
    void ResetControls();
    /// Gives up a change still waiting for its key.
    void StopWaiting();
    /// Writes every label from the preferences.
    void Refresh();

    static void Describe(engine::TypeBuilder<ControlsMenu>& t);

protected:
    void Activated() override;
    void Deactivated() override;
    void Tick(float deltaTime) override;

private:
    uint32_t shown_ = 0;
};

/// What a binding's label shows: the name, "none", or the prompt while the
/// binding waits for its key.
std::string BindingLabel(const std::string& name, bool waiting, bool isKey);

} // namespace game
