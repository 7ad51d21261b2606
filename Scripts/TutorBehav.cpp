#include "Scripts/TutorBehav.h"

#include "Scripts/Keys.h"
#include "Scripts/Services.h"

#include "platform/input/Input.h"

namespace game {

void TutorBehav::Activated()
{
    GetScene().SetTimeScale(0.0f);
}

void TutorBehav::Tick(float)
{
    const auto* input = GetScene().Service<engine::InputService>();
    if (input == nullptr || !input->PointerHeld()) {
        return;
    }
    engine::KeyValueStore& store = Store(*this);
    if (store.HasKey(keys::TUTOR)) {
        return;
    }
    GetScene().SetTimeScale(1.0f);
    store.SetInt(keys::TUTOR, 1);
    if (engine::SceneObject* window = Object().Child(0)) {
        window->SetActive(false);
    }
    Object().SetActive(false);
}

} // namespace game
