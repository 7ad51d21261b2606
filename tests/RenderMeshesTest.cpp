#include "platform/render/Meshes.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <cmath>

namespace {

using engine::MeshKind;
using engine::render::BuildMesh;
using engine::render::MeshData;

struct MeshCase {
    MeshKind kind;
    const char* name;
    /// The volume the mesh encloses (0 for the open plane).
    float volume;
};

class RenderMesh : public testing::TestWithParam<MeshCase> {};

/// The signed volume enclosed by the triangles (positive when they wind
/// outwards), by the divergence theorem.
float SignedVolume(const MeshData& mesh)
{
    float v = 0.0f;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const glm::vec3 a = mesh.vertices[mesh.indices[i]].position;
        const glm::vec3 b = mesh.vertices[mesh.indices[i + 1]].position;
        const glm::vec3 c = mesh.vertices[mesh.indices[i + 2]].position;
        v += glm::dot(a, glm::cross(b, c)) / 6.0f;
    }
    return v;
}

TEST_P(RenderMesh, FitsTheUnitBoxWithUnitNormals)
{
    const MeshData mesh = BuildMesh(GetParam().kind);
    ASSERT_FALSE(mesh.indices.empty());
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    for (uint32_t index : mesh.indices) {
        ASSERT_LT(index, mesh.vertices.size());
    }
    for (const auto& v : mesh.vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_LE(std::abs(v.position[axis]), 0.5f + 1e-5f);
        }
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    }
}

TEST_P(RenderMesh, TrianglesWindTowardsTheirNormals)
{
    const MeshData mesh = BuildMesh(GetParam().kind);
    int checked = 0;
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        const auto& a = mesh.vertices[mesh.indices[i]];
        const auto& b = mesh.vertices[mesh.indices[i + 1]];
        const auto& c = mesh.vertices[mesh.indices[i + 2]];
        const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        if (glm::length(face) < 1e-7f) {
            continue; // the capsule's side is flat until the shader stretches it
        }
        EXPECT_GT(glm::dot(face, a.normal + b.normal + c.normal), 0.0f) << GetParam().name << " triangle " << i / 3;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

class RenderClosedMesh : public testing::TestWithParam<MeshCase> {};

TEST_P(RenderClosedMesh, EnclosesItsVolume)
{
    // Outward winding gives a positive volume, and a hole would lose some.
    // Tessellation loses a little of a round volume; 5% covers 20 segments.
    const MeshCase& c = GetParam();
    EXPECT_NEAR(SignedVolume(BuildMesh(c.kind)), c.volume, c.volume * 0.05f) << c.name;
}

const MeshCase kClosedMeshes[] = {{MeshKind::Box, "box", 1.0f},
                                  {MeshKind::Sphere, "sphere", glm::pi<float>() / 6.0f},
                                  // the capsule's base mesh is a sphere: its side has no height yet
                                  {MeshKind::Capsule, "capsule", glm::pi<float>() / 6.0f},
                                  {MeshKind::Cylinder, "cylinder", glm::pi<float>() / 4.0f},
                                  {MeshKind::Cone, "cone", glm::pi<float>() / 12.0f}};

INSTANTIATE_TEST_SUITE_P(Kinds, RenderClosedMesh, testing::ValuesIn(kClosedMeshes),
                         [](const testing::TestParamInfo<MeshCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(Kinds, RenderMesh,
                         testing::Values(MeshCase{MeshKind::Box, "box", 1.0f},
                                         MeshCase{MeshKind::Sphere, "sphere", glm::pi<float>() / 6.0f},
                                         // the capsule's base mesh is a sphere: its side has no height yet
                                         MeshCase{MeshKind::Capsule, "capsule", glm::pi<float>() / 6.0f},
                                         MeshCase{MeshKind::Cylinder, "cylinder", glm::pi<float>() / 4.0f},
                                         MeshCase{MeshKind::Plane, "plane", 0.0f},
                                         MeshCase{MeshKind::Cone, "cone", glm::pi<float>() / 12.0f}),
                         [](const testing::TestParamInfo<MeshCase>& p) { return std::string(p.param.name); });

TEST(RenderMeshCapsule, CapsSplitAtTheEquator)
{
    // The shader pushes the upper cap up and the lower one down: a vertex on
    // the wrong side would fold the capsule through itself.
    const MeshData mesh = BuildMesh(MeshKind::Capsule);
    int upper = 0, lower = 0;
    for (const auto& v : mesh.vertices) {
        EXPECT_NE(v.cap, 0.0f);
        if (v.cap > 0.0f) {
            EXPECT_GE(v.position.y, -1e-6f);
            ++upper;
        } else {
            EXPECT_LE(v.position.y, 1e-6f);
            ++lower;
        }
    }
    EXPECT_GT(upper, 0);
    EXPECT_EQ(upper, lower);
}

TEST(RenderMeshPlane, FacesUp)
{
    const MeshData mesh = BuildMesh(MeshKind::Plane);
    for (const auto& v : mesh.vertices) {
        EXPECT_EQ(v.position.y, 0.0f);
        EXPECT_EQ(v.normal, glm::vec3(0.0f, 1.0f, 0.0f));
    }
}

} // namespace
