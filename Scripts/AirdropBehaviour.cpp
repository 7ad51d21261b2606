/*
 * Drops a crate at a random point each time the timer runs out. Tick opens the tutorial screens
 * ahead of the first drop, with a key in the store recording that this has happened, and then
 * calls Drop, which picks a child of the first spawn parent and clones the crate there.
 * SceneContract checks the same template and first parent that Drop relies on.
 */
#include "Scripts/AirdropBehaviour.h"

#include "Scripts/Aiming.h"
#include "Scripts/Keys.h"
#include "Scripts/ParashuteGround.h"
#include "Scripts/Services.h"

#include "platform/content/Content.h"

namespace game {

namespace {

void SceneContract(const AirdropBehaviour& drops, engine::ContentCheck& check)
{
    const engine::SceneObject* crate = drops.airDrop.Get();
    if (crate == nullptr || crate->GetComponent<ParashuteGround>() == nullptr) {
        check.Error(drops, "AirdropBehaviour.airDrop: set it to the crate template, an object with a ParashuteGround");
    } else if (crate->ActiveSelf()) {
        check.Error(drops, "AirdropBehaviour.airDrop: the crate template must be inactive (\"active\": false); every drop activates its clone");
    }
    // Only the first entry is examined, as it is the only one Drop uses.
    const engine::Transform* points = drops.spawnPointsParents.empty() ? nullptr : drops.spawnPointsParents.front().Get();
    if (points == nullptr || points->Object().ChildCount() == 0) {
        check.Error(drops, "AirdropBehaviour.spawnPointsParents: the first entry must be an object whose children are the drop points");
    }
}

} // namespace

void AirdropBehaviour::Tick(float deltaTime)
{
    timer -= deltaTime;
    if (timer > 0.0f) {
        return;
    }
    engine::KeyValueStore& store = Store(*this);
    // The key's presence is the mark; its value is not read here. It is written even when a screen
    // is not set, and before Drop runs, so the tutorial counts as shown even if no crate can fall.
    if (!store.HasKey(keys::AIRDROP)) {
        if (engine::SceneObject* screen = tutor.Get()) {
            screen->SetActive(true);
        }
        if (engine::SceneObject* screen = airdropTutor.Get()) {
            screen->SetActive(true);
        }
        store.SetInt(keys::AIRDROP, 1);
    }
    Drop();
    // Rearmed even when Drop gave up, so a failed drop waits a full interval before the next try.
    timer = kDropInterval;
}

void AirdropBehaviour::Drop()
{
    engine::SceneObject* crate = airDrop.Get();
    // The empty test must come first, since front() on an empty list is undefined.
    const engine::Transform* points = spawnPointsParents.empty() ? nullptr : spawnPointsParents.front().Get();
    if (crate == nullptr || points == nullptr || points->Object().ChildCount() == 0) {
        return; // nowhere to drop, or nothing to drop: wait for the next time
    }
    const engine::SceneObject& parents = points->Object();
    // The count is above zero here thanks to the check above, so there is a child to pick.
    const int pick = Rand(*this).Range(0, static_cast<int>(parents.ChildCount()));
    const engine::SceneObject* point = parents.Child(static_cast<size_t>(pick));
    if (point == nullptr) {
        return;
    }
    engine::SceneObject* level = aiming::LevelRoot();
    // The crate takes the point's position but not its rotation. The level root is passed as the
    // parent, and is nullptr when there is no level.
    engine::SceneObject& clone =
        GetScene().Clone(*crate, point->GetTransform().Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), level);
    // The template is kept inactive, so its clone has to be switched on.
    clone.SetActive(true);
}

void AirdropBehaviour::Describe(engine::TypeBuilder<AirdropBehaviour>& t)
{
    t.Field("airDrop", &AirdropBehaviour::airDrop)
        .Field("airdropTutor", &AirdropBehaviour::airdropTutor)
        .Field("tutor", &AirdropBehaviour::tutor)
        .Field("spawnPointsParents", &AirdropBehaviour::spawnPointsParents)
        .Field("timer", &AirdropBehaviour::timer);
    t.Check(SceneContract);
}

} // namespace game
