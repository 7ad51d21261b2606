/*
 * Gathers the registration of presentation component types and gives a scene its interface, input
 * and audio services, leaving alone those it already has.
 */
#include "platform/ui/Presentation.h"

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/effects/Effects.h"
#include "platform/input/Input.h"
#include "platform/purchases/Purchases.h"
#include "platform/ui/Ui.h"

namespace engine {

void RegisterPresentationTypes(Registry& registry)
{
    RegisterUiTypes(registry);
    RegisterInputTypes(registry);
    RegisterAnimationTypes(registry);
    RegisterAudioTypes(registry);
    RegisterEffectsTypes(registry);
    RegisterPurchaseTypes(registry);
}

void AddPresentationServices(Scene& scene)
{
    if (scene.Service<UiService>() == nullptr) {
        scene.AddService<UiService>(scene);
    }
    if (scene.Service<InputService>() == nullptr) {
        scene.AddService<InputService>();
    }
    // Looked up by the base type, so a backend of another class registered as AudioBackend keeps
    // the silent one out.
    if (scene.Service<AudioBackend>() == nullptr) {
        SilentAudioBackend::Install(scene);
    }
}

} // namespace engine
