/*
 * Shows the key and button bindings held by the engine's preferences and passes the player's
 * changes back to them. A change only starts a capture there; the new binding arrives later, and
 * Tick notices it by the preferences' version number and rewrites the labels. The menu keeps no
 * copy of the bindings, only the version it last showed.
 */
#include "Scripts/ControlsMenu.h"

#include "platform/preferences/Preferences.h"

namespace game {

namespace {

engine::Preferences* Prefs(const engine::Component& self)
{
    return self.GetScene().Service<engine::Preferences>();
}

// Does nothing when the preferences are missing or the action name is unknown, so a capture that
// is already waiting is left as it was.
void Capture(const engine::Component& self, engine::BindingKind kind, const std::string& action)
{
    engine::Preferences* p = Prefs(self);
    const std::optional<engine::InputAction> which = engine::ActionFromName(action);
    if (p != nullptr && which) {
        p->StartCapture(kind, *which);
    }
}

} // namespace

// Waiting wins over the name, so the prompt replaces the old binding while a capture runs.
std::string BindingLabel(const std::string& name, bool waiting, bool isKey)
{
    if (waiting) {
        return isKey ? "press a key" : "press a button";
    }
    return name.empty() ? "none" : name;
}

// The label's index is the action's number, so the order of both lists matters. Short lists and
// unset entries are skipped.
void ControlsMenu::Refresh()
{
    const engine::Preferences* p = Prefs(*this);
    if (p == nullptr) {
        return;
    }
    shown_ = p->Version();
    const std::optional<engine::Preferences::Capture> capture = p->Capturing();
    for (size_t a = 0; a < engine::kInputActionCount; ++a) {
        const auto action = static_cast<engine::InputAction>(a);
        for (const engine::BindingKind kind : {engine::BindingKind::Key, engine::BindingKind::Button}) {
            const auto& labels = kind == engine::BindingKind::Key ? keyLabels : buttonLabels;
            engine::Text* label = a < labels.size() ? labels[a].Get() : nullptr;
            if (label != nullptr) {
                // Kind and action must both match: while action 2 waits for a key, keyLabels[2]
                // shows the prompt and buttonLabels[2] keeps its name.
                const bool waiting = capture && capture->kind == kind && capture->action == action;
                label->SetText(BindingLabel(p->GetBindings().Of(kind, action), waiting, kind == engine::BindingKind::Key));
            }
        }
    }
}

void ControlsMenu::ChangeKey(const std::string& action)
{
    Capture(*this, engine::BindingKind::Key, action);
    // Shows the prompt at once, without waiting for Tick to see a new version.
    Refresh();
}

void ControlsMenu::ChangeButton(const std::string& action)
{
    Capture(*this, engine::BindingKind::Button, action);
    Refresh();
}

void ControlsMenu::ResetControls()
{
    if (engine::Preferences* p = Prefs(*this)) {
        // The wait is dropped before the reset, so that the next key pressed is not taken as a new
        // binding.
        p->CancelCapture();
        p->ResetBindings();
    }
    Refresh();
}

void ControlsMenu::StopWaiting()
{
    if (engine::Preferences* p = Prefs(*this)) {
        p->CancelCapture();
    }
    Refresh();
}

void ControlsMenu::Activated()
{
    Refresh();
}

void ControlsMenu::Deactivated()
{
    // A screen that is gone waits for nothing: the next key works its action.
    if (engine::Preferences* p = Prefs(*this)) {
        p->CancelCapture();
    }
}

void ControlsMenu::Tick(float)
{
    if (const engine::Preferences* p = Prefs(*this); p != nullptr && p->Version() != shown_) {
        Refresh();
    }
}

void ControlsMenu::Describe(engine::TypeBuilder<ControlsMenu>& t)
{
    t.Field("keyLabels", &ControlsMenu::keyLabels)
        .Field("buttonLabels", &ControlsMenu::buttonLabels)
        .Operation("ChangeKey", &ControlsMenu::ChangeKey)
        .Operation("ChangeButton", &ControlsMenu::ChangeButton)
        .Operation("ResetControls", &ControlsMenu::ResetControls)
        .Operation("StopWaiting", &ControlsMenu::StopWaiting)
        .Operation("Refresh", &ControlsMenu::Refresh);
}

} // namespace game
