/*
 * Turns trigger contacts with gems into progress on a fill bar, and a full bar into a level.
 * TriggerContact sizes the step by the current level and hands it to LevelStep, which decides on
 * the level-up, empties the bar, opens the upgrade panel and sets the time scale to 0. The scale
 * then stays at 0 until other code raises it.
 */
#include "Scripts/GemCollect.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/GameSettings.h"
#include "Scripts/Keys.h"
#include "Scripts/Services.h"

#include "platform/physics/Physics.h"

#include <algorithm>
#include <string>

namespace game {

void GemCollect::TriggerContact(const engine::Contact& contact)
{
    engine::SceneObject* other = contact.other;
    // A gem touching with two colliders in one step is still one gem.
    if (other == nullptr || other->IsDestroyPending()) {
        return;
    }
    // The level divides the gain, so higher levels need more gems: a gem adds 0.2 at level 1
    // (about five fill the bar) and 0.05 at level 4 (about twenty). The max keeps a levelNumber of
    // 0 or less from dividing by zero or draining the bar.
    const float level = static_cast<float>(std::max(levelNumber, 1));
    if (other->CompareTag("Gem")) {
        engine::KeyValueStore& store = Store(*this);
        if (!store.HasKey(keys::COLLECT_GEMS)) {
            if (engine::SceneObject* screen = tutorScreen.Get()) {
                screen->SetActive(true);
            }
            if (engine::SceneObject* screen = scoreScreen.Get()) {
                screen->SetActive(true);
            }
            // Written even when a screen reference is empty, so this block runs for one gem only.
            store.SetInt(keys::COLLECT_GEMS, 1);
        }
        LevelStep(0.2f / level);
        GetScene().Destroy(*other);
    }
    if (other->CompareTag("BigGem")) {
        // Worth twenty small gems. Up to level 4 one big gem fills the bar by itself; at level 5
        // it adds 4 / 5 = 0.8.
        LevelStep(4.0f / level);
        GetScene().Destroy(*other);
    }
}

void GemCollect::LevelStep(float amount)
{
    // The bar's fill amount is the only record of progress towards the next level, so without a
    // bar gems are still used up but raise no level.
    engine::Image* bar = levelPanel.Get();
    if (bar == nullptr) {
        return;
    }
    bar->SetFillAmount(bar->FillAmount() + amount);
    if (bar->FillAmount() < 1.0f) {
        return;
    }
    // Whatever went past a full bar is lost: one level per step at most.
    bar->SetFillAmount(0.0f);
    levelNumber += 1;
    ShowLevel();
    if (GameSettings::singletone != nullptr) {
        if (engine::SceneObject* panel = GameSettings::singletone->newUpgradePanel.Get()) {
            panel->SetActive(true);
        }
    }
    GetScene().SetTimeScale(0.0f);
}

void GemCollect::SetLevelToOne()
{
    // The first-gem key in the store is left alone, so the first-time screens do not come back
    // with the next battle.
    levelNumber = 1;
    ShowLevel();
    if (engine::Image* bar = levelPanel.Get()) {
        bar->SetFillAmount(0.0f);
    }
}

void GemCollect::ShowLevel()
{
    if (engine::Text* label = levelNumberText.Get()) {
        label->SetText(std::to_string(levelNumber));
    }
}

namespace {

void SceneContract(const GemCollect& collector, engine::ContentCheck& check)
{
    const auto* collider = checks::FirstCollider(collector.Object());
    if (collider == nullptr || !collider->IsTrigger()) {
        check.Error(collector, "GemCollect: the collector picks gems up on trigger contacts; it needs a trigger collider on its own object");
    }
    if (collector.levelPanel.Get() == nullptr) {
        check.Error(collector, "GemCollect.levelPanel: set it to the level bar (a fill meter)");
    }
    if (collector.levelNumberText.Get() == nullptr) {
        check.Error(collector, "GemCollect.levelNumberText: set it to the level label");
    }
}

} // namespace

void GemCollect::Describe(engine::TypeBuilder<GemCollect>& t)
{
    t.Field("levelPanel", &GemCollect::levelPanel)
        .Field("levelNumberText", &GemCollect::levelNumberText)
        .Field("tutorScreen", &GemCollect::tutorScreen)
        .Field("scoreScreen", &GemCollect::scoreScreen)
        .Field("levelNumber", &GemCollect::levelNumber);
    t.Operation("SetLevelToOne", &GemCollect::SetLevelToOne);
    t.Check(SceneContract);
}

} // namespace game
