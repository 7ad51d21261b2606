/*
 * Checks the content of the meta-game screens and reports each broken expectation as an error on
 * the component concerned. MetaRules runs four groups of rules; each uses ForEach to visit the
 * components of one type in the content's object trees, with Walk doing the descent. The rules
 * only read the content. Button rules compare bindings by text through BindsOperation and pair
 * operations[i] with targets[i], so the order and position of bindings matter.
 */
#include "Scripts/MetaContentRules.h"

#include "Scripts/Ads/AdsManager.h"
#include "Scripts/CharacterUpgrade.h"
#include "Scripts/ChoosingCharacter.h"
#include "Scripts/DailyMissionsManager.h"
#include "Scripts/Purchases/Purchaser.h"

#include "platform/purchases/Purchases.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <functional>
#include <string>
#include <string_view>

namespace game {

namespace {

using engine::ContentCheck;
using engine::SceneObject;

// Depth first, with a parent visited before its children. Missing children are skipped, so
// visitors can rely on a real object.
void Walk(const SceneObject& object, const std::function<void(const SceneObject&)>& visit)
{
    visit(object);
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            Walk(*child, visit);
        }
    }
}

// Callers have to name T, because it cannot be deduced from a lambda handed over as a
// std::function. An object carrying several components of the type gets one visit for each.
template <class T>
void ForEach(const ContentCheck& check, const std::function<void(const T&)>& visit)
{
    for (const SceneObject* root : check.Roots()) {
        if (root == nullptr) {
            continue;
        }
        Walk(*root, [&](const SceneObject& object) {
            for (T* component : object.GetComponents<T>()) {
                visit(*component);
            }
        });
    }
}

/// The operation of a binding without its "Component." prefix, and whether the prefix (if any) is `type`.
bool BindsOperation(std::string_view bound, std::string_view type, std::string_view operation)
{
    // "AdsManager.AddCoins" splits into "AdsManager" and "AddCoins", and both halves must match. A
    // bare "AddCoins" has no type to compare, so it matches on the operation alone; callers
    // therefore test the target object as well.
    const size_t dot = bound.find('.');
    if (dot == std::string_view::npos) {
        return bound == operation;
    }
    return bound.substr(0, dot) == type && bound.substr(dot + 1) == operation;
}

// Climbs from the object to its root, because one inactive ancestor is enough to keep an object
// from being active at load even when its own flag is on.
bool ActiveInFile(const SceneObject& object)
{
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        if (!o->ActiveSelf()) {
            return false;
        }
    }
    return true;
}

void UpgradeRules(ContentCheck& check)
{
    ForEach<CharacterUpgrade>(check, [&](const CharacterUpgrade& upgrade) {
        if (upgrade.goldText.Get() == nullptr || upgrade.costText.Get() == nullptr || upgrade.levelText.Get() == nullptr ||
            upgrade.levelProgress.Get() == nullptr) {
            check.Error(upgrade, "CharacterUpgrade: set goldText, costText, levelText (labels) and levelProgress (the level bar); "
                                 "the screen shows all four each time it opens");
        }
    });
    ForEach<ChoosingCharacter>(check, [&](const ChoosingCharacter& choice) {
        for (const auto* list : {&choice.charactersOnLevel, &choice.charactersOnMainScreen}) {
            int set = 0;
            for (const engine::ObjectRef& model : *list) {
                // Empty references do not count, so a list of the right length with one gap comes
                // out one short and is reported.
                set += model.Get() != nullptr ? 1 : 0;
            }
            if (set < ChoosingCharacter::kCharacters || list->size() < ChoosingCharacter::kCharacters) {
                check.Error(choice, std::string("ChoosingCharacter.") +
                                        (list == &choice.charactersOnLevel ? "charactersOnLevel" : "charactersOnMainScreen") +
                                        ": list the four character models, entries 0 to 3");
            }
        }
    });
}

void MissionsRules(ContentCheck& check)
{
    ForEach<DailyMissionsManager>(check, [&](const DailyMissionsManager& missions) {
        // The lists are held by address, which lets the error message below tell which of the two
        // failed by comparing pointers.
        const std::pair<const std::vector<engine::ObjectRef>*, size_t> lists[] = {{&missions.dailyBtns, 4}, {&missions.unrealBtns, 3}};
        for (const auto& [list, wanted] : lists) {
            // The size is tested first so that indexing in the loop stays in range. The loop ends
            // at the first bad button, which gives one error for each list however many buttons
            // are wrong; entries past the wanted number are not looked at.
            bool sound = list->size() >= wanted;
            for (size_t i = 0; sound && i < wanted; ++i) {
                const SceneObject* button = (*list)[i].Get();
                sound = button != nullptr && button->GetComponent<engine::Button>() != nullptr;
            }
            if (!sound) {
                check.Error(missions, std::string("DailyMissionsManager.") + (list == &missions.dailyBtns ? "dailyBtns" : "unrealBtns") +
                                          ": list the " + std::to_string(wanted) + " claim buttons, each an object with a Button");
            }
        }
        if (missions.dailyText.Get() == nullptr || missions.dailyUnrealText.Get() == nullptr) {
            check.Error(missions, "DailyMissionsManager: set dailyText and dailyUnrealText, the \"/4\" and \"/3\" progress labels");
        }
        // Templates are exempt, since this rule is about objects that are already there when the
        // scene loads.
        if (!check.IsTemplate() && !ActiveInFile(missions.Object())) {
            check.Error(missions, "DailyMissionsManager: the daily reset runs when the manager is created; put it on an object "
                                  "that is active at load, and give the missions screen a MissionsScreen pointing at it");
        }
    });
}

void AdvertRules(ContentCheck& check)
{
    static constexpr std::string_view kSelections[] = {"AddEnergy", "AddCoins", "GetExtrasSpin", "GetLife"};
    ForEach<engine::Button>(check, [&](const engine::Button& button) {
        // Carried across the bindings in list order. AddCoins followed by LoadRewardedAd passes,
        // while LoadRewardedAd followed by AddCoins is reported at binding 0, because nothing was
        // selected by then.
        bool selected = false;
        for (size_t i = 0; i < button.operations.size(); ++i) {
            const std::string& bound = button.operations[i];
            // There may be fewer targets than operations. A binding without a target gets null
            // here and then counts as not aimed at the adverts manager.
            const SceneObject* target = i < button.targets.size() ? button.targets[i].Get() : nullptr;
            const bool onAds = target != nullptr && target->GetComponent<AdsManager>() != nullptr;
            for (std::string_view selection : kSelections) {
                selected = selected || (onAds && BindsOperation(bound, "AdsManager", selection));
            }
            if (onAds && BindsOperation(bound, "AdsManager", "LoadRewardedAd") && !selected) {
                check.Error(button, "Button: binding " + std::to_string(i) +
                                        " starts an advert before the reward kind is chosen; bind AdsManager.AddEnergy, AddCoins, "
                                        "GetExtrasSpin or GetLife before it");
            }
        }
    });
    ForEach<AdsManager>(check, [&](const AdsManager& ads) {
        if (ads._adUnitId.empty()) {
            check.Error(ads, "AdsManager._adUnitId: set the ad unit of the rewarded advert; an empty one never loads");
        }
    });
}

void PurchaseRules(ContentCheck& check)
{
    ForEach<engine::PurchaseButton>(check, [&](const engine::PurchaseButton& purchase) {
        // The lookup uses the id exactly as content wrote it, so a misspelt product is caught here
        // and not at the time of purchase.
        if (Purchaser::Find(purchase.productId) == nullptr) {
            check.Error(purchase, "PurchaseButton.productId: \"" + purchase.productId +
                                      "\" is not one of the ten products (com.tallowmere.brackenvale.100g, 750g, 4000g, 9000g, "
                                      "50e, 230e, 1400e, 3000e, spin, health; letter case counts)");
        }
        // An empty receiver stands for the purchase button's own object. One that is filled in but
        // resolves to nothing stays null and is reported, without falling back to that object.
        const SceneObject* receiver = purchase.receiver.IsEmpty() ? &purchase.Object() : purchase.receiver.Get();
        if (receiver == nullptr || receiver->GetComponent<Purchaser>() == nullptr) {
            check.Error(purchase, "PurchaseButton.receiver: point it at the object of the Purchaser, which grants the product");
        }
        if (const auto* button = purchase.Object().GetComponent<engine::Button>()) {
            for (size_t i = 0; i < button->operations.size(); ++i) {
                const SceneObject* target = i < button->targets.size() ? button->targets[i].Get() : nullptr;
                // Only a Buy aimed at this same object is a double purchase; a button may still
                // call Buy on a different object.
                if (BindsOperation(button->operations[i], "PurchaseButton", "Buy") &&
                    target == &purchase.Object()) {
                    check.Error(*button, "Button: binding " + std::to_string(i) +
                                             " calls Buy, which the PurchaseButton beside it already does on a click: it would buy twice");
                }
            }
        }
    });
}

} // namespace

// Each group makes its own walks and hands nothing to the next, so their order affects only the
// order of the messages.
void MetaRules(ContentCheck& check)
{
    UpgradeRules(check);
    MissionsRules(check);
    AdvertRules(check);
    PurchaseRules(check);
}

} // namespace game
