/*
 * Keeps a claim button's label and clickability in step with the count that SoftValueManager
 * reports. Tick compares that count with shownLeft and calls Refresh only when they differ, so the
 * text is rebuilt on a change and not per frame. Activated refreshes without comparing, and
 * SceneContract reports content settings the counter cannot work with.
 */
#include "Scripts/FreeClaimCounter.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/SoftValueManager.h"

namespace game {

std::string ClaimsLeftText(const std::string& offer, int left)
{
    // A negative count reads as none left too, in line with Refresh, which enables the button only
    // above zero.
    if (left <= 0) {
        return offer + " (none left)";
    }
    return offer + " (" + std::to_string(left) + " left)";
}

void FreeClaimCounter::Refresh()
{
    const SoftValueManager* manager = SoftValueManager::singletone;
    // shownLeft stays as it was, so Tick can still notice a difference once a manager exists.
    if (manager == nullptr) {
        return;
    }
    // Any text other than "energy" counts as coins here; SceneContract reports other spellings.
    const int left = currency == "energy" ? manager->FreeEnergyLeft() : manager->FreeCoinsLeft();
    shownLeft = left;
    if (engine::Text* text = label.Get()) {
        text->SetText(ClaimsLeftText(offer, left));
    }
    if (engine::Button* b = button.Get()) {
        b->SetInteractable(left > 0);
    }
}

void FreeClaimCounter::Activated()
{
    Refresh();
}

void FreeClaimCounter::Tick(float)
{
    const SoftValueManager* manager = SoftValueManager::singletone;
    if (manager == nullptr) {
        return;
    }
    const int left = currency == "energy" ? manager->FreeEnergyLeft() : manager->FreeCoinsLeft();
    if (left != shownLeft) {
        Refresh();
    }
}

namespace {

void SceneContract(const FreeClaimCounter& counter, engine::ContentCheck& check)
{
    if (counter.currency != "coins" && counter.currency != "energy") {
        check.Error(counter, "FreeClaimCounter: currency must be \"coins\" or \"energy\", not \"" + counter.currency + "\"");
    }
    if (counter.label.Get() == nullptr || counter.button.Get() == nullptr) {
        check.Error(counter, "FreeClaimCounter: set label and button");
    }
}

} // namespace

void FreeClaimCounter::Describe(engine::TypeBuilder<FreeClaimCounter>& t)
{
    t.Field("currency", &FreeClaimCounter::currency)
        .Field("offer", &FreeClaimCounter::offer)
        .Field("label", &FreeClaimCounter::label)
        .Field("button", &FreeClaimCounter::button)
        .Field("shownLeft", &FreeClaimCounter::shownLeft)
        .Operation("Refresh", &FreeClaimCounter::Refresh);
    t.Check(SceneContract);
}

} // namespace game
