#include "platform/Engine.h"

#include "platform/ads/Ads.h"
#include "platform/effects/Camera.h"
#include "platform/effects/Lifetime.h"
#include "platform/physics/Physics.h"
#include "platform/preferences/Preferences.h"
#include "platform/purchases/Purchases.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Presentation.h"

namespace engine {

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
