#pragma once

#include "GameTestContext.h"

#include "Scripts/AudioController.h"
#include "Scripts/GameEndManager.h"
#include "Scripts/HealthController.h"
#include "Scripts/HitScreenBehaviour.h"
#include "Scripts/LevelTimer.h"

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/effects/Effects.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <string>

/// Small battle scenes for the battle-core component tests: the sound cues,
/// the clock with its two strike meters, the end screens and the health bar,
/// each built the way the scene file builds them (fields set before the
/// object comes alive).
namespace battletest {

/// The shared not-yet-active object (GameTestContext.h).
using ::Pending;

/// An audio source on its own child of `parent`, playing a clip of that name.
inline engine::AudioSource& Cue(GameTestContext& ctx, engine::SceneObject& parent, const std::string& clip)
{
    engine::AudioSource& source = ctx.Object(clip, &parent).AddComponent<engine::AudioSource>();
    source.clip = clip;
    return source;
}

/// The sound manager with its five cues, clips named after the fields.
inline game::AudioController& Audio(GameTestContext& ctx)
{
    engine::SceneObject& o = Pending(ctx, "Audio");
    auto& audio = o.AddComponent<game::AudioController>();
    audio.sirenSound = &Cue(ctx, o, "siren");
    audio.getDamageSound = &Cue(ctx, o, "getDamage");
    audio.clickSound = &Cue(ctx, o, "click");
    audio.shootSound = &Cue(ctx, o, "shoot");
    audio.battleSound1 = &Cue(ctx, o, "battle");
    o.SetActive(true);
    return audio;
}

/// Play and stop events of one clip, in order: "P" for play, "S" for stop.
inline std::string CueHistory(GameTestContext& ctx, const engine::AudioSource& source)
{
    std::string out;
    for (const auto& e : ctx.Audio().Events()) {
        if (e.source == source.Id()) {
            out += e.kind == engine::SilentAudioBackend::EventKind::Play ? "P" : "S";
        }
    }
    return out;
}

/// A strike meter: a fill image with its button and an animator that knows "isReady".
inline engine::Image& Meter(GameTestContext& ctx, std::string name, engine::SceneObject* parent)
{
    engine::SceneObject& o = ctx.Object(std::move(name), parent);
    auto& image = o.AddComponent<engine::Image>();
    image.SetFillAmount(0.0f);
    o.AddComponent<engine::Button>();
    auto& animator = o.AddComponent<engine::Animator>();
    animator.parameters = {"bool isReady"};
    return image;
}

/// The battle screen: the clock label with LevelTimer, the two meters and the
/// super strike tutorial (two inactive objects). The clock starts at `timer`
/// and its screen is active; the "SUPER" flag is set unless `tutorialPending`.
struct BattleScreen {
    engine::SceneObject* screen = nullptr;
    game::LevelTimer* clock = nullptr;
    engine::Text* label = nullptr;
    engine::Image* ultimate = nullptr;
    engine::Image* super = nullptr;
    engine::SceneObject* superstrikeTutor = nullptr;
    engine::SceneObject* tutor = nullptr;

    engine::Button& UltimateButton() const { return *ultimate->GetComponent<engine::Button>(); }
    engine::Button& SuperButton() const { return *super->GetComponent<engine::Button>(); }
    bool UltimateReady() const { return ultimate->GetComponent<engine::Animator>()->GetBool("isReady"); }
    bool SuperReady() const { return super->GetComponent<engine::Animator>()->GetBool("isReady"); }
};

inline BattleScreen Battle(GameTestContext& ctx, float timer = 600.0f, bool tutorialPending = false)
{
    if (!tutorialPending) {
        ctx.store.SetInt("SUPER", 1);
    }
    BattleScreen b;
    b.screen = &Pending(ctx, "Battle");
    b.ultimate = &Meter(ctx, "UltimateStrike", b.screen);
    b.super = &Meter(ctx, "SuperStrike", b.screen);
    b.superstrikeTutor = &ctx.Object("SuperStrikeTutor", b.screen);
    b.superstrikeTutor->SetActive(false);
    b.tutor = &ctx.Object("Tutor", b.screen);
    b.tutor->SetActive(false);
    engine::SceneObject& clockObject = ctx.Object("Clock", b.screen);
    b.label = &clockObject.AddComponent<engine::Text>();
    b.clock = &clockObject.AddComponent<game::LevelTimer>();
    b.clock->timer = timer;
    b.clock->ultimateStrike = b.ultimate;
    b.clock->superStrike = b.super;
    b.clock->superstrikeTutor = b.superstrikeTutor;
    b.clock->tutor = b.tutor;
    b.screen->SetActive(true);
    return b;
}

/// The end screens: GameEndManager with inactive win and game-over popups
/// and the two reward labels.
struct EndScreens {
    game::GameEndManager* manager = nullptr;
    engine::SceneObject* winPopup = nullptr;
    engine::SceneObject* gameOverPopup = nullptr;
    engine::Text* gold = nullptr;
    engine::Text* energy = nullptr;
};

inline EndScreens Ends(GameTestContext& ctx)
{
    EndScreens e;
    engine::SceneObject& o = Pending(ctx, "GameEnd");
    e.manager = &o.AddComponent<game::GameEndManager>();
    e.winPopup = &ctx.Object("WinPopup", &o);
    e.gold = &ctx.Object("Gold", e.winPopup).AddComponent<engine::Text>();
    e.energy = &ctx.Object("Energy", e.winPopup).AddComponent<engine::Text>();
    e.winPopup->SetActive(false);
    e.gameOverPopup = &ctx.Object("GameOverPopup", &o);
    e.gameOverPopup->SetActive(false);
    e.manager->winPopup = e.winPopup;
    e.manager->gameOverPopup = e.gameOverPopup;
    e.manager->gold = e.gold;
    e.manager->energy = e.energy;
    o.SetActive(true);
    return e;
}

/// The health bar, the red flash and the shield (a model child with a
/// half-transparent renderer), with HealthController on its own object.
struct HealthHud {
    game::HealthController* controller = nullptr;
    engine::Image* bar = nullptr;
    engine::SceneObject* blood = nullptr;
    game::HitScreenBehaviour* flash = nullptr;
    engine::SceneObject* shield = nullptr;
    engine::ShapeRenderer* shieldRenderer = nullptr;
};

inline HealthHud Health(GameTestContext& ctx, float bar = 1.0f, float shieldAlpha = 0.8f)
{
    HealthHud h;
    engine::SceneObject& o = Pending(ctx, "HealthController");
    h.bar = &ctx.Object("HealthBar", &o).AddComponent<engine::Image>();
    h.bar->SetFillAmount(bar);
    h.blood = &ctx.Object("Blood", &o);
    h.blood->AddComponent<engine::Image>().SetColour(glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    h.flash = &h.blood->AddComponent<game::HitScreenBehaviour>();
    h.blood->SetActive(false);
    h.shield = &ctx.Object("Shield", &o);
    h.shieldRenderer = &ctx.Object("Model", h.shield).AddComponent<engine::ShapeRenderer>();
    h.shieldRenderer->SetColour(glm::vec4(0.2f, 0.4f, 0.9f, shieldAlpha));
    h.shield->SetActive(false);
    h.controller = &o.AddComponent<game::HealthController>();
    h.controller->health = h.bar;
    h.controller->blood = h.blood;
    h.controller->shield = h.shield;
    o.SetActive(true);
    return h;
}

/// Raises the shield the way the armour upgrade does.
inline void RaiseShield(HealthHud& h, int level)
{
    h.shield->SetActive(true);
    h.controller->isShield = true;
    h.controller->shieldLevel = level;
}

/// Calls a registered operation by name, as a button or script would.
template <class T>
void Call(GameTestContext& ctx, T& component, const std::string& operation, engine::OperationArg arg = {})
{
    const engine::TypeInfo* type = ctx.registry.Find<T>();
    const engine::OperationInfo* op = type != nullptr ? type->Operation(operation) : nullptr;
    ASSERT_NE(op, nullptr) << "no operation " << operation;
    op->call(component, arg);
}

} // namespace battletest
