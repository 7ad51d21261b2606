#include "Scripts/Gem.h"

#include "platform/math/Math.h"

namespace game {

void Gem::PhysicsStep()
{
    const engine::Transform* target = player.Get();
    if (target == nullptr) {
        return;
    }
    engine::Transform& self = GetTransform();
    const glm::vec3 from = self.Position();
    const glm::vec3 to = target->Position();
    const float distance = glm::distance(from, to);
    // On the player already: nothing left to cover (and no division by zero).
    const float fraction = distance > 0.0f ? speed / distance : 1.0f;
    self.SetPosition(engine::SlerpPosition(from, to, fraction));
}

void Gem::Describe(engine::TypeBuilder<Gem>& t) { t.Field("player", &Gem::player).Field("speed", &Gem::speed); }

} // namespace game
