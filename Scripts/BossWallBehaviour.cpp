#include "Scripts/BossWallBehaviour.h"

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
    engine::SceneObject& wall =
        GetScene().Clone(*source, source->GetTransform().Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    newWall = wall;
    wall.SetActive(true);
}

void BossWallBehaviour::Describe(engine::TypeBuilder<BossWallBehaviour>& t)
{
    t.Field("bossWall", &BossWallBehaviour::bossWall).Field("newWall", &BossWallBehaviour::newWall);
    t.Operation("CreateWall", &BossWallBehaviour::CreateWall);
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
            GetScene().Destroy(walls->newWall);
        }
    }
}

} // namespace game
