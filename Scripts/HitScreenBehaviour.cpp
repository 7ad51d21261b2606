#include "Scripts/HitScreenBehaviour.h"

namespace game {

void HitScreenBehaviour::Describe(engine::TypeBuilder<HitScreenBehaviour>& t)
{
    t.Field("img", &HitScreenBehaviour::img).Field("a", &HitScreenBehaviour::a);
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
    glm::vec4 colour = image->GetColour();
    colour.a = a;
    image->SetColour(colour);
    if (image->GetColour().a <= 0.0f) {
        colour.a = 1.0f;
        image->SetColour(colour);
        Object().SetActive(false);
    }
}

} // namespace game
