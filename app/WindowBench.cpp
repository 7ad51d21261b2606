/*
 * Fills a scene with a grid of animated figures, fitted to what the camera sees of the ground
 * plane y = 0. AddBenchCrowd turns the view into a target point, two half extents and two ground
 * axes, then builds one root object per figure and hangs its shapes on it through Shape. From then
 * on BenchWalker moves the root, and the shapes follow because their positions are local to it.
 */
#include "app/WindowBench.h"

#include "platform/animation/Animator.h"
#include "platform/effects/Effects.h"
#include "platform/math/Math.h"
#include "platform/scene/Scene.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace app {

namespace {

/// Walks its object round a small circle.
class BenchWalker : public engine::Component {
public:
    glm::vec3 centre{0.0f};
    float radius = 0.6f;
    float angle = 0.0f;
    // Radians per second: with the 0.6 radius the object covers 0.9 units a second.
    float speed = 1.5f;

protected:
    void Tick(float deltaTime) override
    {
        angle += speed * deltaTime;
        const glm::vec3 along(std::cos(angle), 0.0f, std::sin(angle));
        GetTransform().SetPosition(centre + along * radius);
        // The derivative of (cos, 0, sin) is (-sin, 0, cos), so the object faces along its path
        // while speed is positive.
        GetTransform().SetRotation(engine::LookRotation(glm::vec3(-along.z, 0.0f, along.x)));
    }
};

void Shape(engine::Scene& scene, engine::SceneObject& parent, const char* name, const char* mesh, glm::vec3 position,
           glm::vec3 size, glm::vec4 colour)
{
    engine::SceneObject& o = scene.CreateObject(name, &parent);
    o.GetTransform().SetLocalPosition(position);
    auto& r = o.AddComponent<engine::ShapeRenderer>();
    r.mesh = mesh;
    r.size = size;
    r.colour = colour;
}

} // namespace

void AddBenchCrowd(engine::Scene& scene, const engine::render::CameraView& camera, float fieldOfView, float aspect,
                   int count)
{
    // The ground point the camera looks at, and how much ground it sees there.
    glm::vec3 target = camera.position + camera.forward * 20.0f;
    // A level or rising view has no ground point ahead, so it keeps the one 20 units along. From
    // height 10 with forward.y at -0.5 the ray runs 10 / 0.5 = 20 units.
    if (camera.forward.y < -0.05f) {
        target = camera.position + camera.forward * (-camera.position.y / camera.forward.y);
    }
    const float distance = glm::length(target - camera.position);
    const float halfHeight = 0.75f * distance * std::tan(glm::radians(fieldOfView) * 0.5f);
    const float halfWidth = halfHeight * aspect;
    glm::vec3 right = glm::normalize(glm::vec3(camera.right.x, 0.0f, camera.right.z));
    glm::vec3 ahead(-right.z, 0.0f, right.x);
    // Of the two ground perpendiculars, take the one leading up the screen.
    if (glm::dot(ahead, camera.up) < 0.0f) {
        ahead = -ahead;
    }
    // Seen at a slant the far half of the view holds more ground: keep the
    // crowd to a square-ish grid that fits the near, narrower half.
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count) * aspect))));
    const int rows = std::max(1, (count + columns - 1) / columns);
    for (int i = 0; i < count; ++i) {
        const int c = i % columns, r = i / columns;
        const float u = (static_cast<float>(c) + 0.5f) / static_cast<float>(columns) * 2.0f - 1.0f;
        const float v = (static_cast<float>(r) + 0.5f) / static_cast<float>(rows) * 2.0f - 1.0f;
        const glm::vec3 at = target + right * (u * halfWidth * 0.8f) + ahead * (v * halfHeight * 0.55f);
        engine::SceneObject& enemy = scene.CreateObject("Enemy " + std::to_string(i));
        enemy.SetTag("Enemy");
        enemy.GetTransform().SetPosition(at);
        auto& animator = enemy.AddComponent<engine::Animator>();
        animator.states = {"Run 0.6"};
        auto& walker = enemy.AddComponent<BenchWalker>();
        // Tick overwrites the position set above, so without this the figure would circle the
        // world origin.
        walker.centre = at;
        walker.angle = static_cast<float>(i) * 0.7f;
        const glm::vec4 skin(0.85f, 0.25f + 0.1f * static_cast<float>(i % 3), 0.2f, 1.0f);
        Shape(scene, enemy, "Body", "capsule", {0.0f, 0.85f, 0.0f}, {0.45f, 0.9f, 0.35f}, skin);
        Shape(scene, enemy, "Head", "sphere", {0.0f, 1.45f, 0.0f}, {0.32f, 0.32f, 0.32f}, {0.95f, 0.8f, 0.65f, 1.0f});
        Shape(scene, enemy, "LegL", "box", {-0.12f, 0.25f, 0.0f}, {0.15f, 0.5f, 0.15f}, {0.25f, 0.22f, 0.2f, 1.0f});
        Shape(scene, enemy, "LegR", "box", {0.12f, 0.25f, 0.0f}, {0.15f, 0.5f, 0.15f}, {0.25f, 0.22f, 0.2f, 1.0f});
        Shape(scene, enemy, "Gun", "box", {0.25f, 0.95f, 0.2f}, {0.08f, 0.08f, 0.45f}, {0.2f, 0.2f, 0.22f, 1.0f});
    }
}

} // namespace app
