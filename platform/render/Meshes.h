#pragma once

#include "platform/effects/Effects.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

/// The primitive meshes of ShapeRenderer, built once at start. Every mesh fits
/// the unit box centred on the origin (-0.5..0.5 on each axis) and is scaled by
/// the renderer's `size` in the vertex shader:
///   box       the unit cube
///   sphere    diameter 1
///   capsule   see `cap`: the caps stay round whatever the size
///   cylinder  diameter 1, height 1, axis y
///   plane     the unit square at y = 0 facing +y (size.y is unused)
///   cone      base of diameter 1 at y = -0.5, apex at y = +0.5
/// Triangles wind counter-clockwise seen from outside in the engine's
/// right-handed frame: cross(b - a, c - a) points along the outward normal.

namespace engine::render {

struct MeshVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    /// Capsules only: -1 for the lower cap and the lower rim of the side, +1
    /// for the upper ones, 0 elsewhere. The shader shapes a capsule of size s
    /// with radius r = min(s.x, s.z) / 2 as
    ///     x = p.x·s.x, z = p.z·s.z, y = p.y·2r + cap·max(0, s.y/2 - r)
    /// where p lies on the sphere of diameter 1 (the side's rims at y = 0).
    float cap = 0.0f;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

/// Every mesh kind, in MeshKind order.
inline constexpr MeshKind kMeshKinds[] = {MeshKind::Box,   MeshKind::Sphere, MeshKind::Capsule,
                                          MeshKind::Cylinder, MeshKind::Plane, MeshKind::Cone};
inline constexpr int kMeshKindCount = 6;

/// The mesh of a kind, with `segments` steps around the vertical axis for the
/// round ones (at least 3).
MeshData BuildMesh(MeshKind kind, int segments = 20);

} // namespace engine::render
