#pragma once

#include "EnemyFixtures.h"

#include "Scripts/BombMove.h"
#include "Scripts/BossMove.h"
#include "Scripts/Gas.h"
#include "Scripts/HelicopterAttack.h"
#include "Scripts/KamikazeExplode.h"
#include "Scripts/ManExplode.h"
#include "Scripts/SupportGranade.h"
#include "Scripts/SupportMove.h"
#include "Scripts/TowerDisable.h"
#include "Scripts/TuretHealth.h"

#include "platform/effects/Effects.h"

#include <string>

/// Small scenes for the allied units and the explosive enemies, on top of the
/// enemy arena: the turret, the helicopter, kamikazes and their templates,
/// each out of the running scene until a test clones it.
namespace alliestest {

using enemytest::kNoRotation;

struct Allies : enemytest::Arena {
    using Arena::Arena;

    /// An effect template (out of the scene) whose clones are tagged `tag`, to count them.
    engine::SceneObject& EffectTemplate(const std::string& tag)
    {
        engine::SceneObject& e = Scene().CreateDetached(tag + "Effect");
        e.SetTag(tag);
        e.AddComponent<engine::ParticleEffect>().playOnActivate = false;
        return e;
    }

    /// The turret: tagged "Turet", a solid box, a trigger zone of `zone`
    /// radius, a hit effect and a full health bar, standing at `position`.
    game::TuretHealth& Turret(glm::vec3 position, float zone = 3.0f)
    {
        engine::SceneObject& t = Object("Turret", nullptr, position);
        t.SetActive(false);
        t.SetTag("Turet");
        t.AddComponent<engine::BoxCollider>().SetSize(glm::vec3(1.6f, 2.0f, 1.6f));
        auto& trigger = t.AddComponent<engine::SphereCollider>();
        trigger.SetRadius(zone);
        trigger.SetTrigger(true);
        auto& health = t.AddComponent<game::TuretHealth>();
        engine::SceneObject& hit = Object("Hit", &t, position);
        hit.SetActive(false);
        auto& lights = hit.AddComponent<engine::ParticleEffect>();
        lights.playOnActivate = false;
        health.lights = &lights;
        auto& bar = Object("Bar", &t, position).AddComponent<engine::Image>();
        bar.SetFillAmount(1.0f);
        health.health = &bar;
        t.SetActive(true);
        return health;
    }

    /// A kamikaze template: an ordinary enemy with isKamikaze set and a
    /// KamikazeExplode whose explosion clones are tagged "Blast"; its children
    /// are the body, the hidden piece (a body and a small sphere) and the
    /// stun marker.
    engine::SceneObject& KamikazeTemplate(float speed = 6.0f)
    {
        engine::SceneObject& k = Scene().CreateDetached("Kamikaze");
        k.SetTag("Enemy");
        auto& body = k.AddComponent<engine::RigidBody>();
        body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
        k.AddComponent<engine::CapsuleCollider>();
        auto& move = k.AddComponent<game::EnemyMove>();
        move.isKamikaze = true;
        move.speed = speed;
        k.AddComponent<game::KamikazeExplode>().explode = EffectTemplate("Blast").GetComponent<engine::ParticleEffect>();
        engine::SceneObject& model = Scene().CreateDetached("Model", &k);
        model.AddComponent<engine::Animator>().parameters = {"bool isRun", "trigger Attack", "trigger Death"};
        engine::SceneObject& piece = Scene().CreateDetached("Piece", &k);
        piece.SetTag("Piece");
        piece.SetActive(false);
        piece.GetTransform().SetLocalPosition(glm::vec3(0.0f, 0.5f, -0.3f));
        piece.GetTransform().SetLocalRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
        piece.AddComponent<engine::RigidBody>();
        auto& shape = piece.AddComponent<engine::SphereCollider>();
        shape.SetRadius(0.2f);
        shape.layerGroup = 2;
        shape.layerMask = 1;
        Scene().CreateDetached("Stun", &k).SetActive(false);
        return k;
    }

    /// Every live object tagged `tag`.
    size_t Count(const char* tag) const { return scene->FindAllWithTag(tag).size(); }
};

} // namespace alliestest
