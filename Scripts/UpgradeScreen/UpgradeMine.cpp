#include "Scripts/UpgradeScreen/UpgradeMine.h"

namespace game {

void UpgradeMine::Describe(engine::TypeBuilder<UpgradeMine>& t)
{
    t.Field("mine", &UpgradeMine::mine)
        .Field("mineRadius", &UpgradeMine::mineRadius)
        .Field("upgradeLevel", &UpgradeMine::upgradeLevel)
        .Field("radius", &UpgradeMine::radius);
    t.Operation("Upgrade", &UpgradeMine::Upgrade);
}

void UpgradeMine::Upgrade()
{
    if (upgradeLevel == 0) {
        if (engine::SceneObject* layer = mine.Get()) {
            layer->SetActive(true);
        }
    } else {
        radius += kRadiusStep;
        if (engine::SceneObject* marker = mineRadius.Get()) {
            marker->GetTransform().SetLocalScale(glm::vec3(radius));
        }
    }
    upgradeLevel += 1;
}

} // namespace game
