/*
 * Fills a Registry with component types and a Scene with services, each in a smaller presentation
 * set and a full engine set that includes it. Services looked up here are added only when the
 * scene has none, so a provider put in beforehand stays in place.
 */
#include "platform/Engine.h"

#include "platform/ads/Ads.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/effects/Camera.h"
#include "platform/effects/Effects.h"
#include "platform/effects/Lifetime.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/preferences/Preferences.h"
#include "platform/purchases/Purchases.h"
#include "platform/scene/Scene.h"
#include "platform/tween/Tween.h"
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
    if (scene.Service<TweenRunner>() == nullptr) {
        scene.AddService<TweenRunner>();
    }
    if (scene.Service<UiService>() == nullptr) {
        scene.AddService<UiService>(scene);
    }
    if (scene.Service<InputService>() == nullptr) {
        scene.AddService<InputService>();
    }
    // The lookup is by the AudioBackend interface, so a real backend counts and must be in the
    // scene before this call.
    if (scene.Service<AudioBackend>() == nullptr) {
        SilentAudioBackend::Install(scene);
    }
}

// Physics, camera and lifetime types are registered only here; a caller of
// RegisterPresentationTypes alone goes without them.
void RegisterEngineTypes(Registry& registry)
{
    RegisterPhysicsTypes(registry);
    RegisterPresentationTypes(registry);
    RegisterCameraTypes(registry);
    RegisterLifetimeTypes(registry);
}

void AddEngineServices(Scene& scene)
{
    // Input is latched first in every frame, so the presentation services
    // come before everything else the scene gets from here.
    AddPresentationServices(scene);
    PhysicsWorld::Ensure(scene);
    // Adverts and purchases are also looked up by interface, so another provider keeps the test
    // one out.
    if (scene.Service<AdService>() == nullptr) {
        TestAdService::Install(scene);
    }
    if (scene.Service<PurchaseService>() == nullptr) {
        TestStore::Install(scene);
    }
    if (scene.Service<Preferences>() == nullptr) {
        scene.AddService<Preferences>();
    }
}

} // namespace engine
