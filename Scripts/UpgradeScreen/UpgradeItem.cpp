/*
 * Records one pick of an upgrade: fills the pip at the counter's index, advances the counter,
 * reports the item to the run summary by its object's name, and locks the button at five.
 */
#include "Scripts/UpgradeScreen/UpgradeItem.h"

#include "Scripts/RunSummary.h"

#include "platform/ui/Ui.h"

namespace game {

void UpgradeItem::Upgrade()
{
    // Also keeps a negative counter from becoming a huge index in the cast below.
    if (counter > 4 || counter < 0) {
        return;
    }
    if (const engine::Transform* row = levels.Get()) {
        if (engine::SceneObject* pip = row->Object().Child(static_cast<size_t>(counter))) {
            if (engine::SceneObject* mark = pip->Child(0)) {
                mark->SetActive(true);
            }
        }
    }
    counter += 1;
    if (RunSummary* summary = RunSummary::singletone) {
        summary->CountUpgrade(Object().Name());
    }
    if (counter >= 5) {
        if (auto* button = GetComponent<engine::Button>()) {
            button->SetInteractable(false);
        }
    }
}

void UpgradeItem::Describe(engine::TypeBuilder<UpgradeItem>& t)
{
    t.Field("levels", &UpgradeItem::levels).Field("counter", &UpgradeItem::counter);
    t.Operation("Upgrade", &UpgradeItem::Upgrade);
}

} // namespace game
