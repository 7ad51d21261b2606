#pragma once

#include "platform/scene/Scene.h"
#include "platform/shared/ColourTarget.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <vector>

namespace engine {

using TweenId = uint64_t;

/// Value tweens on scaled time, advanced in step 6 of every frame. A tween
/// starts from the target's value when it is made and moves linearly to the
/// end value over its duration; at time scale 0 it stands still. A tween
/// belongs to its target: it ends (without completing) when the target is
/// destroyed, and it keeps running while the target is inactive. A
/// ping-pong tween runs to the end value and back forever; otherwise the
/// tween lands exactly on the end value in the frame its duration is reached
/// and then calls its completion, if any. Several tweens on one value: the
/// one made last wins. Tweens may be started, cancelled and completed from
/// inside a completion or a colour setter. The engine's set-up adds one to
/// every playable scene (AddPresentationServices in platform/Engine.h).
class TweenRunner : public SceneService {
public:
    enum class Kind : uint8_t { LocalAxis, Position, Scale, Colour };

    /// Tweens one axis (0 x, 1 y, 2 z) of the local position to `to`.
    TweenId MoveLocalAxis(SceneObject& target, int axis, float to, float duration, bool pingPong = false);
    /// Tweens the world position.
    TweenId Move(SceneObject& target, glm::vec3 to, float duration, bool pingPong = false);
    /// Tweens the local scale.
    TweenId Scale(SceneObject& target, glm::vec3 to, float duration, bool pingPong = false);
    /// Tweens the colour of a component that implements ColourTarget.
    TweenId Colour(Component& target, glm::vec4 to, float duration, bool pingPong = false);

    /// Sets a completion call for a tween that is not ping-pong. It runs
    /// after every tween of the frame has advanced.
    void OnComplete(TweenId id, std::function<void()> done);
    /// Ends a tween where it is; its completion does not run.
    void Cancel(TweenId id);
    /// Cancels every tween whose target is `object` or one of its components.
    void CancelAll(const SceneObject& object);
    /// Tweens running or about to run (a tween of a destroyed target is gone
    /// by the end of the frame that removed it).
    size_t ActiveCount() const;

    void LateFrame(Scene& scene, float deltaTime) override;
    void FrameEnd(Scene& scene) override;

private:
    struct Tween {
        TweenId id = 0;
        Kind kind = Kind::Position;
        ObjectRef object;
        ComponentRef component;
        int axis = 0;
        glm::vec4 from{0.0f};
        glm::vec4 to{0.0f};
        float duration = 0.0f;
        /// Scaled seconds so far; a double, so that long ping-pongs keep time.
        double elapsed = 0.0;
        bool pingPong = false;
        /// Cancelled, finished or its target gone: dropped after the advance.
        bool ended = false;
        std::function<void()> done;
    };
    TweenId Add(Tween tween);
    Tween* FindTween(TweenId id);
    static bool TargetLive(const Tween& tween);
    static bool Apply(const Tween& tween, float fraction);

    std::vector<Tween> tweens_;
    /// Tweens made while the list is advancing join after the advance.
    std::vector<Tween> added_;
    std::vector<std::function<void()>> finished_;
    bool advancing_ = false;
    TweenId nextId_ = 1;
};

} // namespace engine
