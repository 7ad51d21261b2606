/*
 * Holds the state behind two drawable components; nothing here draws. ParticleEffect is a clock:
 * Play resets it, Tick advances it, and IsPlaying and Progress are worked out from the elapsed
 * time on demand. ShapeRenderer stores its look and raises a shared counter after a change, so
 * that a reader can compare counts instead of fields. Registration wraps the registry's writers so
 * that they raise the counter too.
 */
#include "platform/effects/Effects.h"

#include <cmath>
#include <utility>

namespace engine {

// ---- ParticleEffect ----------------------------------------------------------------------

void ParticleEffect::Play()
{
    playing_ = true;
    elapsed_ = 0.0f;
    // Tick puts a stopped effect to sleep, so without this a replayed one would not advance.
    Wake();
}

void ParticleEffect::Stop()
{
    playing_ = false;
}

bool ParticleEffect::IsPlaying() const
{
    // The end of a single burst is found by comparing times; playing_ itself stays true until
    // Stop.
    return playing_ && (loop || elapsed_ < duration);
}

float ParticleEffect::Progress() const
{
    // Guards the division below; an effect without a duration counts as finished.
    if (duration <= 0.0f) {
        return 1.0f;
    }
    const float t = elapsed_ / duration;
    if (loop) {
        // Keeps the fraction of the current round: with a duration of 2, an elapsed time of 5
        // gives 2.5 and so 0.5.
        return t - std::floor(t);
    }
    return t < 1.0f ? t : 1.0f;
}

void ParticleEffect::Activated()
{
    if (playOnActivate) {
        Play();
    }
}

void ParticleEffect::Tick(float deltaTime)
{
    if (playing_) {
        elapsed_ += deltaTime;
    } else {
        // Stopped: nothing runs until the next Play.
        Sleep();
    }
}

void ParticleEffect::Describe(TypeBuilder<ParticleEffect>& t)
{
    t.Field("kind", &ParticleEffect::kind)
        .Field("colour", &ParticleEffect::colour)
        .Field("size", &ParticleEffect::size)
        .Field("duration", &ParticleEffect::duration)
        .Field("count", &ParticleEffect::count)
        .Field("spread", &ParticleEffect::spread)
        .Field("loop", &ParticleEffect::loop)
        .Field("playOnActivate", &ParticleEffect::playOnActivate);
    t.Operation("Play", &ParticleEffect::Play).Operation("Stop", &ParticleEffect::Stop);
}

// ---- ShapeRenderer -------------------------------------------------------------------------

MeshKind ParseMeshKind(std::string_view text)
{
    if (text == "sphere") {
        return MeshKind::Sphere;
    }
    if (text == "capsule") {
        return MeshKind::Capsule;
    }
    if (text == "cylinder") {
        return MeshKind::Cylinder;
    }
    if (text == "plane") {
        return MeshKind::Plane;
    }
    if (text == "cone") {
        return MeshKind::Cone;
    }
    return MeshKind::Box;
}

void ShapeRenderer::SetColour(glm::vec4 c)
{
    colour = c;
    Changed();
}

void ShapeRenderer::SetMesh(std::string name)
{
    mesh = std::move(name);
    Changed();
}

void ShapeRenderer::SetSize(glm::vec3 s)
{
    size = s;
    Changed();
}

void ShapeRenderer::SetOffset(glm::vec3 o)
{
    offset = o;
    Changed();
}

void ShapeRenderer::SetCastShadow(bool on)
{
    castShadow = on;
    Changed();
}

void ShapeRenderer::Changed()
{
    if (changes_ != nullptr) {
        // Relaxed order makes the increment atomic but does not publish the field writes made
        // before it to another thread.
        changes_->fetch_add(1, std::memory_order_relaxed);
    }
}

void ShapeRenderer::ReportTo(const ShapeChanges& changes) const
{
    // Setting the same count again must not raise it, or a reader that calls this on each pass
    // would see a change each time.
    if (changes_ == changes) {
        return;
    }
    if (changes_ != nullptr) {
        changes_->fetch_add(1, std::memory_order_relaxed);
    }
    changes_ = changes;
}

void ShapeRenderer::Describe(TypeBuilder<ShapeRenderer>& t)
{
    t.Field("mesh", &ShapeRenderer::mesh)
        .Field("colour", &ShapeRenderer::colour)
        .Field("size", &ShapeRenderer::size)
        .Field("offset", &ShapeRenderer::offset)
        .Field("castShadow", &ShapeRenderer::castShadow);
}

void RegisterEffectsTypes(Registry& registry)
{
    registry.Add<ParticleEffect>("ParticleEffect");
    // A field written through the registry is a change like one made by a setter.
    for (FieldInfo& field : registry.Add<ShapeRenderer>("ShapeRenderer").fields) {
        // The original setter is moved into the wrapper and runs first, so the count rises after
        // the write. It rises even when the setter returns false, which costs a reader at most a
        // needless refresh.
        field.set = [set = std::move(field.set)](Component& c, const FieldValue& v) {
            const bool done = set(c, v);
            static_cast<ShapeRenderer&>(c).Changed();
            return done;
        };
        // An empty copy stays empty, since a wrapper around it would look callable and then have
        // nothing to call.
        if (field.copy) {
            field.copy = [copy = std::move(field.copy)](const Component& from, Component& to, const CloneMap& map) {
                copy(from, to, map);
                static_cast<ShapeRenderer&>(to).Changed();
            };
        }
    }
}

} // namespace engine
