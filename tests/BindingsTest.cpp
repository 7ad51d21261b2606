/*
 * Checks the table that ties keys and gamepad buttons to actions, and the preferences that hold
 * it. Bindings is tested by itself first: names, defaults, and the swap that keeps one key from
 * working two actions. Preferences is then taken through capturing, binding and resetting, with
 * its version number watched to see which calls count as a change.
 */
#include "platform/preferences/Bindings.h"
#include "platform/preferences/Preferences.h"

#include <gtest/gtest.h>

namespace {

using engine::BindingKind;
using engine::Bindings;
using engine::InputAction;

std::string KeyOf(const Bindings& b, InputAction a)
{
    return b.Of(BindingKind::Key, a);
}

TEST(Bindings, NamesAndActionsMatchBothWays)
{
    // Goes through the actions by index, so the name table has to be in the same order as the
    // enum.
    for (size_t a = 0; a < engine::kInputActionCount; ++a) {
        EXPECT_EQ(engine::ActionFromName(engine::kActionNames[a]), static_cast<InputAction>(a));
    }
    EXPECT_FALSE(engine::ActionFromName("jump").has_value());
    EXPECT_TRUE(engine::IsButtonName("Start"));
    EXPECT_FALSE(engine::IsButtonName("start"));
    // No key or button of the defaults works two actions.
    const Bindings d = Bindings::Defaults();
    // Compares each pair once, from a + 1 on. Keys are compared even when empty, so two actions
    // without a default key would fail here; an action without a button is passed over.
    for (size_t a = 0; a < engine::kInputActionCount; ++a) {
        for (size_t b = a + 1; b < engine::kInputActionCount; ++b) {
            EXPECT_NE(d.keys[a], d.keys[b]);
            if (!d.buttons[a].empty()) {
                EXPECT_NE(d.buttons[a], d.buttons[b]);
            }
        }
    }
}

TEST(Bindings, ATakenKeySwapsWithTheActionThatHadIt)
{
    struct Case {
        InputAction action;
        std::string key;
        // The action that lost its key to this binding, if there was one, and below it the key it
        // got in exchange.
        std::optional<InputAction> gaveUp;
        std::string gaveUpNowHas;
    };
    const Case cases[] = {
        {InputAction::Pause, "Space", std::nullopt, ""},      // a free key
        {InputAction::Pause, "M", InputAction::Mute, "P"},    // the mute key: mute gets P
        {InputAction::MoveUp, "S", InputAction::MoveDown, "W"},
        {InputAction::Pause, "P", std::nullopt, ""},          // its own key: nothing changes
        {InputAction::Mute, "", std::nullopt, ""},            // unbound
    };
    for (const Case& c : cases) {
        // Fresh defaults for each case, so one swap does not alter the next. Binding S to MoveUp
        // takes it from MoveDown, which gets MoveUp's old W.
        Bindings b = Bindings::Defaults();
        EXPECT_EQ(b.Bind(BindingKind::Key, c.action, c.key), c.gaveUp) << c.key;
        EXPECT_EQ(KeyOf(b, c.action), c.key);
        if (c.gaveUp) {
            EXPECT_EQ(KeyOf(b, *c.gaveUp), c.gaveUpNowHas);
        }
        // Never one key for two actions.
        EXPECT_EQ(b.ActionOf(BindingKind::Key, c.key), c.key.empty() ? std::nullopt : std::optional(c.action));
    }
}

TEST(Bindings, ButtonsSwapApartFromKeys)
{
    // The steps build on each other: Pause takes B and Back gets Start, then Mute, which had no
    // button to give, takes B from Pause.
    Bindings b = Bindings::Defaults();
    EXPECT_EQ(b.Bind(BindingKind::Button, InputAction::Pause, "B"), InputAction::Back);
    EXPECT_EQ(b.Of(BindingKind::Button, InputAction::Back), "Start");
    EXPECT_EQ(KeyOf(b, InputAction::Pause), "P");
    // A button bound to an action that had none leaves the giver with none.
    EXPECT_EQ(b.Bind(BindingKind::Button, InputAction::Mute, "B"), InputAction::Pause);
    EXPECT_EQ(b.Of(BindingKind::Button, InputAction::Pause), "");
}

TEST(PreferencesBindings, CaptureBindResetAndTheirVersions)
{
    engine::Preferences p;
    uint32_t version = p.Version();
    p.StartCapture(BindingKind::Key, InputAction::Pause);
    ASSERT_TRUE(p.Capturing().has_value());
    EXPECT_EQ(p.Capturing()->action, InputAction::Pause);
    EXPECT_GT(p.Version(), version);
    // The version is read again before the next step, so the rise below belongs to Bind alone and
    // not to StartCapture.
    version = p.Version();
    p.Bind(BindingKind::Key, InputAction::Pause, "Space");
    EXPECT_FALSE(p.Capturing().has_value());
    EXPECT_EQ(KeyOf(p.GetBindings(), InputAction::Pause), "Space");
    EXPECT_GT(p.Version(), version);

    version = p.Version();
    p.SetBindings(p.GetBindings());
    EXPECT_EQ(p.Version(), version) << "nothing changed";

    p.StartCapture(BindingKind::Button, InputAction::Mute);
    p.CancelCapture();
    EXPECT_FALSE(p.Capturing().has_value());
    EXPECT_EQ(KeyOf(p.GetBindings(), InputAction::Pause), "Space");

    p.ResetBindings();
    EXPECT_EQ(p.GetBindings(), Bindings::Defaults());

    // Moves several settings off their defaults and leaves a capture open, so that Reset has
    // something to undo in each.
    p.Bind(BindingKind::Button, InputAction::Mute, "Y");
    p.SetColourSafePalette(true);
    p.SetDamageNumbers(true);
    p.StartCapture(BindingKind::Key, InputAction::Back);
    p.Reset();
    EXPECT_EQ(p.GetBindings(), Bindings::Defaults());
    EXPECT_FALSE(p.ColourSafePalette());
    EXPECT_FALSE(p.DamageNumbers());
    EXPECT_FALSE(p.Capturing().has_value());
}

} // namespace
