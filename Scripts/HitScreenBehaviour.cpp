/*
 * Fades a hit image and then switches its own object off. Activation sets the strength to 1 and
 * Tick lowers it by the elapsed time, so a flash lasts about a second. Restarting one that is
 * still running means switching the object off and on again.
 */
#include "Scripts/HitScreenBehaviour.h"

#include "Scripts/ContentChecks.h"

#include "platform/preferences/Preferences.h"
#include "platform/ui/Ui.h"

namespace game {

namespace {

void SceneContract(const HitScreenBehaviour& flash, engine::ContentCheck& check)
{
    if (flash.GetComponent<engine::Image>() == nullptr) {
        check.Error(flash, "HitScreenBehaviour: the flash fades the Image on its own object; add one");
    }
}

} // namespace

void HitScreenBehaviour::Describe(engine::TypeBuilder<HitScreenBehaviour>& t)
{
    t.Field("img", &HitScreenBehaviour::img).Field("a", &HitScreenBehaviour::a);
    t.Check(SceneContract);
}

void HitScreenBehaviour::Created()
{
    img = GetComponent<engine::Image>();
}

void HitScreenBehaviour::Activated()
{
    a = 1.0f;
}

void HitScreenBehaviour::Tick(float deltaTime)
{
    a -= deltaTime;
    engine::Image* image = img.Get();
    if (image == nullptr) {
        return;
    }
    // Reduced flashing leaves only the edge strips (the children) to tint
    // the screen: the full-screen layer stays clear.
    const auto* preferences = GetScene().Service<engine::Preferences>();
    const bool reduced = preferences != nullptr && preferences->ReducedFlashing();
    glm::vec4 colour = image->GetColour();
    colour.a = reduced ? 0.0f : a;
    image->SetColour(colour);
    // With reduced flashing the image's alpha is 0 from the first tick, so the countdown itself
    // has to be tested there; testing the image would end the flash at once.
    if ((reduced ? a : image->GetColour().a) <= 0.0f) {
        colour.a = 1.0f;
        image->SetColour(colour);
        Object().SetActive(false);
    }
}

} // namespace game
