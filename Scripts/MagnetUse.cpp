#include "Scripts/MagnetUse.h"

#include "Scripts/Gem.h"

namespace game {

void MagnetUse::FirstRun()
{
    _sphereCollider = GetComponent<engine::SphereCollider>();
    if (engine::SphereCollider* sphere = _sphereCollider.Get()) {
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
    tempMagnetLevel = 1;
    if (engine::SphereCollider* sphere = _sphereCollider.Get()) {
        sphere->SetRadius(restartRadius);
    }
}

void MagnetUse::Describe(engine::TypeBuilder<MagnetUse>& t)
{
    t.Field("player", &MagnetUse::player)
        .Field("tempMagnetLevel", &MagnetUse::tempMagnetLevel)
        .Field("startRadius", &MagnetUse::startRadius)
        .Field("restartRadius", &MagnetUse::restartRadius);
    t.Operation("UpgradeMagnet", &MagnetUse::UpgradeMagnet)
        .Operation("SetMagnetLevelToZero", &MagnetUse::SetMagnetLevelToZero);
}

} // namespace game
