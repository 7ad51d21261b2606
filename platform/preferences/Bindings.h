#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// Which key and which gamepad button work each of the window's actions.
///
/// Keys are named as the window library names scan codes ("W", "Escape",
/// "Left", "F3", "-"), so a binding keeps its place on the keyboard whatever
/// the layout; gamepad buttons by the names in kButtonNames. An empty name
/// binds nothing. Besides the bindings a few keys work their action for good
/// while no binding takes them (the arrows steer, Android back goes back; see
/// the window), so a player who rebinds everything still has a way out.

namespace engine {

enum class InputAction : unsigned char {
    MoveUp,
    MoveDown,
    MoveLeft,
    MoveRight,
    Back,
    Pause,
    Mute,
    Fullscreen,
    Stats,
    VolumeDown,
    VolumeUp,
};

inline constexpr size_t kInputActionCount = 11;

/// The name of every action in the settings file and for automation
/// ("moveUp", "back", ...), in the order of InputAction.
extern const std::array<std::string_view, kInputActionCount> kActionNames;
/// What the settings screen calls it ("Move up", "Back", ...).
extern const std::array<std::string_view, kInputActionCount> kActionTitles;
/// The gamepad buttons a binding may name.
extern const std::array<std::string_view, 15> kButtonNames;
/// The keys a binding may name: the window library's names of the keys of a
/// full keyboard (letters, digits, punctuation, F1-F12, the editing and arrow
/// keys, the keypad, the modifiers, Android back).
extern const std::array<std::string_view, 105> kKeyNames;

std::optional<InputAction> ActionFromName(std::string_view name);
bool IsButtonName(std::string_view name);
bool IsKeyName(std::string_view name);

/// A key or a button.
enum class BindingKind : unsigned char { Key, Button };

struct Bindings {
    std::array<std::string, kInputActionCount> keys;
    std::array<std::string, kInputActionCount> buttons;

    /// W A S D steer, Escape goes back, P pauses, M mutes, F11 fullscreen,
    /// F3 the frame statistics, - and = the volume; the d-pad steers, B goes
    /// back and Start pauses.
    static Bindings Defaults();

    const std::string& Of(BindingKind kind, InputAction action) const;
    /// The action `name` works, if any.
    std::optional<InputAction> ActionOf(BindingKind kind, std::string_view name) const;
    /// Binds `name` to `action`. An action that had `name` before takes
    /// `action`'s old binding in exchange, so no key works two actions and
    /// no action loses its key. Returns the action that gave it up, if any.
    std::optional<InputAction> Bind(BindingKind kind, InputAction action, const std::string& name);

    friend bool operator==(const Bindings&, const Bindings&) = default;
};

} // namespace engine
