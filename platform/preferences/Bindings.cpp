#include "platform/preferences/Bindings.h"

#include <algorithm>

namespace engine {

const std::array<std::string_view, kInputActionCount> kActionNames = {
    "moveUp", "moveDown", "moveLeft", "moveRight", "back", "pause", "mute", "fullscreen", "stats", "volumeDown", "volumeUp",
};

const std::array<std::string_view, kInputActionCount> kActionTitles = {
    "Move up", "Move down", "Move left", "Move right", "Back", "Pause", "Sound on/off", "Full screen", "Frame statistics",
    "Volume down", "Volume up",
};

const std::array<std::string_view, 15> kButtonNames = {
    "A", "B", "X", "Y", "Back", "Guide", "Start", "LeftStick", "RightStick", "LeftShoulder", "RightShoulder",
    "DPadUp", "DPadDown", "DPadLeft", "DPadRight",
};

std::optional<InputAction> ActionFromName(std::string_view name)
{
    const auto it = std::find(kActionNames.begin(), kActionNames.end(), name);
    if (it == kActionNames.end()) {
        return std::nullopt;
    }
    return static_cast<InputAction>(it - kActionNames.begin());
}

bool IsButtonName(std::string_view name)
{
    return std::find(kButtonNames.begin(), kButtonNames.end(), name) != kButtonNames.end();
}

Bindings Bindings::Defaults()
{
    Bindings b;
    b.keys = {"W", "S", "A", "D", "Escape", "P", "M", "F11", "F3", "-", "="};
    b.buttons = {"DPadUp", "DPadDown", "DPadLeft", "DPadRight", "B", "Start", "", "", "", "", ""};
    return b;
}

const std::string& Bindings::Of(BindingKind kind, InputAction action) const
{
    const auto& table = kind == BindingKind::Key ? keys : buttons;
    return table[static_cast<size_t>(action)];
}

std::optional<InputAction> Bindings::ActionOf(BindingKind kind, std::string_view name) const
{
    if (name.empty()) {
        return std::nullopt;
    }
    const auto& table = kind == BindingKind::Key ? keys : buttons;
    const auto it = std::find(table.begin(), table.end(), name);
    if (it == table.end()) {
        return std::nullopt;
    }
    return static_cast<InputAction>(it - table.begin());
}

std::optional<InputAction> Bindings::Bind(BindingKind kind, InputAction action, const std::string& name)
{
    auto& table = kind == BindingKind::Key ? keys : buttons;
    std::string& mine = table[static_cast<size_t>(action)];
    const std::optional<InputAction> holder = ActionOf(kind, name);
    if (holder && *holder != action) {
        table[static_cast<size_t>(*holder)] = mine;
    }
    mine = name;
    return holder && *holder != action ? holder : std::nullopt;
}

} // namespace engine
