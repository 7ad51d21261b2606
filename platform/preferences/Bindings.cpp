/*
 * Looks up action, key and button names in fixed tables, and keeps for each kind of binding an
 * array of names indexed by InputAction. A position in the action tables is the enum's value, so
 * lookups simply cast between the two. Bind asks ActionOf who holds a name and swaps, so a name
 * stays on at most one action per kind if it started that way. Bind accepts a name without
 * checking it against the key or button tables.
 */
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

// DeviceInput takes an index in this table as SDL's game controller button number, so the order
// must stay SDL's: "Start" sits at 6, the value of SDL_CONTROLLER_BUTTON_START.
const std::array<std::string_view, 15> kButtonNames = {
    "A", "B", "X", "Y", "Back", "Guide", "Start", "LeftStick", "RightStick", "LeftShoulder", "RightShoulder",
    "DPadUp", "DPadDown", "DPadLeft", "DPadRight",
};

// DeviceInput hands bound names to SDL_GetScancodeFromName, so the spelling has to be SDL's.
const std::array<std::string_view, 105> kKeyNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "Return", "Escape", "Backspace", "Tab", "Space", "-", "=", "[", "]", "\\", "#", ";", "'", "`", ",", ".", "/", "CapsLock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "PrintScreen", "ScrollLock", "Pause", "Insert", "Home", "PageUp", "Delete", "End", "PageDown", "Right", "Left", "Down", "Up", "Numlock", "Keypad /", "Keypad *", "Keypad -", "Keypad +", "Keypad Enter", "Keypad 1", "Keypad 2", "Keypad 3", "Keypad 4", "Keypad 5", "Keypad 6", "Keypad 7", "Keypad 8", "Keypad 9", "Keypad 0", "Keypad .", "Left Ctrl", "Left Shift", "Left Alt", "Left GUI", "Right Ctrl", "Right Shift", "Right Alt", "Right GUI", "AC Back",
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

bool IsKeyName(std::string_view name)
{
    return std::find(kKeyNames.begin(), kKeyNames.end(), name) != kKeyNames.end();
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
    // Unbound actions hold an empty name, so without this test an empty search in the default
    // buttons would find Mute.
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
        // The old name must move before it is overwritten below. From the defaults, binding "W" to
        // Pause gives MoveUp "P" and returns MoveUp; if the action had nothing bound, the former
        // holder ends up empty.
        table[static_cast<size_t>(*holder)] = mine;
    }
    mine = name;
    return holder && *holder != action ? holder : std::nullopt;
}

} // namespace engine
