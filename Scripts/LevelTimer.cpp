/*
 * Runs the battle's schedule tick by tick: boss requests first, then the countdown and the win,
 * the label, and last the strike charge with its two buttons. One charge, fillCount, drives both
 * meters, while superCount limits how many strikes are still allowed. The buttons follow the fill
 * read back from the meters, so the meters must be updated before them. FillCountZero and
 * FillCountMinus spend the charge when called from outside. The super strike tutorial stops scaled
 * time until DisableSuperStrikeTutor restores it.
 */
#include "Scripts/LevelTimer.h"

#include "Scripts/AudioController.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/GameEndManager.h"
#include "Scripts/Keys.h"
#include "Scripts/Services.h"

#include "platform/animation/Animator.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr float kBattleLength = 600.0f;
// On a clock started at 600, the first boss is due after 150 seconds and the second after 350 at
// the earliest.
constexpr float kBoss1Below = 450.0f;
constexpr float kBoss2Below = 250.0f;
// The label already reads "0:0" by then, because it drops fractions.
constexpr float kWinAt = 0.5f;
/// Seconds of battle for one full super meter.
constexpr float kSecondsPerCharge = 100.0f;
constexpr const char* kIsReady = "isReady";

// Gives null for an unset meter or one without an animator; SetButton accepts that.
engine::Animator* AnimatorOn(const engine::Ref<engine::Image>& meter)
{
    engine::Image* image = meter.Get();
    return image != nullptr ? image->Object().GetComponent<engine::Animator>() : nullptr;
}

engine::Button* ButtonOn(const engine::Ref<engine::Image>& meter)
{
    engine::Image* image = meter.Get();
    return image != nullptr ? image->Object().GetComponent<engine::Button>() : nullptr;
}

// The button and the animator are handled separately, so a meter lacking one still gets the other
// updated.
void SetButton(const engine::Ref<engine::Image>& meter, const engine::Ref<engine::Animator>& animator, bool ready)
{
    if (engine::Button* button = ButtonOn(meter)) {
        button->SetInteractable(ready);
    }
    if (engine::Animator* a = animator.Get()) {
        a->SetBool(kIsReady, ready);
    }
}

void SetObjectActive(const engine::ObjectRef& ref, bool active)
{
    if (engine::SceneObject* object = ref.Get()) {
        object->SetActive(active);
    }
}

void StopBattleMusic()
{
    if (AudioController* audio = AudioController::singletone) {
        audio->BattleStop();
    }
}

} // namespace

LevelTimer* LevelTimer::singletone = nullptr;

LevelTimer::~LevelTimer()
{
    ForgetSingletone(singletone, this);
}

namespace {

void SceneContract(const LevelTimer& clock, engine::ContentCheck& check)
{
    if (clock.GetComponent<engine::Text>() == nullptr) {
        check.Error(clock, "LevelTimer: the clock must sit on a Text label, which shows the time left");
    }
    const std::pair<const engine::Image*, const char*> meters[] = {{clock.ultimateStrike.Get(), "ultimateStrike"},
                                                                  {clock.superStrike.Get(), "superStrike"}};
    for (const auto& [meter, field] : meters) {
        const std::string where = std::string("LevelTimer.") + field;
        if (meter == nullptr) {
            check.Error(clock, where + ": set it to the strike meter (a fill meter)");
            // The checks below dereference the meter, so an unset one is reported and skipped.
            continue;
        }
        const engine::SceneObject& object = meter->Object();
        if (object.GetComponent<engine::Button>() == nullptr) {
            check.Error(clock, where + ": the meter's object " + checks::Quoted(object.Name()) + " must carry the strike Button");
        }
        const auto* animator = object.GetComponent<engine::Animator>();
        if (animator == nullptr) {
            check.Error(clock, where + ": the meter's object " + checks::Quoted(object.Name()) + " must carry an Animator");
        } else if (!animator->HasParameter("isReady")) {
            check.Error(clock, where + ": the meter's Animator does not use the bool \"isReady\" that the clock sets");
        }
    }
    if (const engine::SceneObject* tutor = clock.superstrikeTutor.Get(); tutor == nullptr) {
        check.Error(clock, "LevelTimer.superstrikeTutor: set it to the super strike tutorial screen");
    } else if (!checks::HasButtonCalling(*tutor, "DisableSuperStrikeTutor")) {
        check.Error(clock, "LevelTimer.superstrikeTutor: the tutorial pauses the battle; it needs a button bound to LevelTimer.DisableSuperStrikeTutor");
    }
}

} // namespace

void LevelTimer::Describe(engine::TypeBuilder<LevelTimer>& t)
{
    t.Field("timer", &LevelTimer::timer)
        .Field("ultimateStrike", &LevelTimer::ultimateStrike)
        .Field("superStrike", &LevelTimer::superStrike)
        .Field("ultimateStrikeAnimator", &LevelTimer::ultimateStrikeAnimator)
        .Field("superStrikeAnimator", &LevelTimer::superStrikeAnimator)
        .Field("fillCount", &LevelTimer::fillCount)
        .Field("_text", &LevelTimer::_text)
        .Field("enemySpawner", &LevelTimer::enemySpawner)
        .Field("isFirstBossSpawn", &LevelTimer::isFirstBossSpawn)
        .Field("isFirstBossDead", &LevelTimer::isFirstBossDead)
        .Field("superCount", &LevelTimer::superCount)
        .Field("superstrikeTutor", &LevelTimer::superstrikeTutor)
        .Field("tutor", &LevelTimer::tutor)
        .Operation("SetTimerAgain", &LevelTimer::SetTimerAgain)
        .Operation("ShowSuperStrikeTutor", &LevelTimer::ShowSuperStrikeTutor)
        .Operation("DisableSuperStrikeTutor", &LevelTimer::DisableSuperStrikeTutor)
        .Operation("FillCountZero", &LevelTimer::FillCountZero)
        .Operation("FillCountMinus", &LevelTimer::FillCountMinus);
    t.Check(SceneContract);
}

void LevelTimer::Created()
{
    singletone = this;
    // Done at creation so that Activated can already reset the animators.
    ultimateStrikeAnimator = AnimatorOn(ultimateStrike);
    superStrikeAnimator = AnimatorOn(superStrike);
}

void LevelTimer::Activated()
{
    if (AudioController* audio = AudioController::singletone) {
        audio->BattlePlay();
    }
    // Only the strike state starts afresh here; the clock and the boss flags keep their values.
    superCount = 0;
    fillCount = 0.0f;
    // Disabled at once, without waiting for the first tick to work out readiness.
    SetButton(ultimateStrike, ultimateStrikeAnimator, false);
    SetButton(superStrike, superStrikeAnimator, false);
}

void LevelTimer::Deactivated()
{
    StopBattleMusic();
}

void LevelTimer::FirstRun()
{
    _text = GetComponent<engine::Text>();
    enemySpawner = GetScene().FindFirst<EnemySpawner>();
}

void LevelTimer::Tick(float deltaTime)
{
    // Both boss tests see the clock as it was before this frame's count.
    if (!isFirstBossSpawn && timer < kBoss1Below && RequestBoss1()) {
        // Set only once the spawner has accepted, so a refusal or a missing spawner is tried again
        // on the next tick.
        isFirstBossSpawn = true;
        StopBattleMusic();
    }
    if (isFirstBossDead && timer < kBoss2Below && RequestBoss2()) {
        // This flag works the other way round: it is raised elsewhere and cleared here on success,
        // so one first-boss death brings one second boss.
        isFirstBossDead = false;
        StopBattleMusic();
    }

    timer -= deltaTime;
    // Stays true on later ticks as the clock runs on below zero, so Win can be called more than
    // once for a battle.
    if (timer <= kWinAt) {
        if (GameEndManager* end = GameEndManager::singletone) {
            end->Win();
        }
    }

    if (engine::Text* label = _text.Get()) {
        label->SetText(ClockText(timer));
    }

    // After 50 seconds the charge is 0.5: the super meter shows a half and the ultimate a quarter.
    // The ultimate needs a charge of 2, or 200 seconds, to fill.
    fillCount += deltaTime / kSecondsPerCharge;
    if (engine::Image* meter = ultimateStrike.Get()) {
        meter->SetFillAmount(fillCount * 0.5f);
    }
    if (engine::Image* meter = superStrike.Get()) {
        meter->SetFillAmount(fillCount);
    }
    UpdateUltimateButton();
    UpdateSuperButton();
}

void LevelTimer::UpdateUltimateButton()
{
    const engine::Image* meter = ultimateStrike.Get();
    // Any strike already used rules the ultimate out. The exact comparison with 1 relies on the
    // meter capping its fill, since fillCount itself runs past that.
    const bool ready = superCount <= 0 && meter != nullptr && meter->FillAmount() == 1.0f;
    SetButton(ultimateStrike, ultimateStrikeAnimator, ready);
}

void LevelTimer::UpdateSuperButton()
{
    const engine::Image* meter = superStrike.Get();
    // Allows a super strike with none or one used, so at most two per battle.
    const bool ready = superCount <= 1 && meter != nullptr && meter->FillAmount() == 1.0f;
    // The key is written only when the tutorial closes, so until then each ready tick pauses and
    // shows it again.
    if (ready && !Store(*this).HasKey(keys::SUPER)) {
        GetScene().SetTimeScale(0.0f);
        ShowSuperStrikeTutor();
    }
    SetButton(superStrike, superStrikeAnimator, ready);
}

EnemySpawner* LevelTimer::Spawner()
{
    // A spawner that went away since the clock first ran is looked up again
    // rather than called through a dead handle.
    if (enemySpawner.Get() == nullptr) {
        enemySpawner = GetScene().FindFirst<EnemySpawner>();
    }
    // Still null when the scene has no spawner; both boss requests treat that as a refusal.
    return enemySpawner.Get();
}

bool LevelTimer::RequestBoss1()
{
    EnemySpawner* spawner = Spawner();
    return spawner != nullptr && spawner->SpawnBoss1();
}

bool LevelTimer::RequestBoss2()
{
    EnemySpawner* spawner = Spawner();
    return spawner != nullptr && spawner->SpawnBoss2();
}

std::string LevelTimer::ClockText(float seconds)
{
    // Content may set any clock value; keep the casts inside the int range.
    const float clock = std::isfinite(seconds) ? std::clamp(seconds, -1.0e9f, 1.0e9f) : 0.0f;
    // Both casts cut towards zero and nothing is padded: 65.9 gives 1 and 5, so "1:5". Below zero
    // the sign goes to the parts, so -5 gives "0:-5".
    const int minutes = static_cast<int>(clock / 60.0f);
    const int rest = static_cast<int>(std::fmod(clock, 60.0f));
    return std::to_string(minutes) + ":" + std::to_string(rest);
}

void LevelTimer::SetTimerAgain()
{
    // Touches the clock alone; boss flags and strike charge stay as they are.
    timer = kBattleLength;
}

void LevelTimer::ShowSuperStrikeTutor()
{
    SetObjectActive(superstrikeTutor, true);
    SetObjectActive(tutor, true);
}

void LevelTimer::DisableSuperStrikeTutor()
{
    engine::KeyValueStore& store = Store(*this);
    // Once the key is stored, a further call must not restart time that something else has paused.
    if (store.HasKey(keys::SUPER)) {
        return;
    }
    GetScene().SetTimeScale(1.0f);
    store.SetInt(keys::SUPER, 1);
    SetObjectActive(superstrikeTutor, false);
    SetObjectActive(tutor, false);
}

void LevelTimer::FillCountZero()
{
    fillCount = 0.0f;
    // Adding 2 fails both readiness limits, so neither strike returns until Activated resets the
    // count.
    superCount += 2;
}

void LevelTimer::FillCountMinus()
{
    superCount += 1;
    // Takes half a super meter: from 1.0 the next one needs 50 more seconds, while from 1.5 the
    // meter is still full. The count of 1 now blocks the ultimate.
    fillCount -= 0.5f;
}

} // namespace game
