/*
 * Turns upgrade picks into a visible mine layer and a growing blast. Describe publishes the
 * fields, the Upgrade operation and the scene check. Upgrade branches on upgradeLevel, and
 * BlastRadius derives its answer from radius, so a pick takes effect at the next call.
 */
#include "Scripts/UpgradeScreen/UpgradeMine.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/PlaceMine.h"
#include "Scripts/WeaponChecks.h"

namespace game {

namespace {

/// What the UpgradeMine expects of the file that carries it.
void SceneContract(const UpgradeMine& upgrade, engine::ContentCheck& check)
{
    const engine::SceneObject* layer = upgrade.mine.Get();
    if (layer == nullptr || layer->GetComponent<PlaceMine>() == nullptr) {
        check.Error(upgrade, "UpgradeMine.mine: set it to the mine layer, an object carrying PlaceMine");
    } else if (layer->ActiveSelf()) {
        check.Error(upgrade, "UpgradeMine.mine: the mine layer must start hidden (\"active\": false); the first pick shows it");
    }
    if (upgrade.mineRadius.Get() == nullptr) {
        check.Error(upgrade, "UpgradeMine.mineRadius: set it to the radius marker that grows with the picks");
    }
    if (weaponchecks::OnCanvas(upgrade.Object())) {
        check.Error(upgrade, "UpgradeMine: it must sit outside the user interface; the mines' level lives across battles, not on the panel that each battle clones");
    }
}

} // namespace

void UpgradeMine::Describe(engine::TypeBuilder<UpgradeMine>& t)
{
    t.Field("mine", &UpgradeMine::mine)
        .Field("mineRadius", &UpgradeMine::mineRadius)
        .Field("upgradeLevel", &UpgradeMine::upgradeLevel)
        .Field("radius", &UpgradeMine::radius);
    t.Operation("Upgrade", &UpgradeMine::Upgrade);
    t.Check(SceneContract);
}

void UpgradeMine::Upgrade()
{
    // The first pick leaves radius at 1.0, so the blast starts at 3.0; the second makes them 1.2
    // and 3.2.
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
    // Counted even when a reference is empty, so a missing layer does not keep the next pick from
    // growing the radius.
    upgradeLevel += 1;
}

} // namespace game
