#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

/// Conventions of the engine on top of GLM.
///
/// Axes: y is up, z is forward, x is right (a right-handed frame: x × y = z).
/// An unrotated object faces +z with its top towards +y.
///
/// Yaw: degrees about the vertical axis in [0, 360), 0 along world +z and 90
/// along world +x, so a yaw turns +z towards +x (seen from above, clockwise).
namespace engine {

/// World up, +y.
inline constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
/// World forward, +z: the direction an unrotated object faces.
inline constexpr glm::vec3 kForward{0.0f, 0.0f, 1.0f};
/// World right, +x.
inline constexpr glm::vec3 kRight{1.0f, 0.0f, 0.0f};

/// Directions of this length or less count as no direction at all.
inline constexpr float kDirectionEpsilon = 1e-5f;

/// `value` limited to 0..1.
float Clamp01(float value);

/// The yaw of a direction in degrees, in [0, 360): atan2(x, z). Only the
/// horizontal part counts; a vertical or zero direction gives 0.
float Yaw(glm::vec3 direction);

/// The yaw of the rotation's forward vector.
float YawOf(glm::quat rotation);

/// The rotation by `degrees` of yaw about world up.
glm::quat YawRotation(float degrees);

/// The rotation as Euler degrees [x, y, z] of the content notation (turned
/// about y, then pitched about x, then rolled about z: q = yaw * pitch * roll),
/// each brought into [0, 360). z is the roll about the object's facing axis.
glm::vec3 EulerDegrees(glm::quat rotation);

/// The rotation by `degrees` about the facing axis (+z).
glm::quat RollRotation(float degrees);

/// The rotation applied to +z: where an object with this rotation faces.
glm::vec3 Forward(glm::quat rotation);

/// The rotation whose forward (+z) points along `direction` and whose up is
/// as close to `up` as it can be, so that its right (+x) stays perpendicular
/// to `up` (no roll). Identity when `direction` has length kDirectionEpsilon
/// or less. When `direction` is parallel to `up`, the rotation is the one
/// reached by pitching straight up or down from facing +z.
glm::quat LookRotation(glm::vec3 direction, glm::vec3 up = kUp);

/// Spherical interpolation from a to b along the shorter arc, with t clamped
/// to 0..1: exactly a at t <= 0 and exactly b at t >= 1.
glm::quat Slerp(glm::quat a, glm::quat b, float t);

/// Spherical interpolation of two positions taken as vectors from the world
/// origin: with t clamped to 0..1 the direction turns from a's towards b's by
/// that fraction of the angle between them and the length goes linearly from
/// |a| to |b|. Exactly a at t <= 0 and exactly b at t >= 1. When either is a
/// zero vector the result is the straight blend; opposite vectors turn about
/// world up (through the horizontal plane) unless they are vertical, then
/// about +x.
glm::vec3 SlerpPosition(glm::vec3 a, glm::vec3 b, float t);

/// `current` moved straight towards `target` by at most `maxDelta` (a negative
/// maxDelta counts as 0); lands exactly on target when it is that close.
glm::vec3 MoveTowards(glm::vec3 current, glm::vec3 target, float maxDelta);

} // namespace engine
