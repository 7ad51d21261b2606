#pragma once

#include "platform/scene/Scene.h"
#include "platform/shared/ColourTarget.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

/// What the renderer draws for the world: primitive shapes with a material
/// colour of their own, and particle bursts.

namespace engine {

class Registry;

/// A short particle burst the app draws as billboards. Runs on scaled time
/// (it stands still while the game is paused).
class ParticleEffect : public Component {
public:
    /// A look for the renderer: "burst", "explosion", "sparks", "smoke", "glow".
    std::string kind = "burst";
    /// Particle colour; alpha is the opacity.
    glm::vec4 colour{1.0f, 0.8f, 0.3f, 1.0f};
    /// Particle size, world units.
    float size = 0.3f;
    /// Seconds of one burst.
    float duration = 1.0f;
    /// Particles in one burst.
    int count = 16;
    /// How far the particles fly, world units per second.
    float spread = 2.0f;
    /// Bursts again and again until stopped.
    bool loop = false;
    /// Plays each time the object becomes active (cloned explosions play by themselves).
    bool playOnActivate = true;

    /// Starts the burst again from the beginning.
    void Play();
    /// Ends the burst at once.
    void Stop();
    /// From Play until Stop or the end of a burst that does not loop.
    bool IsPlaying() const;
    /// Scaled seconds since the last Play.
    float Elapsed() const { return elapsed_; }
    /// Elapsed / duration, 0..1 (wrapped when looping).
    float Progress() const;

    static void Describe(TypeBuilder<ParticleEffect>& t);

protected:
    void Activated() override;
    void Tick(float deltaTime) override;

private:
    bool playing_ = false;
    float elapsed_ = 0.0f;
};

/// The primitive meshes the renderer knows.
enum class MeshKind : uint8_t { Box, Sphere, Capsule, Cylinder, Plane, Cone };

/// Parses "box", "sphere", "capsule", "cylinder", "plane", "cone"; anything else is a box.
MeshKind ParseMeshKind(std::string_view text);

/// A count several shapes report their changes to, read by whoever keeps
/// what it worked out from them (the renderer, per figure).
using ShapeChanges = std::shared_ptr<std::atomic<uint32_t>>;

/// A primitive shape drawn at its object's transform. Its material colour is
/// its own: changing it changes this renderer only (alpha is the opacity).
///
/// The renderer keeps what it worked out from the shapes of a figure (their
/// placements, boxes and looks) until one of them reports a change. The
/// setters, the tweens (SetColour) and the registry's writes (content,
/// automation, cloning) report one; code that writes a field of a shape in
/// the scene directly calls Changed afterwards.
class ShapeRenderer : public Component, public ColourTarget {
public:
    /// "box", "sphere", "capsule", "cylinder", "plane" or "cone".
    std::string mesh = "box";
    /// The material colour; alpha is the opacity.
    glm::vec4 colour{1.0f};
    /// Size of the shape in local units before the transform's scale.
    glm::vec3 size{1.0f};
    /// Offset of the shape's centre from the object, local units.
    glm::vec3 offset{0.0f};
    /// Whether the renderer draws a blob shadow under it.
    bool castShadow = true;

    glm::vec4 GetColour() const override { return colour; }
    void SetColour(glm::vec4 c) override;
    void SetMesh(std::string name);
    void SetSize(glm::vec3 s);
    void SetOffset(glm::vec3 o);
    void SetCastShadow(bool on);
    MeshKind Mesh() const { return ParseMeshKind(mesh); }

    /// Reports a change of the fields to the count set by ReportTo, if any.
    void Changed();
    /// From now on reports changes to `changes`. A different count it
    /// reported to before is raised once, so that its reader looks again.
    /// Only the reader calls it (const: reading a shape may set it).
    void ReportTo(const ShapeChanges& changes) const;

    static void Describe(TypeBuilder<ShapeRenderer>& t);

private:
    mutable ShapeChanges changes_;
};

/// Registers ParticleEffect and ShapeRenderer under those names.
void RegisterEffectsTypes(Registry& registry);

} // namespace engine
