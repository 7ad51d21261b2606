/*
 * Registers the components of a running battle: the timer, player movement, camera, health, sound,
 * pause and on-screen warnings. It only hands types and names to the registry; no component is
 * created or looked up here. Each call pairs a class with a string that the compiler does not
 * compare with it, so a copied line needs both halves changed.
 */
#include "Scripts/GameTypes.h"

#include "Scripts/AudioController.h"
#include "Scripts/BossPointer.h"
#include "Scripts/CameraTranslate.h"
#include "Scripts/ClickBtnEvent.h"
#include "Scripts/DisableBattleSound.h"
#include "Scripts/GameEndManager.h"
#include "Scripts/Health.h"
#include "Scripts/HealthController.h"
#include "Scripts/HitScreenBehaviour.h"
#include "Scripts/JoystickSwitcher.h"
#include "Scripts/HitBlink.h"
#include "Scripts/LevelTimer.h"
#include "Scripts/LowHealthWarning.h"
#include "Scripts/PauseMenu.h"
#include "Scripts/PlayerMove.h"
#include "Scripts/SettingsMenu.h"
#include "Scripts/ShieldBehaviour.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterBattleTypes(engine::Registry& registry)
{
    registry.Add<LevelTimer>("LevelTimer");
    registry.Add<PlayerMove>("PlayerMove");
    registry.Add<CameraTranslate>("CameraTranslate");
    registry.Add<JoystickSwitcher>("JoystickSwitcher");
    registry.Add<HealthController>("HealthController");
    registry.Add<Health>("Health");
    registry.Add<HitScreenBehaviour>("HitScreenBehaviour");
    registry.Add<ShieldBehaviour>("ShieldBehaviour");
    registry.Add<GameEndManager>("GameEndManager");
    registry.Add<AudioController>("AudioController");
    registry.Add<ClickBtnEvent>("ClickBtnEvent");
    registry.Add<DisableBattleSound>("DisableBattleSound");
    registry.Add<PauseMenu>("PauseMenu");
    registry.Add<SettingsMenu>("SettingsMenu");
    // No header included here bears this class's name; its definition arrives through one of the
    // others, so removing an include that looks unrelated can break this line.
    registry.Add<HandedLayout>("HandedLayout");
    registry.Add<HitBlink>("HitBlink");
    registry.Add<LowHealthWarning>("LowHealthWarning");
    registry.Add<BossPointer>("BossPointer");
}

} // namespace game
