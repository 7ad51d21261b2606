/*
 * Switches off the object held in redBtn when the DisableRed operation is called.
 */
#include "Scripts/DisableRedBtn.h"

#include "platform/content/Content.h"

namespace game {

void DisableRedBtn::Describe(engine::TypeBuilder<DisableRedBtn>& t)
{
    t.Field("redBtn", &DisableRedBtn::redBtn).Operation("DisableRed", &DisableRedBtn::DisableRed);
    t.Check([](const DisableRedBtn& hint, engine::ContentCheck& check) {
        // A missing reference is reported by the content check, because DisableRed itself does
        // nothing when redBtn is empty.
        if (hint.redBtn.Get() == nullptr) {
            check.Error(hint, "DisableRedBtn.redBtn: set it to the red button that DisableRed hides");
        }
    });
}

void DisableRedBtn::DisableRed()
{
    if (engine::SceneObject* button = redBtn.Get()) {
        button->SetActive(false);
    }
}

} // namespace game
