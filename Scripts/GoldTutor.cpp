/*
 * Shows a one-time hint: the first run checks and sets a key in the store, and a later press hides
 * the object.
 */
#include "Scripts/GoldTutor.h"

#include "Scripts/Keys.h"
#include "Scripts/Services.h"

#include "platform/input/Input.h"

namespace game {

void GoldTutor::FirstRun()
{
    engine::KeyValueStore& store = Store(*this);
    if (store.HasKey(keys::GOLD_TUTOR)) {
        Object().SetActive(false);
        return;
    }
    // Written on showing, not on closing, so a hint that is never dismissed still counts as shown.
    store.SetInt(keys::GOLD_TUTOR, 1);
}

void GoldTutor::Tick(float)
{
    const auto* input = GetScene().Service<engine::InputService>();
    if (input != nullptr && input->PointerPressedThisFrame()) {
        Object().SetActive(false);
    }
}

} // namespace game
