#pragma once

#include "ProgressFixtures.h"

#include "Scripts/GameEndManager.h"
#include "Scripts/GameSettings.h"
#include "Scripts/HealthController.h"
#include "Scripts/Keys.h"
#include "Scripts/SoftValueManager.h"
#include "Scripts/SpinWheel.h"

/// The parts of a running game that adverts and purchases grant into: the
/// currency manager, a battle with its level root, the health bar, the
/// game-over screen and a reward wheel inside its screen.
namespace metatest {

using namespace progresstest;

struct MetaWorld {
    GameTestContext ctx;
    engine::SceneObject* level = nullptr;
    engine::Image* healthBar = nullptr;
    engine::SceneObject* gameOver = nullptr;
    engine::SceneObject* wheelScreen = nullptr;
    engine::SceneObject* wheel = nullptr;
    game::SpinWheel* spinner = nullptr;
    engine::Text* result = nullptr;
    game::HealthController* health = nullptr;

    MetaWorld()
    {
        ctx.store.SetInt(game::keys::FIRST_GAME, 1);
        ctx.store.SetString(game::keys::TEMP_DAY_CLAIMS, ctx.calendar.TodayText());
        ctx.store.SetInt(game::keys::COINS, 0);
        ctx.store.SetInt(game::keys::ENERGY, 0);

        engine::SceneObject& managers = ctx.Object("Managers");
        ctx.Object("Settings", &managers).AddComponent<game::GameSettings>();
        healthBar = &Meter(ctx, "HealthFill", 1.0f);
        engine::SceneObject& healthObject = Pending(ctx, "Health", &managers);
        health = &healthObject.AddComponent<game::HealthController>();
        health->health = healthBar;
        healthObject.SetActive(true);
        gameOver = &Pending(ctx, "GameOverPopup");
        engine::SceneObject& end = Pending(ctx, "BattleEnd", &managers);
        end.AddComponent<game::GameEndManager>().gameOverPopup = gameOver;
        end.SetActive(true);
        // The wheel image sits two levels below its screen: Screen/Window/Wheel.
        wheelScreen = &Pending(ctx, "WheelScreen");
        engine::SceneObject& window = ctx.Object("Window", wheelScreen);
        result = &Label(ctx, "Result", &window);
        wheel = &ctx.Object("Wheel", &window);
        spinner = &wheel->AddComponent<game::SpinWheel>();
        spinner->spinWheelScreen = wheelScreen;
        spinner->txt = result;
    }

    /// The currency manager, run so that credits land.
    void StartWallet()
    {
        ctx.Object("Currency").AddComponent<game::SoftValueManager>();
        ctx.Frame();
    }

    /// A battle in play: a live level root.
    void StartBattle()
    {
        level = &ctx.Object("Level");
        game::GameSettings::singletone->tempLevel = level;
    }

    /// Back in the menu: the level root goes.
    void EndBattle()
    {
        ctx.Scene().Destroy(*level);
        ctx.Frame();
        level = nullptr;
    }

    /// The health bar emptied: the game-over screen is up and the game paused.
    void LoseBattle()
    {
        healthBar->SetFillAmount(0.0f);
        game::GameEndManager::singletone->GameOver();
    }

    /// The reward wheel open after a spin: its prize shown, the spin run down.
    void OpenWheel()
    {
        wheelScreen->SetActive(true);
        result->SetText("Gold");
        spinner->timer = -0.02f;
    }
    /// The wheel was closed and opened again for a fresh spin.
    bool SpunAgain() const
    {
        return wheelScreen->ActiveSelf() && result->GetText().empty() && spinner->timer == game::SpinWheel::kSpinLength;
    }
    /// The wheel stands as OpenWheel left it.
    bool WheelUntouched() const { return result->GetText() == "Gold" && spinner->timer < 0.0f; }

    int Coins() { return ctx.store.GetInt(game::keys::COINS); }
    int Energy() { return ctx.store.GetInt(game::keys::ENERGY); }
};

} // namespace metatest
