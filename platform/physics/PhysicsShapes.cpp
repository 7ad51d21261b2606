// Exact sphere-overlap and ray tests against collider shapes in world space.
// The queries use these instead of Bullet's narrow phase: they are cheaper for
// one probe, and they give the rule "a ray does not hit a collider that
// contains its origin" exactly.
#include "platform/physics/PhysicsInternal.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::physics {

namespace {

glm::vec3 SafeNormal(glm::vec3 v, glm::vec3 fallback)
{
    float len = glm::length(v);
    return len > 1e-12f ? v / len : fallback;
}

// Entry distance of a ray into a sphere whose inside does not hold the origin.
bool RaySphere(glm::vec3 origin, glm::vec3 dir, glm::vec3 centre, float radius, float& t)
{
    // From the point of closest approach rather than the quadratic's
    // coefficients, which lose all precision far from the sphere.
    glm::vec3 oc = origin - centre;
    float along = -glm::dot(oc, dir);
    glm::vec3 miss = oc + dir * along;
    float h = radius * radius - glm::dot(miss, miss);
    if (h < 0.0f) {
        return false;
    }
    float root = along - std::sqrt(h);
    if (root < 0.0f) {
        return false;
    }
    t = root;
    return true;
}

} // namespace

namespace {

bool RayHitsSphere(const WorldShape& shape, glm::vec3 origin, glm::vec3 dir, float maxDistance, float& distance, glm::vec3& normal)
{
    float r = shape.extents.x;
    glm::vec3 oc = origin - shape.centre;
    if (glm::dot(oc, oc) <= r * r) {
        return false;
    }
    float t;
    if (!RaySphere(origin, dir, shape.centre, r, t) || t > maxDistance) {
        return false;
    }
    distance = t;
    normal = SafeNormal(origin + dir * t - shape.centre, -dir);
    return true;
}

// The entry into the side of a capsule's cylinder (axis from `a`, length
// `len`), if the ray meets it no further than `best`.
bool RayHitsCylinderSide(glm::vec3 origin, glm::vec3 dir, glm::vec3 a, glm::vec3 axis, float len, float r, float& best)
{
    glm::vec3 oa = origin - a;
    glm::vec3 dPerp = dir - axis * glm::dot(dir, axis);
    glm::vec3 oPerp = oa - axis * glm::dot(oa, axis);
    float qa = glm::dot(dPerp, dPerp);
    float qb = glm::dot(dPerp, oPerp);
    float qc = glm::dot(oPerp, oPerp) - r * r;
    float h = qb * qb - qa * qc;
    if (!(qa > 1e-12f && h >= 0.0f)) {
        return false;
    }
    float t = (-qb - std::sqrt(h)) / qa;
    float y = glm::dot(oa + dir * t, axis);
    if (t >= 0.0f && y >= 0.0f && y <= len && t <= best) {
        best = t;
        return true;
    }
    return false;
}

bool RayHitsCapsule(const WorldShape& shape, glm::vec3 origin, glm::vec3 dir, float maxDistance, float& distance, glm::vec3& normal)
{
    float r = shape.extents.x;
    glm::vec3 axis = shape.axes[1];
    glm::vec3 a = shape.centre - axis * shape.extents.y;
    glm::vec3 b = shape.centre + axis * shape.extents.y;
    glm::vec3 inside = origin - ClosestOnSegment(origin, a, b);
    if (glm::dot(inside, inside) <= r * r) {
        return false;
    }
    // The origin is outside every part of the capsule, so its entry is
    // the nearest entry into the two caps and the side of the cylinder.
    float best = maxDistance;
    bool hit = false;
    float t;
    if (RaySphere(origin, dir, a, r, t) && t <= best) {
        best = t;
        hit = true;
    }
    if (RaySphere(origin, dir, b, r, t) && t <= best) {
        best = t;
        hit = true;
    }
    float len = 2.0f * shape.extents.y;
    if (len > 0.0f && RayHitsCylinderSide(origin, dir, a, axis, len, r, best)) {
        hit = true;
    }
    if (!hit) {
        return false;
    }
    distance = best;
    glm::vec3 p = origin + dir * best;
    normal = SafeNormal(p - ClosestOnSegment(p, a, b), -dir);
    return true;
}

bool RayHitsBox(const WorldShape& shape, glm::vec3 origin, glm::vec3 dir, float maxDistance, float& distance, glm::vec3& normal)
{
    // Slabs: the ray enters the box at the latest of its entries into
    // the three slabs and leaves at the earliest exit.
    glm::vec3 rel = origin - shape.centre;
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    int nearAxis = -1;
    float nearSign = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float o = glm::dot(rel, shape.axes[i]);
        float d = glm::dot(dir, shape.axes[i]);
        float e = shape.extents[i];
        if (std::fabs(d) < 1e-12f) {
            if (o < -e || o > e) {
                return false;
            }
            continue;
        }
        float tIn = (d > 0.0f ? -e - o : e - o) / d;
        float tOut = (d > 0.0f ? e - o : -e - o) / d;
        if (tIn > tNear) {
            tNear = tIn;
            nearAxis = i;
            nearSign = d > 0.0f ? -1.0f : 1.0f;
        }
        tFar = std::min(tFar, tOut);
    }
    // No entry, or one at or behind the origin: the box is missed, lies
    // behind, or contains the origin.
    if (nearAxis < 0 || tNear > tFar || tNear <= 0.0f || tNear > maxDistance) {
        return false;
    }
    distance = tNear;
    normal = shape.axes[nearAxis] * nearSign;
    return true;
}

} // namespace

bool RayHits(const WorldShape& shape, glm::vec3 origin, glm::vec3 dir, float maxDistance, float& distance, glm::vec3& normal)
{
    switch (shape.shape) {
    case Collider::Shape::Sphere:
        return RayHitsSphere(shape, origin, dir, maxDistance, distance, normal);
    case Collider::Shape::Capsule:
        return RayHitsCapsule(shape, origin, dir, maxDistance, distance, normal);
    case Collider::Shape::Box:
        return RayHitsBox(shape, origin, dir, maxDistance, distance, normal);
    }
    return false;
}

} // namespace engine::physics
