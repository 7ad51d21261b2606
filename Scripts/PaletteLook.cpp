/*
 * Switches a figure between its own look and the colour-safe one by swapping colours and meshes
 * and toggling marks. Activated applies the player's choice at once through Refresh, and Tick
 * follows later changes of the setting. Both end in Wear, which uses the same lists in either
 * direction, and colourSafe records which look is on.
 */
#include "Scripts/PaletteLook.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/HitBlink.h"

#include "platform/preferences/Preferences.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace game {

namespace {

/// Colours as content writes them: equal to a byte's rounding.
bool SameColour(glm::vec4 a, glm::vec4 b)
{
    const glm::vec4 d = glm::abs(a - b);
    // The limit is half a byte step, about 0.00196. Colours one step apart (0.0039) count as
    // different, and alpha is compared too.
    return std::max({d.r, d.g, d.b, d.a}) < 0.5f / 255.0f;
}

void Recolour(engine::ShapeRenderer& shape, const std::vector<glm::vec4>& from, const std::vector<glm::vec4>& to)
{
    const size_t n = std::min(from.size(), to.size());
    for (size_t i = 0; i < n; ++i) {
        if (SameColour(shape.GetColour(), from[i])) {
            shape.SetColour(to[i]);
            // Stops at the first match, so a shape is changed once. With from {red, green} and to
            // {green, blue}, a red shape becomes green and is not carried on to blue.
            return;
        }
    }
}

void Shapes(engine::SceneObject& object, std::vector<engine::ShapeRenderer*>& out)
{
    for (engine::ShapeRenderer* shape : object.GetComponents<engine::ShapeRenderer>()) {
        out.push_back(shape);
    }
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        Shapes(*object.Child(i), out);
    }
}

} // namespace

bool PaletteLook::Wanted() const
{
    const engine::Preferences* p = preferences_.Get(GetScene());
    // Without the preferences service the figure keeps its own colours.
    return p != nullptr && p->ColourSafePalette();
}

void PaletteLook::Wear(bool safe)
{
    // A figure that starts with colourSafe false and should stay so leaves here without touching
    // its marks, so content must have them hidden from the start.
    if (safe == colourSafe) {
        return;
    }
    colourSafe = safe;
    std::vector<engine::ShapeRenderer*> shapes;
    Shapes(Object(), shapes);
    for (engine::ShapeRenderer* shape : shapes) {
        // Swapping the two lists undoes the change. The first match wins on the way back too, so
        // the colours in `to` need to be distinct for each shape to regain its own.
        Recolour(*shape, safe ? from : to, safe ? to : from);
        if (!meshFrom.empty() && !meshTo.empty()) {
            if (shape->mesh == (safe ? meshFrom : meshTo)) {
                shape->SetMesh(safe ? meshTo : meshFrom);
            }
        }
    }
    for (const engine::ObjectRef& ref : marks) {
        if (engine::SceneObject* mark = ref.Get()) {
            mark->SetActive(safe);
        }
    }
}

void PaletteLook::Refresh()
{
    Wear(Wanted());
}

void PaletteLook::Activated()
{
    Refresh();
}

void PaletteLook::Tick(float)
{
    // Nearly every frame the figure already wears the palette chosen.
    const bool wanted = Wanted();
    if (wanted == colourSafe) {
        return;
    }
    // A blink puts back the colours it found when it ends: change them after it.
    if (const HitBlink* blink = GetComponent<HitBlink>(); blink != nullptr && blink->timer > 0.0f) {
        // colourSafe is left as it was, so the next Tick sees the difference again and retries
        // until the blink is over.
        return;
    }
    Wear(wanted);
}

namespace {

void SceneContract(const PaletteLook& look, engine::ContentCheck& check)
{
    if (look.from.size() != look.to.size()) {
        check.Error(look, "PaletteLook: from and to must list as many colours");
    }
    if (look.meshFrom.empty() != look.meshTo.empty()) {
        check.Error(look, "PaletteLook: set both meshFrom and meshTo, or neither");
    }
    // If it started true, Wear(true) would return at once and the figure would keep its own
    // colours.
    if (look.colourSafe) {
        check.Error(look, "PaletteLook: content starts in its own colours (colourSafe false); the palette is applied as it comes alive");
    }
}

} // namespace

void PaletteLook::Describe(engine::TypeBuilder<PaletteLook>& t)
{
    t.Field("from", &PaletteLook::from)
        .Field("to", &PaletteLook::to)
        .Field("meshFrom", &PaletteLook::meshFrom)
        .Field("meshTo", &PaletteLook::meshTo)
        .Field("marks", &PaletteLook::marks)
        .Field("colourSafe", &PaletteLook::colourSafe)
        .Operation("Refresh", &PaletteLook::Refresh);
    t.Check(SceneContract);
}

} // namespace game
