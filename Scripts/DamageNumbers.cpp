/*
 * Draws short-lived damage numbers over world points, using a pool of label copies.
 * ShowDamageNumber finds the current instance through the static pointer, Show takes an entry from
 * the pool and starts it, and Tick ages the live entries and places them again as the camera
 * moves. Finished numbers are switched off and kept for reuse, not destroyed.
 */
#include "Scripts/DamageNumbers.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/Services.h"

#include "platform/effects/Camera.h"
#include "platform/preferences/Preferences.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace game {

DamageNumbers* DamageNumbers::singletone = nullptr;

namespace {

/// Numbers start this high over the hit object's origin, world units.
constexpr float kStartHeight = 1.6f;

} // namespace

DamageNumbers::~DamageNumbers() { ForgetSingletone(singletone, this); }

// Until this has run, ShowDamageNumber finds no instance and does nothing.
void DamageNumbers::FirstRun() { singletone = this; }

void DamageNumbers::Show(glm::vec3 world, float amount)
{
    const engine::Preferences* p = GetScene().Service<engine::Preferences>();
    // The isfinite test is needed as well as the comparison: NaN <= 0 is false, so NaN would
    // otherwise get through to the rounding.
    if (p == nullptr || !p->DamageNumbers() || !IsActiveAndEnabled() || !std::isfinite(amount) || amount <= 0.0f) {
        return;
    }
    Number* n = FreeNumber();
    if (n == nullptr) {
        return;
    }
    engine::Text* text = n->text.Get();
    if (text == nullptr) {
        return;
    }
    // 0.3 rounds to 0 and is shown as 1; 2.5 is shown as 3.
    text->SetText(std::to_string(std::max(1L, std::lround(amount))));
    n->at = world + glm::vec3(0.0f, kStartHeight, 0.0f);
    n->age = 0.0f;
    n->live = true;
    // Switched on before Place, because Place may switch it off again when the point lies behind
    // the camera.
    text->Object().SetActive(true);
    Place(*n);
}

// Prefers an idle copy, then a new clone while below maxShown, then the oldest number. The pointer
// refers into numbers_, so it must not be kept past the next call, which may grow the vector.
DamageNumbers::Number* DamageNumbers::FreeNumber()
{
    const engine::Text* source = label.Get();
    for (Number& n : numbers_) {
        if (!n.live && n.text.Get() != nullptr) {
            return &n;
        }
    }
    if (source != nullptr && static_cast<int>(numbers_.size()) < maxShown) {
        // The copy gets the label's own parent, so it lands on the same canvas. It is stored as
        // not live; Show starts it.
        engine::SceneObject& copy = GetScene().Clone(source->Object(), source->Object().Parent());
        numbers_.push_back(Number{engine::Ref<engine::Text>(copy.GetComponent<engine::Text>()), glm::vec3(0.0f), 0.0f, false});
        return &numbers_.back();
    }
    // All taken: the oldest gives way.
    auto oldest = std::max_element(numbers_.begin(), numbers_.end(), [](const Number& a, const Number& b) {
        // An entry whose text is gone ranks as -1, below any real age. With ages 0.2, 0.6 and a
        // lost one, 0.6 is chosen; the test below covers the case where all are lost.
        return (a.text.Get() != nullptr ? a.age : -1.0f) < (b.text.Get() != nullptr ? b.age : -1.0f);
    });
    return oldest != numbers_.end() && oldest->text.Get() != nullptr ? &*oldest : nullptr;
}

void DamageNumbers::Place(Number& n) const
{
    engine::Text* text = n.text.Get();
    const engine::UiService* ui = GetScene().Service<engine::UiService>();
    engine::RectLayout* layout = text != nullptr ? text->GetComponent<engine::RectLayout>() : nullptr;
    const std::optional<engine::WindowPoint> seen =
        ui != nullptr ? engine::ProjectThroughMainCamera(GetScene(), n.at, ui->WindowSize()) : std::nullopt;
    if (!seen || layout == nullptr) {
        return;
    }
    // The share of the lifetime used up, from 0 to 1; a `seconds` of 0 counts as finished and
    // avoids a division by zero.
    const float t = seconds > 0.0f ? std::clamp(n.age / seconds, 0.0f, 1.0f) : 1.0f;
    const engine::WindowPoint p = *seen;
    const float scale = ui->ScaleFor(glm::vec2(1080.0f, 1920.0f));
    layout->anchorMin = layout->anchorMax = glm::vec3(0.0f);
    layout->pivot = glm::vec3(0.5f, 0.5f, 0.0f);
    // Dividing by the canvas scale turns window coordinates into canvas units. With the default
    // 0.7 seconds and rise 90, a number aged 0.35 has t = 0.5 and stands 45 units higher.
    layout->SetAnchoredPosition(p.position / scale - glm::vec2(0.0f, rise * t));
    // The square keeps the number readable early on: opacity is still 0.75 at half time, then
    // falls quickly to 0.
    const float fade = 1.0f - t * t;
    glm::vec4 colour = text->GetColour();
    colour.a = fade;
    text->SetColour(colour);
    if (engine::Image* backing = text->GetComponent<engine::Image>()) {
        glm::vec4 shade = backing->GetColour();
        shade.a = backingAlpha * fade;
        backing->SetColour(shade);
    }
    // A number behind the camera is hidden but stays live and keeps ageing, so it can reappear if
    // the camera turns back in time.
    text->Object().SetActive(p.inFront);
}

void DamageNumbers::Tick(float deltaTime)
{
    for (Number& n : numbers_) {
        engine::Text* text = n.text.Get();
        if (!n.live || text == nullptr) {
            continue;
        }
        n.age += deltaTime;
        if (n.age >= seconds) {
            n.live = false;
            text->Object().SetActive(false);
            continue;
        }
        Place(n);
    }
}

void DamageNumbers::Deactivated()
{
    // Ends all numbers at once, so none is left over from before when the component is activated
    // again.
    for (Number& n : numbers_) {
        n.live = false;
        if (engine::Text* text = n.text.Get()) {
            text->Object().SetActive(false);
        }
    }
}

int DamageNumbers::ShownCount() const
{
    // Numbers hidden behind the camera are counted too, since they are still live.
    return static_cast<int>(std::count_if(numbers_.begin(), numbers_.end(), [](const Number& n) {
        return n.live && n.text.Get() != nullptr;
    }));
}

void ShowDamageNumber(const engine::Component& hit, float amount)
{
    if (DamageNumbers* numbers = DamageNumbers::singletone) {
        // Passes the object's origin; Show adds the height above it.
        numbers->Show(hit.Object().GetTransform().Position(), amount);
    }
}

namespace {

void SceneContract(const DamageNumbers& numbers, engine::ContentCheck& check)
{
    const engine::Text* label = numbers.label.Get();
    if (label == nullptr) {
        check.Error(numbers, "DamageNumbers: set label to an inactive label to copy");
    } else if (label->Object().ActiveSelf()) {
        check.Error(numbers, "DamageNumbers: the label copied must be inactive, or it shows as a number of its own");
    }
    if (numbers.maxShown < 1 || numbers.seconds <= 0.0f) {
        check.Error(numbers, "DamageNumbers: maxShown and seconds must be above 0");
    }
}

} // namespace

void DamageNumbers::Describe(engine::TypeBuilder<DamageNumbers>& t)
{
    t.Field("label", &DamageNumbers::label)
        .Field("seconds", &DamageNumbers::seconds)
        .Field("rise", &DamageNumbers::rise)
        .Field("maxShown", &DamageNumbers::maxShown)
        .Field("backingAlpha", &DamageNumbers::backingAlpha)
        .Operation("ShownCount", &DamageNumbers::ShownCount);
    t.Check(SceneContract);
}

} // namespace game
