/*
 * Tints the shapes under an object for a moment and then puts their colours back. Blink saves the
 * colours in own_, lights the shapes and wakes the component; Tick counts down and calls Restore,
 * as Deactivated does when the object goes off early.
 */
#include "Scripts/HitBlink.h"

namespace game {

namespace {

void Collect(engine::SceneObject& object, std::vector<std::pair<engine::Ref<engine::ShapeRenderer>, glm::vec4>>& out)
{
    for (engine::ShapeRenderer* shape : object.GetComponents<engine::ShapeRenderer>()) {
        out.emplace_back(shape, shape->GetColour());
    }
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        Collect(*object.Child(i), out);
    }
}

} // namespace

void HitBlink::Blink()
{
    Wake();
    // Colours are saved only when no blink is running; saving them mid-blink would take the lit
    // colour for the shape's own and leave it tinted.
    if (timer <= 0.0f) {
        own_.clear();
        Collect(Object(), own_);
        for (auto& [ref, colour] : own_) {
            if (engine::ShapeRenderer* shape = ref.Get()) {
                // At strength 0.7 a channel of 0.2 on its way to 1.0 becomes 0.2 + 0.8 × 0.7 =
                // 0.76.
                glm::vec4 lit = colour + (flashColour - colour) * strength;
                lit.a = colour.a;
                shape->SetColour(lit);
            }
        }
    }
    timer = duration;
}

void HitBlink::Tick(float deltaTime)
{
    // Between blinks there is nothing to count down: out of the walk until the next one.
    if (timer <= 0.0f) {
        Sleep();
        return;
    }
    timer -= deltaTime;
    if (timer <= 0.0f) {
        Restore();
    }
}

void HitBlink::Deactivated()
{
    // Switched off mid-blink (pooled, hidden, destroyed): it must not come
    // back lit.
    if (timer > 0.0f) {
        Restore();
    }
}

void HitBlink::Restore()
{
    timer = 0.0f;
    for (auto& [ref, colour] : own_) {
        if (engine::ShapeRenderer* shape = ref.Get()) {
            shape->SetColour(colour);
        }
    }
    own_.clear();
}

void BlinkOnHit(const engine::Component& hit)
{
    // An inactive HitBlink is passed over, since it would get no Tick to put the colours back.
    if (HitBlink* blink = hit.GetComponent<HitBlink>(); blink != nullptr && blink->IsActiveAndEnabled()) {
        blink->Blink();
    }
}

void HitBlink::Describe(engine::TypeBuilder<HitBlink>& t)
{
    t.Field("flashColour", &HitBlink::flashColour)
        .Field("strength", &HitBlink::strength)
        .Field("duration", &HitBlink::duration)
        .Field("timer", &HitBlink::timer)
        .Operation("Blink", &HitBlink::Blink);
}

} // namespace game
