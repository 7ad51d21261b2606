/*
 * Fades a mark and the objects beneath it, then removes it from the scene. FirstRun starts the
 * colour tweens and the timer for DestroyDecal together, both with kLife, so the fade and the
 * removal end at the same time.
 */
#include "Scripts/DecalDestroing.h"

#include "platform/effects/Lifetime.h"
#include "platform/tween/Tween.h"

namespace game {

void DecalDestroing::Describe(engine::TypeBuilder<DecalDestroing>& t)
{
    t.Operation("DestroyDecal", &DecalDestroing::DestroyDecal);
}

namespace {

/// Fades every colour of `object` and of the objects under it: the look of a
/// mark may sit on a child.
void FadeOut(engine::TweenRunner& tweens, const engine::SceneObject& object, float duration)
{
    for (const auto& component : object.Components()) {
        if (dynamic_cast<engine::ColourTarget*>(component.get()) != nullptr) {
            tweens.Colour(*component, glm::vec4(0.0f), duration);
        }
    }
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const engine::SceneObject* child = object.Child(i)) {
            FadeOut(tweens, *child, duration);
        }
    }
}

} // namespace

void DecalDestroing::FirstRun()
{
    // Without a tween service the mark does not fade, but the timer below still removes it.
    if (auto* tweens = GetScene().Service<engine::TweenRunner>()) {
        FadeOut(*tweens, Object(), kLife);
    }
    After(kLife, &DecalDestroing::DestroyDecal);
}

bool DecalDestroing::CleansItselfUp(const engine::SceneObject& mark)
{
    // Only the mark's own object is examined; a Lifetime on a child does not count.
    return mark.GetComponent<DecalDestroing>() != nullptr || mark.GetComponent<engine::Lifetime>() != nullptr;
}

void DecalDestroing::DestroyDecal()
{
    GetScene().Destroy(Object());
}

} // namespace game
