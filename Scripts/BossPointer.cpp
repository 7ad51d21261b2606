/*
 * Steers an on-screen arrow towards a boss that is out of view. Each tick takes the first boss not
 * marked dead, projects its position through the main camera and hides the label when there is
 * nothing to point at. Otherwise it slides the label along an inset rectangle around the window's
 * centre and picks the matching arrow character. The geometry is in window pixels until the last
 * step, where dividing by the canvas scale gives layout units.
 */
#include "Scripts/BossPointer.h"

#include "Scripts/BossMove.h"
#include "Scripts/ContentChecks.h"

#include "platform/effects/Camera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace game {

namespace {

void SceneContract(const BossPointer& pointer, engine::ContentCheck& check)
{
    const engine::Text* arrow = pointer.arrow.Get();
    if (arrow == nullptr) {
        check.Error(pointer, "BossPointer.arrow: set it to the label that shows the arrow");
    } else if (arrow->GetComponent<engine::RectLayout>() == nullptr) {
        check.Error(pointer, "BossPointer.arrow: the label needs a RectLayout, which the pointer moves");
    }
}

// A boss with isDeath set can still be found in the scene, so it is passed over here.
const BossMove* LiveBoss(engine::Scene& scene)
{
    for (const BossMove* boss : scene.FindAll<BossMove>()) {
        if (!boss->isDeath) {
            return boss;
        }
    }
    return nullptr;
}

} // namespace

std::string_view BossPointer::ArrowFor(glm::vec2 direction)
{
    // Clockwise from the right, as angles grow with y down.
    static constexpr std::array<std::string_view, 8> kArrows = {"→", "↘", "↓", "↙", "←", "↖", "↑", "↗"};
    const float angle = std::atan2(direction.y, direction.x);
    // Rounds to the nearest 45 degree step, -4 to 4. Straight up (0, -1) gives -2, which the wrap
    // below turns into index 6, "↑"; a plain % would keep the minus sign and index out of range.
    const int sector = static_cast<int>(std::lround(angle / (std::numbers::pi_v<float> / 4.0f)));
    return kArrows[static_cast<size_t>((sector % 8 + 8) % 8)];
}

void BossPointer::Show(bool shown)
{
    if (engine::Text* label = arrow.Get()) {
        // Only alpha changes, so the label keeps its own tint while hidden.
        glm::vec4 colour = label->GetColour();
        colour.a = shown ? 1.0f : 0.0f;
        label->SetColour(colour);
    }
}

void BossPointer::Tick(float)
{
    engine::Scene& scene = GetScene();
    engine::Text* label = arrow.Get();
    const BossMove* boss = LiveBoss(scene);
    const engine::UiService* ui = scene.Service<engine::UiService>();
    engine::RectLayout* layout = label != nullptr ? label->GetComponent<engine::RectLayout>() : nullptr;
    const std::optional<engine::WindowPoint> seen =
        boss != nullptr && ui != nullptr
            ? engine::ProjectThroughMainCamera(scene, boss->GetTransform().Position(), ui->WindowSize())
            : std::nullopt;
    // A value in seen implies that ui was found, so ui needs no test of its own below.
    if (!seen || layout == nullptr) {
        Show(false);
        return;
    }
    const glm::vec2 window = ui->WindowSize();
    const float scale = ui->ScaleFor(glm::vec2(1080.0f, 1920.0f));
    const float inset = margin * scale;
    const engine::WindowPoint p = *seen;
    const bool onScreen = p.inFront && p.position.x >= 0.0f && p.position.y >= 0.0f && p.position.x <= window.x &&
                          p.position.y <= window.y;
    const glm::vec2 centre = window * 0.5f;
    const glm::vec2 direction = p.position - centre;
    if (onScreen || glm::length(direction) < 1e-3f) {
        Show(false);
        return;
    }
    // Out along the direction until the inset rectangle's edge.
    const glm::vec2 half = glm::max(centre - glm::vec2(inset), glm::vec2(0.0f));
    // The smaller factor reaches its edge first. With centre (540, 960), inset 90 and direction
    // (900, 300), tx is 0.5 and ty 2.9, so the label lands at (990, 1110). The huge fallback keeps
    // a zero component from dividing and from winning the min.
    const float tx = std::abs(direction.x) > 1e-6f ? half.x / std::abs(direction.x) : 1e30f;
    const float ty = std::abs(direction.y) > 1e-6f ? half.y / std::abs(direction.y) : 1e30f;
    const glm::vec2 edge = centre + direction * std::min(tx, ty);
    layout->anchorMin = layout->anchorMax = glm::vec3(0.0f);
    layout->pivot = glm::vec3(0.5f, 0.5f, 0.0f);
    layout->SetAnchoredPosition(edge / scale);
    label->SetText(std::string(ArrowFor(direction)));
    Show(true);
}

void BossPointer::Describe(engine::TypeBuilder<BossPointer>& t)
{
    t.Field("arrow", &BossPointer::arrow).Field("margin", &BossPointer::margin);
    t.Check(SceneContract);
}

} // namespace game
