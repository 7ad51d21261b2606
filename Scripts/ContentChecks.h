#pragma once

#include "platform/content/Content.h"
#include "platform/scene/Scene.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {
class Animator;
class Collider;
} // namespace engine

/// What the components' content checks share (TypeBuilder::Check): walking
/// a file, quoting names in messages, and the contracts several components
/// hold in common.
namespace game::checks {

/// `text` in double quotes, for names in messages.
std::string Quoted(std::string_view text);

/// Every object of the subtree, parents before children, in document order.
void WalkObjects(const engine::SceneObject& object, const std::function<void(const engine::SceneObject&)>& visit);

/// Every object of the file, parents before children, in document order.
void WalkFile(const engine::ContentCheck& check, const std::function<void(const engine::SceneObject&)>& visit);

/// The object's first collider of any shape, or nullptr.
const engine::Collider* FirstCollider(const engine::SceneObject& object);

/// True when the object carries a collider of any shape.
bool HasCollider(const engine::SceneObject& object);

/// The state machine on the first child, where enemies and bosses keep it.
const engine::Animator* FirstChildAnimator(const engine::SceneObject& object);

/// Names of `wanted` that the state machine neither declares nor uses, quoted
/// and separated by ", "; empty when it has them all.
std::string MissingParameters(const engine::Animator& animator, std::initializer_list<const char*> wanted);

/// Whether a button in the subtree of `root` has a binding whose operation ends with `operation`.
bool HasButtonCalling(const engine::SceneObject& root, std::string_view operation);

/// The contract of a gun's projectile template `field`: it is set, has a
/// RigidBody, carries a Bullet when `needsBullet`, and a Bullet's colliders
/// sit in the layer that muzzle rays look past, or a gun's own shots would
/// block its line test.
void CheckProjectile(engine::ContentCheck& check, const engine::Component& gun, const engine::SceneObject* projectile,
                     bool needsBullet, std::string_view field);

} // namespace game::checks
