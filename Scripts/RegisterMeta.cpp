/*
 * Registers what lies outside a battle: character upgrades, missions, adverts and purchases.
 * Classes from the Ads and Purchases folders are named without their folder, like the rest.
 */
#include "Scripts/GameTypes.h"

#include "Scripts/Ads/AdsManager.h"
#include "Scripts/CharacterUpgrade.h"
#include "Scripts/ChoosingCharacter.h"
#include "Scripts/DailyMissionsManager.h"
#include "Scripts/PlayerCharackteristick.h"
#include "Scripts/Purchases/Purchaser.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterMetaTypes(engine::Registry& registry)
{
    // Character upgrade and player level.
    registry.Add<CharacterUpgrade>("CharacterUpgrade");
    registry.Add<PlayerCharackteristick>("PlayerCharackteristick");
    registry.Add<ChoosingCharacter>("ChoosingCharacter");
    // Missions.
    registry.Add<DailyMissionsManager>("DailyMissionsManager");
    // Its definition comes in through another header, as none of the includes here carries its
    // name.
    registry.Add<MissionsScreen>("MissionsScreen");
    // Rewarded adverts and store purchases.
    registry.Add<AdsManager>("AdsManager");
    registry.Add<Purchaser>("Purchaser");
}

} // namespace game
