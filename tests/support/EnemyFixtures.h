#pragma once

#include "GameTestContext.h"

#include "Scripts/Aiming.h"
#include "Scripts/Bullet.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/GameSettings.h"
#include "Scripts/HealthController.h"
#include "Scripts/Keys.h"
#include "Scripts/SpawnGem.h"

#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Ui.h"

#include <cmath>
#include <string>
#include <vector>

/// Small battle scenes for the enemy, spawner, gun and bullet tests: a level
/// root held by the match settings, a player, enemy and bullet templates kept
/// out of the running scene, the gem dropper and the health bar.
namespace enemytest {

inline constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};

/// A battle arena: ground, match settings with a level root, and what the
/// tests ask for on top.
struct Arena : GameTestContext {
    engine::SceneObject* level = nullptr;
    game::GameSettings* settings = nullptr;

    explicit Arena(bool withGround = true)
    {
        // No first-launch tutorial battle in these scenes.
        store.SetInt(game::keys::FIRST_GAME, 1);
        if (withGround) {
            Ground();
        }
        level = &Object("Level");
        engine::SceneObject& s = Object("Settings");
        s.SetActive(false);
        settings = &s.AddComponent<game::GameSettings>();
        settings->tempLevel = level;
        s.SetActive(true);
    }

    void Difficulty(const char* text) { settings->tempHardLevel = text; }
    void PlayerLevel(int level_) { store.SetInt(game::keys::PLAYER_LEVEL, level_); }

    /// The player: tagged "Player", a kinematic capsule standing on the ground.
    engine::SceneObject& Player(glm::vec3 position = glm::vec3(0.0f, 1.0f, 0.0f))
    {
        engine::SceneObject& p = Object("Player", nullptr, position);
        p.SetTag("Player");
        auto& body = p.AddComponent<engine::RigidBody>();
        body.isKinematic = true;
        body.useGravity = false;
        p.AddComponent<engine::CapsuleCollider>();
        return p;
    }

    /// A bare target for the guns: tagged "Enemy" with one static sphere collider.
    engine::SceneObject& Dummy(glm::vec3 position, std::string name = "Dummy", std::string tag = "Enemy")
    {
        engine::SceneObject& d = Object(std::move(name), nullptr, position);
        d.SetTag(std::move(tag));
        d.AddComponent<engine::SphereCollider>().SetRadius(0.5f);
        return d;
    }

    /// An ordinary enemy template, out of the scene: tag "Enemy", body and
    /// capsule, the animated body as first child, the hidden stun marker last.
    engine::SceneObject& EnemyTemplate(std::string name = "Runner", float health = 1.0f, float strike = 0.02f)
    {
        engine::SceneObject& e = Scene().CreateDetached(std::move(name));
        e.SetTag("Enemy");
        auto& body = e.AddComponent<engine::RigidBody>();
        body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
        e.AddComponent<engine::CapsuleCollider>();
        auto& move = e.AddComponent<game::EnemyMove>();
        move.enemyHealth = health;
        move.startDamage = strike;
        engine::SceneObject& model = Scene().CreateDetached("Model", &e);
        model.AddComponent<engine::Animator>().parameters = {"bool isRun", "trigger Attack", "trigger Death"};
        engine::SceneObject& marker = Scene().CreateDetached("Stun", &e);
        marker.SetActive(false);
        return e;
    }

    /// A live enemy cloned from `tmpl` (a fresh runner template when null).
    engine::SceneObject& Enemy(glm::vec3 position, engine::SceneObject* tmpl = nullptr)
    {
        if (tmpl == nullptr) {
            tmpl = &EnemyTemplate();
        }
        return Scene().Clone(*tmpl, position, kNoRotation);
    }

    /// `count` enemies cloned from `tmpl` under the level root, on rings round
    /// the origin from 6 units out, 2.2 apart on and between the rings, so
    /// that none starts inside another (the benchmarks' crowd). Returns the
    /// radius of the ring after the last.
    float EnemyRings(int count, engine::SceneObject& tmpl)
    {
        constexpr float kSpacing = 2.2f;
        constexpr float kInner = 6.0f;
        constexpr float kTurn = 2.0f * 3.14159265f;
        float outer = kInner;
        int placed = 0;
        for (int ring = 0; placed < count; ++ring) {
            const float radius = kInner + kSpacing * static_cast<float>(ring);
            const int around = static_cast<int>(kTurn * radius / kSpacing);
            for (int i = 0; i < around && placed < count; ++i, ++placed) {
                const float a = kTurn * static_cast<float>(i) / static_cast<float>(around);
                Enemy(glm::vec3(radius * std::sin(a), 1.0f, radius * std::cos(a)), &tmpl).SetParent(level, true);
            }
            outer = radius + kSpacing;
        }
        return outer;
    }

    /// A bullet template, out of the scene: a light body without gravity, a
    /// small sphere and a Bullet.
    engine::SceneObject& BulletTemplate(bool isPlayer = true, float damage = 0.0f)
    {
        engine::SceneObject& b = Scene().CreateDetached("Bullet");
        auto& body = b.AddComponent<engine::RigidBody>();
        body.useGravity = false;
        auto& shape = b.AddComponent<engine::SphereCollider>();
        shape.SetRadius(0.1f);
        // Muzzle rays look past bullets in flight.
        shape.layerGroup = static_cast<int>(game::aiming::kRayIgnoredLayer);
        auto& bullet = b.AddComponent<game::Bullet>();
        bullet.isPlayer = isPlayer;
        bullet.damage = damage;
        return b;
    }

    /// The gem dropper with a gem template tagged "Gem".
    game::SpawnGem& Gems()
    {
        engine::SceneObject& tmpl = Scene().CreateDetached("GemTemplate");
        tmpl.SetTag("Gem");
        tmpl.SetActive(false);
        engine::SceneObject& o = Object("Gems");
        o.SetActive(false);
        auto& gems = o.AddComponent<game::SpawnGem>();
        gems.gem = tmpl;
        o.SetActive(true);
        return gems;
    }
    /// Gems lying in the scene.
    size_t GemCount() const { return scene->FindAllWithTag("Gem").size(); }

    /// The player's health bar, full.
    engine::Image& HealthBar()
    {
        engine::SceneObject& o = Object("Health");
        o.SetActive(false);
        auto& bar = Object("Bar", &o).AddComponent<engine::Image>();
        bar.SetFillAmount(1.0f);
        o.AddComponent<game::HealthController>().health = &bar;
        o.SetActive(true);
        return bar;
    }

    /// Every live bullet in the scene.
    std::vector<game::Bullet*> Bullets() const { return scene->FindAll<game::Bullet>(); }

    /// Runs frames until `done` holds or `maxFrames` have run; returns the frames run.
    template <class F>
    int FramesUntil(F done, int maxFrames)
    {
        for (int i = 1; i <= maxFrames; ++i) {
            Frame();
            if (done()) {
                return i;
            }
        }
        return -1;
    }
};

} // namespace enemytest
