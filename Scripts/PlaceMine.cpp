#include "Scripts/PlaceMine.h"

#include "Scripts/Aiming.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/MineExplode.h"
#include "Scripts/WeaponChecks.h"

namespace game {

namespace {

/// What the PlaceMine expects of the file that carries it.
void SceneContract(const PlaceMine& layer, engine::ContentCheck& check)
{
    const engine::SceneObject* mine = layer.Object().Child(0);
    if (mine == nullptr || mine->GetComponent<MineExplode>() == nullptr) {
        check.Error(layer, "PlaceMine: the layer's first child must be the mine template, carrying MineExplode");
    } else if (mine->ActiveSelf()) {
        check.Error(layer, "PlaceMine: the mine template (the first child, " + checks::Quoted(mine->Name()) +
                               ") must be hidden (\"active\": false); every drop activates its copy");
    }
    if (layer._upgradeMine.Get() == nullptr) {
        check.Error(layer, "PlaceMine._upgradeMine: set it to the UpgradeMine that the end of a battle resets");
    }
}

} // namespace

void PlaceMine::Describe(engine::TypeBuilder<PlaceMine>& t)
{
    t.Field("timer", &PlaceMine::timer).Field("mine", &PlaceMine::mine).Field("_upgradeMine", &PlaceMine::_upgradeMine);
    t.Operation("MineDeactive", &PlaceMine::MineDeactive);
    t.Check(SceneContract);
}

void PlaceMine::FirstRun()
{
    mine = Object().Child(0);
}

void PlaceMine::Tick(float deltaTime)
{
    timer -= deltaTime;
    if (timer > 0.0f) {
        return;
    }
    if (const engine::SceneObject* source = mine.Get()) {
        // Laid where the template stands and left there, under the level root.
        engine::SceneObject& clone = GetScene().Clone(*source, source->GetTransform().Position(),
                                                      glm::quat(1.0f, 0.0f, 0.0f, 0.0f), aiming::LevelRoot());
        clone.SetActive(true);
    }
    timer = kInterval;
}

void PlaceMine::MineDeactive()
{
    if (UpgradeMine* upgrade = _upgradeMine.Get()) {
        upgrade->upgradeLevel = 0;
        upgrade->radius = UpgradeMine::kStartRadius;
        // The marker grew with the picks; the next battle's first pick shows it at its first size.
        if (engine::SceneObject* marker = upgrade->mineRadius.Get()) {
            marker->GetTransform().SetLocalScale(glm::vec3(1.0f));
        }
    }
    Object().SetActive(false);
}

} // namespace game
