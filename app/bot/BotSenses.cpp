#include "app/bot/BotSenses.h"

#include "Scripts/BossMove.h"
#include "Scripts/Granade.h"
#include "Scripts/ParashuteGround.h"
#include "platform/physics/Physics.h"

#include <glm/geometric.hpp>

namespace app::bot {

namespace {

glm::vec2 Flat(const engine::SceneObject& object)
{
    const glm::vec3 p = object.GetTransform().Position();
    return {p.x, p.z};
}

// Free distance along each heading at body height, up to kLookAhead: static
// colliders (walls, obstacles, the arena's bounds) that are not triggers.
void MeasureClearance(const engine::Scene& scene, glm::vec3 from, Situation& s)
{
    s.clearance.fill(kLookAhead);
    const engine::PhysicsWorld* world = engine::PhysicsWorld::Of(scene);
    if (world == nullptr) {
        return;
    }
    for (int i = 0; i < kHeadings; ++i) {
        const glm::vec2 d = Heading(i);
        engine::RaycastHit hit;
        glm::vec3 origin{from.x, 1.0f, from.z};
        float travelled = 0.0f;
        // Look past triggers and moving bodies (enemies, gems): only what stands still blocks.
        while (travelled < kLookAhead &&
               world->Raycast(origin, glm::vec3(d.x, 0.0f, d.y), hit, kLookAhead - travelled)) {
            if (hit.body == nullptr && hit.collider != nullptr && !hit.collider->isTrigger) {
                s.clearance[static_cast<size_t>(i)] = travelled + hit.distance;
                break;
            }
            travelled += hit.distance + 0.05f;
            origin = glm::vec3(from.x + d.x * travelled, 1.0f, from.z + d.y * travelled);
        }
    }
}

} // namespace

// Grenades that have landed: their bodies turn kinematic on the ground.
std::vector<glm::vec2> LandedGrenades(const engine::Scene& scene)
{
    std::vector<glm::vec2> out;
    for (game::Granade* grenade : scene.FindAll<game::Granade>()) {
        const auto* body = grenade->Object().GetComponent<engine::RigidBody>();
        if (body != nullptr && body->IsKinematic()) {
            out.push_back(Flat(grenade->Object()));
        }
    }
    return out;
}

Situation Look(const engine::Scene& scene, const engine::SceneObject& player, glm::vec2 previous)
{
    Situation s;
    s.player = Flat(player);
    s.previous = previous;
    for (engine::SceneObject* enemy : scene.FindAllWithTag("Enemy")) {
        if (enemy->GetComponent<game::BossMove>() != nullptr) {
            s.bosses.push_back(Flat(*enemy));
        } else {
            s.enemies.push_back(Flat(*enemy));
            const auto* body = enemy->GetComponent<engine::RigidBody>();
            const glm::vec3 v = body != nullptr ? body->Velocity() : glm::vec3(0.0f);
            s.enemyVelocities.emplace_back(v.x, v.z);
        }
    }
    s.grenades = LandedGrenades(scene);
    for (const char* tag : {"Gem", "BigGem"}) {
        for (engine::SceneObject* gem : scene.FindAllWithTag(tag)) {
            s.gems.push_back(Flat(*gem));
        }
    }
    for (game::ParashuteGround* crate : scene.FindAll<game::ParashuteGround>()) {
        s.crates.push_back(Flat(crate->Object()));
    }
    MeasureClearance(scene, player.GetTransform().Position(), s);
    return s;
}

std::string KindOf(const engine::SceneObject& object)
{
    std::string name = object.Name();
    const size_t cut = name.find_first_of(" (#");
    return cut == std::string::npos ? name : name.substr(0, cut);
}

std::string LikelyHarm(const engine::Scene& scene, glm::vec2 player, const std::vector<glm::vec2>& grenadesBefore)
{
    for (glm::vec2 g : grenadesBefore) {
        if (glm::length(g - player) < 4.0f) {
            return "grenade";
        }
    }
    const engine::SceneObject* nearest = nullptr;
    float best = 4.5f;
    for (engine::SceneObject* enemy : scene.FindAllWithTag("Enemy")) {
        const float d = glm::length(Flat(*enemy) - player);
        if (d < best) {
            best = d;
            nearest = enemy;
        }
    }
    return nearest != nullptr ? KindOf(*nearest) : "shot";
}

} // namespace app::bot
