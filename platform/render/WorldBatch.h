#pragma once

#include "platform/render/Meshes.h"
#include "platform/render/View.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <memory>
#include <vector>

/// What the world pass draws in one frame, gathered from the scene without
/// touching the GPU: one list of instances per mesh kind (opaque and
/// see-through apart), blob shadows and particle billboards. The renderer
/// draws each non-empty list with one instanced draw call, so the number of
/// draw calls does not depend on how many objects there are.
///
/// Shapes: every live ShapeRenderer (active object, enabled) whose colour has
/// some opacity, in the order of a walk of the scene (roots in order, an
/// object's components before its children). Its matrix is the object's world matrix, moved by the pose
/// of the nearest Animator at or above it (see Poses.h), then by `offset`;
/// `size` goes to the shader separately so that capsules keep round caps.
/// Alpha below 1 puts a shape in the see-through list (drawn after the
/// opaque ones, far to near, without writing depth).
///
/// Figures (the shapes of one posed Animator, the nearest at or above them)
/// are handled as a whole before any per-shape work:
///   - culling: a sphere round the posed figure (its box with the limbs still,
///     grown by their reach times the swing) is tested against the view; a
///     figure that is out of view and whose blob shadow cannot reach the view
///     either is left out whole (its shapes count as culled). One wholly in
///     view draws every shape; otherwise every shape is still tested on its
///     own, so a figure straddling the edge keeps the shapes that show.
///   - level of detail, from the share of the picture's height the figure's
///     sphere covers (DetailFor): Full draws every shape with swinging limbs;
///     Reduced keeps the limbs still and leaves out the parts smaller than
///     half the figure's largest; Minimal draws the largest part alone.
///     Parts left out cast no shadow either.
///   - pose sharing: the pose of a motion at a state time is worked out once
///     per frame and shared by every figure in that motion at that time.
///   - what is kept: the WorldFrame keeps a walk of the scene (SceneWalk.h)
///     and each figure's shapes, their fields, placements and boxes, held by
///     the objects' StructureRevision and Revision and by the count the
///     figure's shapes report their changes to (ShapeRenderer::ReportTo; see
///     docs/architecture.md); the frame is the same as one gathered afresh.
/// Shapes outside any figure, or under an Animator whose state has no
/// motion, are placed and culled one by one.
///
/// Shadows: one soft blob on the ground (y = 0) per shadow group: the shapes
/// under the nearest object at or above them that carries an Animator or a
/// RigidBody share one blob, other objects get one each. A blob covers the
/// group's footprint and fades as the group's lowest point rises; shapes with
/// castShadow off, planes and shapes lying at or below the ground cast none.
///
/// Particles: every playing ParticleEffect as `count` billboards whose paths
/// come from a hash of the effect and the particle, so a burst looks the
/// same every time; their look depends on `kind` (burst, explosion, sparks,
/// smoke, glow).

namespace engine {
class Scene;
}

namespace engine::render {

/// BuildWorld's working lists, kept from frame to frame (WorldBatch.cpp).
struct WorldScratch;

/// Threads a gather uses unless WorldFrame::threads says otherwise. Two: on a
/// machine whose cores are busy (the software driver's own threads, other
/// programs) more threads wait for a core more than they gain.
inline constexpr int kDefaultGatherThreads = 2;

/// How much of a figure is drawn (see the header comment).
enum class Detail : unsigned char { Full, Reduced, Minimal };

/// A figure covering at least this share of the picture's height is drawn in full...
inline constexpr float kFullDetailShare = 0.04f;
/// ... and one below this share as its largest part only.
inline constexpr float kMinimalDetailShare = 0.015f;

/// The level of detail for a figure covering `share` of the picture's height.
Detail DetailFor(float share);

/// The share of the picture's height a sphere covers (its diameter seen at
/// its centre's distance); large when the camera is inside or near it.
float ScreenShare(const CameraView& camera, glm::vec3 centre, float radius);

struct ShapeInstance {
    glm::mat4 model{1.0f};
    glm::vec4 colour{1.0f};
    /// xyz: the shape's size; w: squared distance to the camera (sorting).
    glm::vec4 size{1.0f};
};

struct ShadowInstance {
    /// x, z of the centre and the half extents along world x and z.
    glm::vec4 centreExtent{0.0f};
    /// x: height of the blob, y: its opacity.
    glm::vec4 heightAlpha{0.0f};
};

struct ParticleInstance {
    /// xyz: world position, w: size (world units).
    glm::vec4 positionSize{0.0f};
    /// Premultiplied colour; alpha 0 with some colour adds light (glow).
    glm::vec4 colour{0.0f};
};

struct WorldFrame {
    CameraView camera;
    std::array<std::vector<ShapeInstance>, kMeshKindCount> opaque;
    std::array<std::vector<ShapeInstance>, kMeshKindCount> transparent;
    std::vector<ShadowInstance> shadows;
    std::vector<ParticleInstance> particles;
    /// Shapes left out because they were outside the view.
    size_t culled = 0;
    /// Shapes left out by the level of detail of their figure.
    size_t simplified = 0;
    /// Distinct poses worked out (figures in the same motion and time share one).
    size_t poseSamples = 0;
    /// Objects the walk of the scene looked at (the others were in subtrees
    /// that had not changed since the last gather into this frame).
    size_t walked = 0;
    /// Figures whose shapes were looked up in the scene again.
    size_t refound = 0;
    /// Threads the gather may use, the calling one included (0: the default).
    /// The output is the same whatever the number.
    int threads = 0;
    /// Made by the first BuildWorld into this frame, reused by the next.
    std::shared_ptr<WorldScratch> scratch;

    void Clear();
    size_t ShapeCount() const;
    /// Draw calls the world pass needs: one per non-empty list.
    int DrawCalls() const;
};

/// Gathers the frame (see the header comment). `out` is cleared first; its
/// storage is reused from frame to frame.
void BuildWorld(const Scene& scene, const CameraView& camera, WorldFrame& out);

/// The six planes of a view-projection matrix (inside: dot(plane.xyz, p) + w >= 0).
std::array<glm::vec4, 6> FrustumPlanes(const glm::mat4& viewProjection);
/// Whether a sphere touches the inside of all six planes.
bool SphereVisible(const std::array<glm::vec4, 6>& planes, glm::vec3 centre, float radius);

} // namespace engine::render
