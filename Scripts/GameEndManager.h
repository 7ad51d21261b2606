#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string>
#include <vector>

namespace game {

/// Ends a battle: the win screen and its reward, the game-over screen, the way
/// back into the battle after an extra life, and the way back to the menu that
/// puts the in-battle upgrades, health and clock back and throws the level away.
class GameEndManager : public engine::Component {
public:
    static GameEndManager* singletone;

    engine::ObjectRef winPopup;
    engine::ObjectRef gameOverPopup;
    /// On the win screen: the coins paid.
    engine::Ref<engine::Text> gold;
    /// On the win screen: the energy paid.
    engine::Ref<engine::Text> energy;
    /// Switched on when returning to the menu (the menu side).
    std::vector<engine::ObjectRef> enableObjects;
    /// Switched off when returning to the menu (the battle side).
    std::vector<engine::ObjectRef> disableObjects;

    /// Energy paid for every win.
    static constexpr int kWinEnergy = 30;

    ~GameEndManager() override;

    void Win();
    void AddReward();
    void GameOver();
    void ReturnToTheBattle();
    void ReturnToMainMenu();

    /// Coins paid for a win on a difficulty: 100, 150 for "middle", 200 for "hard".
    static int WinCoins(const std::string& difficulty);

    static void Describe(engine::TypeBuilder<GameEndManager>& t);

protected:
    void Created() override;

private:
    void RecordWonLevel();
    void CheckUnreal2();
};

} // namespace game
