/*
 * Builds the list of rules that check scene and template files, and defines the three that look
 * across components. Each of those rules walks the objects of one file through checks::WalkFile
 * and reports problems on the offending component, so a single pass can report several. They share
 * no state, and ContentRules only collects them, followed by the strike and weapon rules.
 */
#include "Scripts/ContentRules.h"

#include "Scripts/Aiming.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/GameSettings.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/Purchases/Purchaser.h"
#include "Scripts/StrikesRules.h"
#include "Scripts/WeaponRules.h"

#include "platform/physics/Physics.h"
#include "platform/purchases/Purchases.h"
#include "platform/ui/Ui.h"

#include <string>

namespace game {

namespace {

using engine::ContentCheck;

/// Gems are picked up by triggers and must stay out of the way of muzzle rays,
/// whichever component carries them.
void GemLayerRule(ContentCheck& check)
{
    // Both tags lead to the same test, and it covers each collider on the object, so one stray
    // solid collider beside a correct trigger is still reported.
    checks::WalkFile(check, [&](const engine::SceneObject& object) {
        if (!object.CompareTag("Gem") && !object.CompareTag("BigGem")) {
            return;
        }
        for (const auto* collider : object.GetComponents<engine::Collider>()) {
            // The mask test looks for bits outside kRayIgnoredLayer: if that constant were 4, a
            // group of 6 would leave 2 and be reported.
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
    // Positions count components in walk order and start at 1, so -1 can stand for "not found".
    int order = 0;
    int launcherAt = -1;
    const GameSettings* settings = nullptr;
    int settingsAt = -1;
    checks::WalkFile(check, [&](const engine::SceneObject& object) {
        for (const auto& component : object.Components()) {
            ++order;
            // Only the first LevelEnable and the first GameSettings are remembered. With a
            // launcher at 3 and settings at 5 the file passes; swapped, 5 > 3 is reported on the
            // settings.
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

/// Every purchase button sells one of the ten products to the object of a
/// Purchaser, and no Button beside it buys a second time on the same click.
void PurchaseButtonRule(ContentCheck& check)
{
    checks::WalkFile(check, [&](const engine::SceneObject& object) {
        const auto* purchase = object.GetComponent<engine::PurchaseButton>();
        if (purchase == nullptr) {
            return;
        }
        // An unknown product does not end the check; the receiver and the Button are still
        // examined.
        if (Purchaser::Find(purchase->productId) == nullptr) {
            check.Error(*purchase, "PurchaseButton.productId: " + checks::Quoted(purchase->productId) +
                                       " is not one of the ten products (com.tallowmere.brackenvale.100g, 750g, 4000g, 9000g, "
                                       "50e, 230e, 1400e, 3000e, spin, health; letter case counts)");
        }
        // An empty receiver means the button's own object. A receiver that is set but leads to no
        // object stays null and is reported below, not replaced by the own object.
        const engine::SceneObject* receiver = purchase->receiver.IsEmpty() ? &object : purchase->receiver.Get();
        const Purchaser* grants = receiver != nullptr ? receiver->GetComponent<Purchaser>() : nullptr;
        if (grants == nullptr) {
            check.Error(*purchase, "PurchaseButton.receiver: point it at the object of the Purchaser, which grants the product");
        } else if (purchase->productId == "com.tallowmere.brackenvale.spin" && grants->_spinwheel.Get() == nullptr) {
            check.Error(*purchase, "PurchaseButton: it sells the extra spin, but the Purchaser it reports to has no _spinwheel");
        }
        if (const auto* button = object.GetComponent<engine::Button>()) {
            for (size_t i = 0; i < button->operations.size(); ++i) {
                const std::string& bound = button->operations[i];
                const bool buys = bound == "Buy" || bound == "PurchaseButton.Buy";
                // Operations and targets are matched by index, so the size test must come before
                // targets[i]. A Buy aimed at another object is not a double purchase and passes.
                if (buys && i < button->targets.size() && button->targets[i].Get() == &object) {
                    check.Error(*button, "Button: binding " + std::to_string(i) +
                                             " calls Buy, which the PurchaseButton beside it already does on a click: it would buy twice");
                }
            }
        }
    });
}

} // namespace

std::vector<engine::ContentRule> ContentRules()
{
    // ComponentChecks goes first, so each component's own contract is listed ahead of the rules
    // that span several.
    std::vector<engine::ContentRule> rules{engine::ComponentChecks, GemLayerRule, ManagerOrderRule, PurchaseButtonRule};
    for (engine::ContentRule& rule : StrikesRules()) {
        rules.push_back(std::move(rule));
    }
    for (engine::ContentRule& rule : WeaponRules()) {
        rules.push_back(std::move(rule));
    }
    return rules;
}

} // namespace game
