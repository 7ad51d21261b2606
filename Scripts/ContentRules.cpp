#include "Scripts/ContentRules.h"

#include "Scripts/Aiming.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/GameSettings.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/MetaContentRules.h"
#include "Scripts/StrikesRules.h"
#include "Scripts/WeaponRules.h"

#include "platform/physics/Physics.h"

#include <string>

namespace game {

namespace {

using engine::ContentCheck;

/// Gems are picked up by triggers and must stay out of the way of muzzle rays,
/// whichever component carries them.
void GemLayerRule(ContentCheck& check)
{
    checks::WalkFile(check, [&](const engine::SceneObject& object) {
        if (!object.CompareTag("Gem") && !object.CompareTag("BigGem")) {
            return;
        }
        for (const auto* collider : object.GetComponents<engine::Collider>()) {
            if (!collider->IsTrigger() || (collider->LayerGroup() & ~aiming::kRayIgnoredLayer) != 0) {
                check.Error(*collider, "a gem's collider must be a trigger in layer " + std::to_string(aiming::kRayIgnoredLayer) +
                                           " only (layerGroup), so that it is picked up and muzzle rays look past it");
            }
        }
    });
}

/// The creation order of the managers: the match settings start the first
/// launch's tutorial battle through the launcher's singletone when they are
/// created, so the launcher comes first.
void ManagerOrderRule(ContentCheck& check)
{
    int order = 0;
    int launcherAt = -1;
    const GameSettings* settings = nullptr;
    int settingsAt = -1;
    checks::WalkFile(check, [&](const engine::SceneObject& object) {
        for (const auto& component : object.Components()) {
            ++order;
            if (launcherAt < 0 && dynamic_cast<const LevelEnable*>(component.get()) != nullptr) {
                launcherAt = order;
            }
            if (settings == nullptr) {
                if (const auto* found = dynamic_cast<const GameSettings*>(component.get())) {
                    settings = found;
                    settingsAt = order;
                }
            }
        }
    });
    if (settings != nullptr && !check.IsTemplate() && (launcherAt < 0 || launcherAt > settingsAt)) {
        check.Error(*settings, launcherAt < 0 ? "GameSettings: the scene has no LevelEnable to launch the first launch's tutorial battle"
                                              : "GameSettings: a LevelEnable must come earlier in the file (it registers itself when created, "
                                                "and the match settings need it when they are created)");
    }
}

} // namespace

std::vector<engine::ContentRule> ContentRules()
{
    std::vector<engine::ContentRule> rules{engine::ComponentChecks, GemLayerRule, ManagerOrderRule};
    for (engine::ContentRule& rule : StrikesRules()) {
        rules.push_back(std::move(rule));
    }
    for (engine::ContentRule& rule : WeaponRules()) {
        rules.push_back(std::move(rule));
    }
    rules.push_back(MetaRules);
    return rules;
}

} // namespace game
