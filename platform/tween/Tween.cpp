#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>

namespace engine {

TweenId TweenRunner::Add(Tween tween)
{
    tween.id = nextId_++;
    tween.duration = std::max(0.0f, tween.duration);
    tweens_.push_back(std::move(tween));
    return tweens_.back().id;
}

TweenId TweenRunner::MoveLocalAxis(SceneObject& target, int axis, float to, float duration, bool pingPong)
{
    Tween t;
    t.kind = Kind::LocalAxis;
    t.object = target.Ref();
    t.axis = std::clamp(axis, 0, 2);
    t.from = glm::vec4(target.GetTransform().LocalPosition()[t.axis]);
    t.to = glm::vec4(to);
    t.duration = duration;
    t.pingPong = pingPong;
    return Add(std::move(t));
}

TweenId TweenRunner::Move(SceneObject& target, glm::vec3 to, float duration, bool pingPong)
{
    Tween t;
    t.kind = Kind::Position;
    t.object = target.Ref();
    t.from = glm::vec4(target.GetTransform().Position(), 0.0f);
    t.to = glm::vec4(to, 0.0f);
    t.duration = duration;
    t.pingPong = pingPong;
    return Add(std::move(t));
}

TweenId TweenRunner::Scale(SceneObject& target, glm::vec3 to, float duration, bool pingPong)
{
    Tween t;
    t.kind = Kind::Scale;
    t.object = target.Ref();
    t.from = glm::vec4(target.GetTransform().LocalScale(), 0.0f);
    t.to = glm::vec4(to, 0.0f);
    t.duration = duration;
    t.pingPong = pingPong;
    return Add(std::move(t));
}

TweenId TweenRunner::Colour(Component& target, glm::vec4 to, float duration, bool pingPong)
{
    auto* colour = dynamic_cast<ColourTarget*>(&target);
    ENGINE_ASSERT(colour != nullptr, "colour tween on a component without a colour");
    if (colour == nullptr) {
        return 0;
    }
    Tween t;
    t.kind = Kind::Colour;
    t.object = target.Object().Ref();
    t.component = ComponentRef(&target);
    t.from = colour->GetColour();
    t.to = to;
    t.duration = duration;
    t.pingPong = pingPong;
    return Add(std::move(t));
}

void TweenRunner::OnComplete(TweenId id, std::function<void()> done)
{
    for (Tween& t : tweens_) {
        if (t.id == id) {
            t.done = std::move(done);
        }
    }
}

void TweenRunner::Cancel(TweenId id)
{
    std::erase_if(tweens_, [id](const Tween& t) { return t.id == id; });
}

void TweenRunner::CancelAll(const SceneObject& object)
{
    std::erase_if(tweens_, [&](const Tween& t) { return t.object.Get() == &object; });
}

bool TweenRunner::Apply(const Tween& t, float f)
{
    SceneObject* object = t.object.Get();
    if (object == nullptr) {
        return false;
    }
    glm::vec4 v = t.from + (t.to - t.from) * f;
    Transform& xf = object->GetTransform();
    switch (t.kind) {
    case Kind::LocalAxis: {
        glm::vec3 p = xf.LocalPosition();
        p[t.axis] = v.x;
        xf.SetLocalPosition(p);
        return true;
    }
    case Kind::Position: xf.SetPosition(glm::vec3(v)); return true;
    case Kind::Scale: xf.SetLocalScale(glm::vec3(v)); return true;
    case Kind::Colour:
        if (auto* c = dynamic_cast<ColourTarget*>(t.component.Get())) {
            c->SetColour(v);
            return true;
        }
        return false;
    }
    return false;
}

void TweenRunner::LateFrame(Scene& scene, float deltaTime)
{
    (void)scene;
    if (tweens_.empty()) {
        return;
    }
    std::vector<std::function<void()>> finished;
    // Index loop: a completion may start new tweens.
    for (size_t i = 0; i < tweens_.size();) {
        Tween& t = tweens_[i];
        t.elapsed += deltaTime;
        float fraction;
        bool complete = false;
        if (t.duration <= 0.0f) {
            fraction = 1.0f;
            complete = !t.pingPong;
        } else if (t.pingPong) {
            float phase = std::fmod(t.elapsed / t.duration, 2.0f);
            fraction = phase <= 1.0f ? phase : 2.0f - phase;
        } else {
            fraction = std::min(1.0f, t.elapsed / t.duration);
            complete = t.elapsed >= t.duration;
        }
        bool alive = Apply(t, fraction);
        if (!alive || complete) {
            if (alive && t.done) {
                finished.push_back(std::move(t.done));
            }
            tweens_.erase(tweens_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    for (auto& done : finished) {
        done();
    }
}

} // namespace engine
