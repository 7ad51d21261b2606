/*
 * Drives the controls menu through its public calls and reads back what its labels say. The
 * fixture builds a window with two texts per action, and each test compares those texts with the
 * bindings and the pending capture held by the Preferences service. A change travels from the menu
 * or the preferences to the labels, so both sides are checked after each step.
 */
#include "Scripts/ControlsMenu.h"

#include "platform/preferences/Preferences.h"
#include "tests/support/GameTestContext.h"

#include <gtest/gtest.h>

namespace {

using engine::BindingKind;
using engine::InputAction;

/// The controls screen with a key and a button label for every action.
struct ControlsScreen {
    GameTestContext ctx;
    engine::SceneObject& window = ctx.Object("Controls");
    game::ControlsMenu& menu = window.AddComponent<game::ControlsMenu>();
    std::vector<engine::Text*> keys;
    std::vector<engine::Text*> buttons;

    ControlsScreen()
    {
        // The window is off while the lists fill, so switching it on shows the menu with complete
        // lists. Labels are pushed in the order of the action values, because KeyText and
        // ButtonText index by the action's number.
        window.SetActive(false);
        for (size_t a = 0; a < engine::kInputActionCount; ++a) {
            keys.push_back(&ctx.Object("Key", &window).AddComponent<engine::Text>());
            buttons.push_back(&ctx.Object("Button", &window).AddComponent<engine::Text>());
            menu.keyLabels.emplace_back(keys.back());
            menu.buttonLabels.emplace_back(buttons.back());
        }
        window.SetActive(true);
    }
    engine::Preferences& Prefs() { return *ctx.Scene().Service<engine::Preferences>(); }
    std::string KeyText(InputAction a) const { return keys[static_cast<size_t>(a)]->GetText(); }
    std::string ButtonText(InputAction a) const { return buttons[static_cast<size_t>(a)]->GetText(); }
};

TEST(ControlsMenu, ShowsEveryBindingAndWhatWaits)
{
    ControlsScreen s;
    EXPECT_EQ(s.KeyText(InputAction::MoveUp), "W");
    EXPECT_EQ(s.ButtonText(InputAction::MoveUp), "DPadUp");
    EXPECT_EQ(s.KeyText(InputAction::Back), "Escape");
    EXPECT_EQ(s.ButtonText(InputAction::Mute), "none");

    s.menu.ChangeKey("pause");
    EXPECT_EQ(s.KeyText(InputAction::Pause), "press a key");
    EXPECT_EQ(s.ButtonText(InputAction::Pause), "Start");
    // The window hands the next key to the preferences: M, the mute key,
    // so mute takes P in exchange.
    s.Prefs().Bind(BindingKind::Key, InputAction::Pause, "M");
    // The binding changed behind the menu's back, so a frame passes before the labels are read.
    // After the menu's own calls they are read at once.
    s.ctx.Frame();
    EXPECT_EQ(s.KeyText(InputAction::Pause), "M");
    EXPECT_EQ(s.KeyText(InputAction::Mute), "P");

    s.menu.ChangeButton("mute");
    EXPECT_EQ(s.ButtonText(InputAction::Mute), "press a button");
    EXPECT_EQ(s.KeyText(InputAction::Mute), "P");
    s.menu.StopWaiting();
    EXPECT_EQ(s.ButtonText(InputAction::Mute), "none");
    EXPECT_FALSE(s.Prefs().Capturing().has_value());

    s.menu.ChangeKey("jump"); // no such action
    EXPECT_FALSE(s.Prefs().Capturing().has_value());
}

TEST(ControlsMenu, ResetGivesBackTheDefaultsAndClosingStopsTheWait)
{
    ControlsScreen s;
    s.Prefs().Bind(BindingKind::Key, InputAction::MoveUp, "I");
    s.Prefs().Bind(BindingKind::Button, InputAction::Back, "Y");
    s.menu.ChangeKey("moveDown");
    s.menu.ResetControls();
    EXPECT_EQ(s.Prefs().GetBindings(), engine::Bindings::Defaults());
    EXPECT_FALSE(s.Prefs().Capturing().has_value());
    EXPECT_EQ(s.KeyText(InputAction::MoveUp), "W");
    EXPECT_EQ(s.ButtonText(InputAction::Back), "B");

    s.menu.ChangeButton("pause");
    // No StopWaiting call here: hiding the window alone has to end the capture.
    s.window.SetActive(false);
    EXPECT_FALSE(s.Prefs().Capturing().has_value()) << "a closed screen waits for nothing";
}

} // namespace
