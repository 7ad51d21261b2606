/*
 * Keeps the player's health in the fill amount of a bar and sends each hit down one path.
 * GetDamage first drops hits that fall in the grace time, then lets a raised shield take them, and
 * only then lowers the bar, flashes, reports the loss and restarts the grace time; an empty bar
 * ends the game. Created publishes the instance through singletone, so hits can arrive only after
 * it has run, and callers test the pointer for null first.
 */
#include "Scripts/HealthController.h"

#include "Scripts/AudioController.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/GameEndManager.h"
#include "Scripts/HitScreenBehaviour.h"
#include "Scripts/RunSummary.h"
#include "Scripts/Services.h"

#include "platform/effects/Effects.h"

namespace game {

namespace {
constexpr float kGraceTime = 2.0f;
constexpr float kHealthStep = 0.05f;
constexpr float kStartHealthStep = 0.1f;
constexpr float kDamageKoafStep = 0.1f;
} // namespace

HealthController* HealthController::singletone = nullptr;

HealthController::~HealthController()
{
    // Other scripts reach the controller through singletone, so it must not go on pointing at a
    // destroyed one.
    ForgetSingletone(singletone, this);
}

namespace {

void SceneContract(const HealthController& health, engine::ContentCheck& check)
{
    if (health.health.Get() == nullptr) {
        check.Error(health, "HealthController.health: set it to the health bar (a fill meter)");
    }
    if (const engine::SceneObject* blood = health.blood.Get();
        blood == nullptr || blood->GetComponent<HitScreenBehaviour>() == nullptr) {
        check.Error(health, "HealthController.blood: set it to the hit flash, an Image carrying HitScreenBehaviour");
    }
    if (const engine::SceneObject* shield = health.shield.Get(); shield == nullptr) {
        check.Error(health, "HealthController.shield: set it to the shield shown around the player");
    } else {
        const engine::SceneObject* model = shield->Child(0);
        if (model == nullptr || model->GetComponent<engine::ShapeRenderer>() == nullptr) {
            check.Error(health, "HealthController.shield: the shield's first child must carry the ShapeRenderer whose opacity shows the shield's strength");
        }
    }
}

} // namespace

void HealthController::Describe(engine::TypeBuilder<HealthController>& t)
{
    t.Field("health", &HealthController::health)
        .Field("blood", &HealthController::blood)
        .Field("shield", &HealthController::shield)
        .Field("shieldMeshRenderer", &HealthController::shieldMeshRenderer)
        .Field("maxAlpha", &HealthController::maxAlpha)
        .Field("startHealth", &HealthController::startHealth)
        .Field("tempHealth", &HealthController::tempHealth)
        .Field("damageKoaf", &HealthController::damageKoaf)
        .Field("isShield", &HealthController::isShield)
        .Field("shieldLevel", &HealthController::shieldLevel)
        .Field("coolDown", &HealthController::coolDown)
        .Operation("GetDamage", &HealthController::GetDamage)
        .Operation("UpgradeHealth", &HealthController::UpgradeHealth)
        .Operation("GetExtraLife", &HealthController::GetExtraLife)
        .Operation("UpgradeDamageKoaf", &HealthController::UpgradeDamageKoaf)
        .Operation("ResetHealth", &HealthController::ResetHealth);
    t.Check(SceneContract);
}

void HealthController::Created()
{
    singletone = this;
    if (engine::SceneObject* shieldObject = shield.Get()) {
        if (engine::SceneObject* model = shieldObject->Child(0)) {
            // Replaces whatever renderer the scene assigned, so the shield's child order matters:
            // the first child is the one that fades.
            shieldMeshRenderer = model->GetComponent<engine::ShapeRenderer>();
        }
    }
    if (const engine::ShapeRenderer* renderer = shieldMeshRenderer.Get()) {
        // Read before any hit has faded the material, so that AbsorbByShield can bring back full
        // opacity later.
        maxAlpha = renderer->GetColour().a;
    }
}

void HealthController::Tick(float deltaTime)
{
    // Runs on below zero without a floor, since GetDamage only asks whether the value is negative.
    coolDown -= deltaTime;
}

void HealthController::GetDamage(float damage)
{
    // Zero still counts as grace: with the default coolDown of 0, a hit that comes before the
    // first Tick is ignored.
    if (coolDown >= 0.0f) {
        return;
    }
    // Returns before the grace time is set, so hits in quick succession each cost the shield a
    // level.
    if (isShield) {
        AbsorbByShield();
        return;
    }
    engine::Image* bar = health.Get();
    if (bar == nullptr) {
        return;
    }
    if (bar->FillAmount() > 0.0f) {
        RestartFlash();
        const float before = bar->FillAmount();
        bar->SetFillAmount(before - damageKoaf * damage);
        if (RunSummary* summary = RunSummary::singletone) {
            // Reports the difference read back from the bar, not the damage asked for. A hit of
            // 0.3 at damageKoaf 0.9 takes a bar of 0.5 to 0.23 and reports 0.27.
            summary->AddDamage(before - bar->FillAmount());
        }
        if (AudioController* audio = AudioController::singletone) {
            AudioController::Play(audio->getDamageSound);
        }
        // Set before the test for an empty bar, so a fatal hit starts the grace time too and the
        // refilled bar is not hit again at once.
        coolDown = kGraceTime;
        if (bar->FillAmount() > 0.0f) {
            return;
        }
    }
    // Reached by a hit that empties the bar and by one that finds it already empty. GameOver runs
    // before the refill.
    if (GameEndManager* end = GameEndManager::singletone) {
        end->GameOver();
    }
    // Refilled at once, ready for an extra life.
    bar->SetFillAmount(startHealth);
}

void HealthController::AbsorbByShield()
{
    engine::ShapeRenderer* renderer = shieldMeshRenderer.Get();
    // The fallback colour only keeps the arithmetic going; without a renderer the levels still
    // count down.
    glm::vec4 colour = renderer != nullptr ? renderer->GetColour() : glm::vec4(1.0f);
    const float alpha = colour.a;
    shieldLevel -= 1;
    if (shieldLevel > 0) {
        // Divides by the levels left after this hit, which the test above keeps over zero. With
        // shieldLevel 4 and alpha 0.9, a hit leaves 3 levels and an alpha of 0.9 - 0.3 = 0.6.
        colour.a = alpha - alpha / static_cast<float>(shieldLevel);
    } else {
        // A shield raised with no level left to give goes down on its first hit
        // instead of absorbing every hit for good.
        if (engine::SceneObject* shieldObject = shield.Get()) {
            shieldObject->SetActive(false);
        }
        // Later hits reach the bar again. The alpha is restored while the shield is hidden, but
        // shieldLevel is not refilled, so raising the shield again means setting both it and
        // isShield.
        isShield = false;
        colour.a = maxAlpha;
    }
    if (renderer != nullptr) {
        renderer->SetColour(colour);
    }
}

void HealthController::RestartFlash()
{
    engine::SceneObject* flash = blood.Get();
    if (flash == nullptr) {
        return;
    }
    // HitScreenBehaviour restarts its fade in Activated, so a flash still on screen has to go off
    // before it can start again at full strength.
    if (flash->ActiveInScene()) {
        flash->SetActive(false);
    }
    flash->SetActive(true);
}

void HealthController::UpgradeHealth()
{
    // The step grows before it is used: from 0.1 the first upgrade adds 0.15 to the bar and the
    // second 0.2.
    tempHealth += kHealthStep;
    if (engine::Image* bar = health.Get()) {
        bar->SetFillAmount(bar->FillAmount() + tempHealth);
    }
}

void HealthController::GetExtraLife()
{
    if (engine::Image* bar = health.Get()) {
        bar->SetFillAmount(startHealth);
    }
}

void HealthController::UpgradeDamageKoaf()
{
    // Two upgrades bring the factor from 1.0 to 0.8, so a hit of 0.3 then costs 0.24.
    damageKoaf -= kDamageKoafStep;
}

void HealthController::ResetHealth()
{
    if (engine::Image* bar = health.Get()) {
        bar->SetFillAmount(startHealth);
    }
    // Matches the field's default in the header, so a reset controller climbs the same steps as a
    // new one. Shield and grace time are left as they are.
    tempHealth = kStartHealthStep;
    damageKoaf = 1.0f;
}

} // namespace game
