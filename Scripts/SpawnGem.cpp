/*
 * Drops gems by cloning one template under the current level and activating the clone. The
 * component publishes itself through a static pointer as soon as it is created. The content check
 * covers what a drop relies on but does not test itself, such as the tag, the collider and the
 * switched-off flight component.
 */
#include "Scripts/SpawnGem.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/GameSettings.h"
#include "Scripts/Gem.h"
#include "Scripts/Services.h"

#include "platform/math/Math.h"

namespace game {

SpawnGem* SpawnGem::singletone = nullptr;

SpawnGem::~SpawnGem() { ForgetSingletone(singletone, this); }

// If several spawners exist, the one created last holds the pointer.
void SpawnGem::Created() { singletone = this; }

void SpawnGem::PlaceGem(const engine::Transform& place)
{
    engine::SceneObject* source = gem.Get();
    if (source == nullptr) {
        return;
    }
    const glm::vec3 spot = place.Position() - 0.5f * engine::kUp;
    // With no settings object or no current level, the parent handed to the clone call is null.
    engine::SceneObject* levelRoot =
        GameSettings::singletone != nullptr ? GameSettings::singletone->tempLevel.Get() : nullptr;
    GetScene().Clone(*source, spot, source->GetTransform().Rotation(), levelRoot).SetActive(true);
}

namespace {

void SceneContract(const SpawnGem& spawner, engine::ContentCheck& check)
{
    const engine::SceneObject* gem = spawner.gem.Get();
    if (gem == nullptr) {
        check.Error(spawner, "SpawnGem.gem: set it to the gem template");
        // The checks below dereference the template, so they cannot run without one.
        return;
    }
    if (!gem->CompareTag("Gem")) {
        check.Error(spawner, "SpawnGem.gem: the gem must be tagged \"Gem\", not " + checks::Quoted(gem->Tag()));
    }
    if (gem->ActiveSelf()) {
        check.Error(spawner, "SpawnGem.gem: the gem template must be inactive (\"active\": false); every drop activates its clone");
    }
    const auto* flight = gem->GetComponent<Gem>();
    if (flight == nullptr || flight->Enabled()) {
        check.Error(spawner, "SpawnGem.gem: the gem needs a Gem component switched off (\"enabled\": false); the magnet switches it on");
    } else if (flight->player.Get() == nullptr) {
        check.Error(spawner, "SpawnGem.gem: the gem's Gem.player must point at the player, the flight's target");
    }
    if (!checks::HasCollider(*gem)) {
        check.Error(spawner, "SpawnGem.gem: the gem needs a collider for the magnet and the collector to touch");
    }
}

} // namespace

void SpawnGem::Describe(engine::TypeBuilder<SpawnGem>& t)
{
    t.Field("gem", &SpawnGem::gem);
    t.Check(SceneContract);
}

} // namespace game
