/*
 * Keeps a trigger sphere on the player's position and enables the Gem component of ordinary gems
 * that enter it. FirstRun stores the sphere and its radius, which UpgradeMagnet widens from and
 * SetMagnetLevelToZero returns to, so both need FirstRun to have run before they can resize
 * anything. Tick does the following, and SceneContract reports content where the sphere or the
 * player is not set.
 */
#include "Scripts/MagnetUse.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/Gem.h"

#include "platform/physics/Physics.h"

namespace game {

void MagnetUse::FirstRun()
{
    _sphereCollider = GetComponent<engine::SphereCollider>();
    if (engine::SphereCollider* sphere = _sphereCollider.Get()) {
        // Replaces whatever value content gave restartRadius; that value survives only when the
        // object has no sphere.
        restartRadius = sphere->Radius();
    }
}

void MagnetUse::Tick(float)
{
    if (const engine::Transform* target = player.Get()) {
        GetTransform().SetPosition(target->Position());
    }
}

void MagnetUse::TriggerContact(const engine::Contact& contact)
{
    // Only ordinary gems are woken; big gems lie still.
    if (contact.other == nullptr || !contact.other->CompareTag("Gem")) {
        return;
    }
    if (Gem* gem = contact.other->GetComponent<Gem>()) {
        gem->SetEnabled(true);
    }
}

void MagnetUse::UpgradeMagnet()
{
    // Level 4 still passes and becomes 5, where calls stop having an effect. From a radius of 2
    // with a step of 2, the four raises give 4, 6, 8 and 10.
    if (tempMagnetLevel > 4) {
        return;
    }
    tempMagnetLevel += 1;
    if (engine::SphereCollider* sphere = _sphereCollider.Get()) {
        sphere->SetRadius(sphere->Radius() + startRadius);
    }
}

void MagnetUse::SetMagnetLevelToZero()
{
    // The lowest level is 1, which leaves room for exactly four raises again.
    tempMagnetLevel = 1;
    if (engine::SphereCollider* sphere = _sphereCollider.Get()) {
        sphere->SetRadius(restartRadius);
    }
}

namespace {

void SceneContract(const MagnetUse& magnet, engine::ContentCheck& check)
{
    const auto* sphere = magnet.GetComponent<engine::SphereCollider>();
    if (sphere == nullptr || !sphere->IsTrigger()) {
        check.Error(magnet, "MagnetUse: the magnet grows a trigger SphereCollider on its own object; add one");
    }
    if (magnet.player.Get() == nullptr) {
        check.Error(magnet, "MagnetUse.player: set it to the player, whom the magnet follows");
    }
}

} // namespace

void MagnetUse::Describe(engine::TypeBuilder<MagnetUse>& t)
{
    t.Field("player", &MagnetUse::player)
        .Field("tempMagnetLevel", &MagnetUse::tempMagnetLevel)
        .Field("startRadius", &MagnetUse::startRadius)
        .Field("restartRadius", &MagnetUse::restartRadius);
    t.Operation("UpgradeMagnet", &MagnetUse::UpgradeMagnet)
        .Operation("SetMagnetLevelToZero", &MagnetUse::SetMagnetLevelToZero);
    t.Check(SceneContract);
}

} // namespace game
