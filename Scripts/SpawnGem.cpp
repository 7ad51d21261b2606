#include "Scripts/SpawnGem.h"

#include "Scripts/GameSettings.h"
#include "Scripts/Services.h"

#include "platform/math/Math.h"

namespace game {

SpawnGem* SpawnGem::singletone = nullptr;

SpawnGem::~SpawnGem() { ForgetSingletone(singletone, this); }

void SpawnGem::Created() { singletone = this; }

void SpawnGem::PlaceGem(const engine::Transform& place)
{
    engine::SceneObject* source = gem.Get();
    if (source == nullptr) {
        return;
    }
    const glm::vec3 spot = place.Position() - 0.5f * engine::kUp;
    engine::SceneObject* levelRoot =
        GameSettings::singletone != nullptr ? GameSettings::singletone->tempLevel.Get() : nullptr;
    GetScene().Clone(*source, spot, source->GetTransform().Rotation(), levelRoot).SetActive(true);
}

void SpawnGem::Describe(engine::TypeBuilder<SpawnGem>& t) { t.Field("gem", &SpawnGem::gem); }

} // namespace game
