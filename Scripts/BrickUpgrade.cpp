/*
 * Reveals pre-placed walls one per call of AddBrick, which is exposed as an operation. No counter
 * is kept: progress is read from the walls' own active state, so the content check demands that
 * each listed wall starts hidden.
 */
#include "Scripts/BrickUpgrade.h"

#include "Scripts/Brick.h"
#include "Scripts/ContentChecks.h"

namespace game {

namespace {

/// What the BrickUpgrade expects of the file that carries it.
void SceneContract(const BrickUpgrade& upgrade, engine::ContentCheck& check)
{
    if (upgrade.bricks.empty()) {
        check.Error(upgrade, "BrickUpgrade.bricks: list the walls, in the order the picks show them");
    }
    for (size_t i = 0; i < upgrade.bricks.size(); ++i) {
        // Messages count entries from 1, so index 0 is reported as "entry 1".
        const std::string where = "BrickUpgrade.bricks: entry " + std::to_string(i + 1);
        const engine::SceneObject* wall = upgrade.bricks[i].Get();
        if (wall == nullptr) {
            check.Error(upgrade, where + " is empty");
            // The checks below dereference the wall, so an empty entry ends here.
            continue;
        }
        if (wall->GetComponent<Brick>() == nullptr) {
            check.Error(upgrade, where + ": " + checks::Quoted(wall->Name()) + " needs a Brick component");
        }
        if (wall->ActiveSelf()) {
            check.Error(upgrade, where + ": " + checks::Quoted(wall->Name()) + " must start hidden (\"active\": false)");
        }
    }
}

} // namespace

void BrickUpgrade::Describe(engine::TypeBuilder<BrickUpgrade>& t)
{
    t.Field("bricks", &BrickUpgrade::bricks);
    t.Operation("AddBrick", &BrickUpgrade::AddBrick);
    t.Check(SceneContract);
}

void BrickUpgrade::AddBrick()
{
    // With the first of three walls showing, this call activates the second. Empty entries are
    // skipped without using up the pick.
    for (const engine::ObjectRef& ref : bricks) {
        engine::SceneObject* wall = ref.Get();
        if (wall != nullptr && !wall->ActiveInScene()) {
            // Under a hidden parent it stays unseen, and the next pick picks it again.
            wall->SetActive(true);
            return;
        }
    }
}

} // namespace game
