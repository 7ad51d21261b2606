#include "Scripts/DisableRedBtn.h"

namespace game {

void DisableRedBtn::Describe(engine::TypeBuilder<DisableRedBtn>& t)
{
    t.Field("redBtn", &DisableRedBtn::redBtn).Operation("DisableRed", &DisableRedBtn::DisableRed);
}

void DisableRedBtn::DisableRed()
{
    if (engine::SceneObject* button = redBtn.Get()) {
        button->SetActive(false);
    }
}

} // namespace game
