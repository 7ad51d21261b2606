#pragma once

#include <string>
#include <string_view>

/// Every key the game keeps in the persistent store, in one place. Components
/// use these names; the class-level constants (`PLAYER_LEVEL` and the like)
/// alias them.
namespace game::keys {

// Currencies and free claims.
inline constexpr std::string_view COINS = "Coins";
inline constexpr std::string_view ENERGY = "Energy";
inline constexpr std::string_view TEMP_DAY_CLAIMS = "TempDay";
inline constexpr std::string_view COINS_COUNT = "CoinsCount";
inline constexpr std::string_view ENERGY_COUNT = "EnergyCount";

// Player level and the character upgrade.
inline constexpr std::string_view PLAYER_LEVEL = "PLAYER_LEVEL";
inline constexpr std::string_view COST = "Cost";
inline constexpr std::string_view MAX_UPGRADE = "max_upgrade";

// First launch.
inline constexpr std::string_view FIRST_GAME = "FirstGame";

// Daily missions.
inline constexpr std::string_view TEMP_DAY = "temp_day";
inline constexpr std::string_view BATTLE_COUNT = "battle_count";
inline constexpr std::string_view UPGRADE_CHARACTER = "upgrade_character";
inline constexpr std::string_view WATCH_REW = "watch_rew";
inline constexpr std::string_view COLLECT_AIRDROP = "collect_airdrop";
inline constexpr std::string_view COMPLETE_MISSIONS = "complete_missions";

// Unreal (long-term) missions.
inline constexpr std::string_view UNREAL1 = "Unreal1";
inline constexpr std::string_view UNREAL1_COMPLETE = "Unreal1Complete";
inline constexpr std::string_view UNREAL2 = "Unreal2";
inline constexpr std::string_view UNREAL2_COMPLETE = "Unreal2Complete";
inline constexpr std::string_view UNREAL3 = "Unreal3";
inline constexpr std::string_view UNREAL3_COMPLETE = "Unreal3Complete";
inline constexpr std::string_view UNREAL_MISSIONS = "unreal_missions";

// One-time flags of first-time screens.
inline constexpr std::string_view TUTOR = "Tutor";
inline constexpr std::string_view GOLD_TUTOR = "GoldTutor";
inline constexpr std::string_view COLLECT_GEMS = "CollectGems";
inline constexpr std::string_view AIRDROP = "Airdrop";
inline constexpr std::string_view SUPER = "SUPER";

// The day texts before the first day change.
inline constexpr std::string_view START_DAY_CLAIMS = "01/01/2001 00:00:00";
inline constexpr std::string_view START_DAY_MISSIONS = "01/01/2000 00:00:00";

/// The won-level key: the difficulty followed by the level number ("easy1" .. "hard3").
inline std::string WonLevelKey(std::string_view difficulty, int levelNumber)
{
    return std::string(difficulty) + std::to_string(levelNumber);
}

inline constexpr std::string_view DIFFICULTIES[] = {"easy", "middle", "hard"};

} // namespace game::keys
