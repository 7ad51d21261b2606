#include "Scripts/BrickUpgrade.h"

namespace game {

void BrickUpgrade::Describe(engine::TypeBuilder<BrickUpgrade>& t)
{
    t.Field("bricks", &BrickUpgrade::bricks);
    t.Operation("AddBrick", &BrickUpgrade::AddBrick);
}

void BrickUpgrade::AddBrick()
{
    for (const engine::ObjectRef& ref : bricks) {
        engine::SceneObject* wall = ref.Get();
        if (wall != nullptr && !wall->ActiveInScene()) {
            // Under a hidden parent it stays unseen, and the next pick picks it again.
            wall->SetActive(true);
            return;
        }
    }
}

} // namespace game
