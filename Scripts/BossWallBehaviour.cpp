/*
 * Raises one arena wall when a boss's BossWall activates and destroys it when that component
 * deactivates. The two sides meet through the static singletone, which holds the most recently
 * created BossWallBehaviour; without one, both BossWall handlers do nothing. newWall is the shared
 * state that tells whether a wall stands.
 */
#include "Scripts/BossWallBehaviour.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/Services.h"

namespace game {

BossWallBehaviour* BossWallBehaviour::singletone = nullptr;

BossWallBehaviour::~BossWallBehaviour() { ForgetSingletone(singletone, this); }

void BossWallBehaviour::Created() { singletone = this; }

void BossWallBehaviour::CreateWall()
{
    if (newWall.Get() != nullptr) {
        return; // one wall at a time
    }
    engine::SceneObject* source = bossWall.Get();
    if (source == nullptr) {
        return;
    }
    // The clone takes the source's position but an identity rotation, so any turn on the source
    // object is not passed on.
    engine::SceneObject& wall =
        GetScene().Clone(*source, source->GetTransform().Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    newWall = wall;
    // Switched on explicitly, so a source kept hidden still yields an active wall.
    wall.SetActive(true);
}

namespace {

void SceneContract(const BossWallBehaviour& walls, engine::ContentCheck& check)
{
    if (walls.bossWall.Get() == nullptr) {
        check.Error(walls, "BossWallBehaviour.bossWall: set it to the wall that stands while a boss is present");
    }
}

} // namespace

void BossWallBehaviour::Describe(engine::TypeBuilder<BossWallBehaviour>& t)
{
    t.Field("bossWall", &BossWallBehaviour::bossWall).Field("newWall", &BossWallBehaviour::newWall);
    t.Operation("CreateWall", &BossWallBehaviour::CreateWall);
    t.Check(SceneContract);
}

void BossWall::Activated()
{
    if (BossWallBehaviour* walls = BossWallBehaviour::singletone) {
        walls->CreateWall();
    }
}

void BossWall::Deactivated()
{
    if (BossWallBehaviour* walls = BossWallBehaviour::singletone) {
        if (walls->newWall.Get() != nullptr) {
            // CreateWall raises the next wall only once newWall reads as null again.
            GetScene().Destroy(walls->newWall);
        }
    }
}

} // namespace game
