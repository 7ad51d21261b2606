#include "platform/render/Meshes.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

class Builder {
public:
    explicit Builder(MeshData& mesh) : mesh_(mesh) {}

    uint32_t Vertex(glm::vec3 p, glm::vec3 n, float cap = 0.0f)
    {
        mesh_.vertices.push_back(MeshVertex{p, n, cap});
        return static_cast<uint32_t>(mesh_.vertices.size() - 1);
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c) { mesh_.indices.insert(mesh_.indices.end(), {a, b, c}); }
    /// a b c d counter-clockwise seen from outside.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

private:
    MeshData& mesh_;
};

glm::vec3 Ring(int i, int segments, float radius, float y)
{
    const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
    return {radius * std::sin(a), y, radius * std::cos(a)};
}

void Box(Builder& b)
{
    // Each face: its normal and two in-face axes u, v with u × v = normal.
    const glm::vec3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (glm::vec3 n : normals) {
        glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        glm::vec3 v = glm::cross(n, u);
        u = glm::cross(v, n);
        const glm::vec3 c = n * 0.5f;
        uint32_t i0 = b.Vertex(c - u * 0.5f - v * 0.5f, n);
        uint32_t i1 = b.Vertex(c + u * 0.5f - v * 0.5f, n);
        uint32_t i2 = b.Vertex(c + u * 0.5f + v * 0.5f, n);
        uint32_t i3 = b.Vertex(c - u * 0.5f + v * 0.5f, n);
        b.Quad(i0, i1, i2, i3);
    }
}

/// Latitude rings of a sphere of diameter 1 from `fromRing` to `toRing`
/// (0 the north pole, `rings` the south pole), tagged with `cap`.
void SphereBand(Builder& b, int segments, int rings, int fromRing, int toRing, float cap)
{
    std::vector<uint32_t> previous;
    for (int r = fromRing; r <= toRing; ++r) {
        const float polar = glm::pi<float>() * static_cast<float>(r) / static_cast<float>(rings);
        const float y = 0.5f * std::cos(polar);
        const float radius = 0.5f * std::sin(polar);
        std::vector<uint32_t> ring;
        for (int i = 0; i <= segments; ++i) {
            glm::vec3 p = Ring(i, segments, radius, y);
            ring.push_back(b.Vertex(p, glm::normalize(p * 2.0f + glm::vec3(0.0f, 1e-9f, 0.0f)), cap));
        }
        if (!previous.empty()) {
            for (int i = 0; i < segments; ++i) {
                // previous is above ring; going round with i turns +z towards +x.
                const uint32_t a = previous[i], bb = previous[i + 1], c = ring[i + 1], d = ring[i];
                if (r - 1 == 0) {
                    b.Triangle(a, d, c);
                } else if (r == rings) {
                    b.Triangle(a, d, bb);
                } else {
                    b.Quad(a, d, c, bb);
                }
            }
        }
        previous = std::move(ring);
    }
}

/// The side of a cylinder of diameter 1 between y0 (bottom) and y1 (top).
void Side(Builder& b, int segments, float y0, float y1, float cap0, float cap1, float slope = 0.0f, float r0 = 0.5f,
          float r1 = 0.5f)
{
    for (int i = 0; i < segments; ++i) {
        glm::vec3 n0 = glm::normalize(Ring(i, segments, 1.0f, slope));
        glm::vec3 n1 = glm::normalize(Ring(i + 1, segments, 1.0f, slope));
        uint32_t a = b.Vertex(Ring(i, segments, r0, y0), n0, cap0);
        uint32_t c = b.Vertex(Ring(i + 1, segments, r0, y0), n1, cap0);
        uint32_t d = b.Vertex(Ring(i + 1, segments, r1, y1), n1, cap1);
        uint32_t e = b.Vertex(Ring(i, segments, r1, y1), n0, cap1);
        b.Quad(a, c, d, e);
    }
}

/// A flat disc of diameter 1 at height y facing up (+1) or down (-1).
void Disc(Builder& b, int segments, float y, float facing)
{
    const glm::vec3 n(0.0f, facing, 0.0f);
    uint32_t centre = b.Vertex(glm::vec3(0.0f, y, 0.0f), n);
    for (int i = 0; i < segments; ++i) {
        uint32_t p = b.Vertex(Ring(i, segments, 0.5f, y), n);
        uint32_t q = b.Vertex(Ring(i + 1, segments, 0.5f, y), n);
        if (facing > 0.0f) {
            b.Triangle(centre, p, q);
        } else {
            b.Triangle(centre, q, p);
        }
    }
}

} // namespace

MeshData BuildMesh(MeshKind kind, int segments)
{
    segments = std::max(segments, 3);
    const int rings = std::max(segments / 2, 2) & ~1; // even, so capsules split at the equator
    MeshData mesh;
    Builder b(mesh);
    switch (kind) {
    case MeshKind::Box:
        Box(b);
        break;
    case MeshKind::Sphere:
        SphereBand(b, segments, rings, 0, rings, 0.0f);
        break;
    case MeshKind::Capsule: {
        // Upper half sphere, the side between the two rims, lower half sphere;
        // every part sits at the equator and `cap` pushes it apart.
        SphereBand(b, segments, rings, 0, rings / 2, 1.0f);
        Side(b, segments, 0.0f, 0.0f, -1.0f, 1.0f);
        SphereBand(b, segments, rings, rings / 2, rings, -1.0f);
        break;
    }
    case MeshKind::Cylinder:
        Side(b, segments, -0.5f, 0.5f, 0.0f, 0.0f);
        Disc(b, segments, 0.5f, 1.0f);
        Disc(b, segments, -0.5f, -1.0f);
        break;
    case MeshKind::Plane: {
        const glm::vec3 n(0.0f, 1.0f, 0.0f);
        uint32_t i0 = b.Vertex({-0.5f, 0.0f, -0.5f}, n);
        uint32_t i1 = b.Vertex({-0.5f, 0.0f, 0.5f}, n);
        uint32_t i2 = b.Vertex({0.5f, 0.0f, 0.5f}, n);
        uint32_t i3 = b.Vertex({0.5f, 0.0f, -0.5f}, n);
        b.Quad(i0, i1, i2, i3);
        break;
    }
    case MeshKind::Cone:
        // The side's normal leans up by the cone's slope (radius 0.5 over height 1).
        Side(b, segments, -0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f);
        Disc(b, segments, -0.5f, -1.0f);
        break;
    }
    return mesh;
}

} // namespace engine::render
