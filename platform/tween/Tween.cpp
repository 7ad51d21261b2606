/*
 * Moves, scales and recolours scene objects over scaled time. Each starting call captures the
 * target's current value in a Tween record and passes it to Add, which returns the id used for
 * later calls. LateFrame advances the records in list order, writes values through Apply, drops
 * ended records, merges new ones and last of all runs completions. While advancing_ is set,
 * tweens_ neither grows nor shrinks: additions wait in added_ and cancelling only marks. FrameEnd
 * then drops records whose target is no longer live.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Due within a microsecond counts as due: summed float frame times fall a
// few nanoseconds short of round durations.
constexpr double kTimeTolerance = 1e-6;

} // namespace

// Ids count up from 1, which leaves 0 free to mean that no tween was made.
TweenId TweenRunner::Add(Tween tween)
{
    tween.id = nextId_++;
    // A negative or NaN duration becomes 0, so a one-way tween completes in the first advance that
    // has a positive delta.
    tween.duration = tween.duration > 0.0f ? tween.duration : 0.0f;
    const TweenId id = tween.id;
    (advancing_ ? added_ : tweens_).push_back(std::move(tween));
    return id;
}

// Searches both lists, so a tween made during the advance can be cancelled or given a completion
// before it joins. Ended tweens are skipped, which makes a late call with an old id do nothing.
// The pointer holds only until either list changes.
TweenRunner::Tween* TweenRunner::FindTween(TweenId id)
{
    for (std::vector<Tween>* list : {&tweens_, &added_}) {
        for (Tween& t : *list) {
            if (t.id == id && !t.ended) {
                return &t;
            }
        }
    }
    return nullptr;
}

TweenId TweenRunner::MoveLocalAxis(SceneObject& target, int axis, float to, float duration, bool pingPong)
{
    Tween t;
    t.kind = Kind::LocalAxis;
    t.object = target.Ref();
    // The axis indexes a vector, so it is forced into range: 7 becomes 2, -1 becomes 0.
    t.axis = std::clamp(axis, 0, 2);
    // The single number fills all four components; Apply reads back only x.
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
    // Both references are kept: removing just the component ends the tween even though its object
    // lives on.
    t.component = ComponentRef(&target);
    t.from = colour->GetColour();
    t.to = to;
    t.duration = duration;
    t.pingPong = pingPong;
    return Add(std::move(t));
}

void TweenRunner::OnComplete(TweenId id, std::function<void()> done)
{
    if (Tween* t = FindTween(id)) {
        // Replaces a completion set earlier for the same tween.
        t->done = std::move(done);
    }
}

void TweenRunner::Cancel(TweenId id)
{
    if (Tween* t = FindTween(id)) {
        t->ended = true;
        // Releases whatever the completion captured now rather than when the record is dropped.
        t->done = nullptr;
    }
    // LateFrame erases marked records itself once its walk is over. Outside the walk added_ is
    // empty, so only tweens_ needs purging.
    if (!advancing_) {
        std::erase_if(tweens_, [](const Tween& t) { return t.ended; });
    }
}

void TweenRunner::CancelAll(const SceneObject& object)
{
    for (std::vector<Tween>* list : {&tweens_, &added_}) {
        for (Tween& t : *list) {
            if (t.object.Get() == &object) {
                t.ended = true;
                t.done = nullptr;
            }
        }
    }
    if (!advancing_) {
        std::erase_if(tweens_, [](const Tween& t) { return t.ended; });
    }
}

size_t TweenRunner::ActiveCount() const
{
    auto running = [](const Tween& t) { return !t.ended && TargetLive(t); };
    return static_cast<size_t>(std::count_if(tweens_.begin(), tweens_.end(), running) +
                               std::count_if(added_.begin(), added_.end(), running));
}

bool TweenRunner::TargetLive(const Tween& t)
{
    return t.object.IsLive() && (t.kind != Kind::Colour || t.component.IsLive());
}

// Returns false when there is nothing left to write to; LateFrame then ends the tween without
// running its completion.
bool TweenRunner::Apply(const Tween& t, float f)
{
    SceneObject* object = t.object.Get();
    if (object == nullptr) {
        return false;
    }
    // Exact at both ends: a fraction of 1 gives `to` itself.
    const glm::vec4 v = t.from * (1.0f - f) + t.to * f;
    Transform& xf = object->GetTransform();
    switch (t.kind) {
    case Kind::LocalAxis: {
        // The position is read afresh for each write, so the other two axes keep what other code
        // or another axis tween gave them.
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
    // At time scale 0 nothing moves, not even a tween of no duration.
    if (tweens_.empty() || !(deltaTime > 0.0f)) {
        return;
    }
    // A colour setter may start or cancel tweens: those go to added_ or are
    // marked, and tweens_ does not move while it is walked.
    advancing_ = true;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        Tween& t = tweens_[i];
        if (t.ended) {
            continue;
        }
        t.elapsed += deltaTime;
        float fraction = 1.0f;
        bool complete = false;
        if (t.pingPong) {
            // A ping-pong of no duration skips this block and rests at the end value; fmod with a
            // period of 0 would give NaN.
            if (t.duration > 0.0f) {
                const double period = 2.0 * t.duration;
                // Wrapping keeps elapsed within one round trip. With duration 2 and elapsed 7 the
                // remainder is 3, the phase 1.5 and the fraction 0.5, on the way back.
                t.elapsed = std::fmod(t.elapsed, period);
                const double phase = t.elapsed / t.duration;
                fraction = static_cast<float>(phase <= 1.0 ? phase : 2.0 - phase);
            }
        } else if (t.elapsed + kTimeTolerance >= t.duration) {
            // The fraction stays at 1, so an overshoot or a shortfall within the tolerance still
            // lands on the end value.
            complete = true;
        } else {
            fraction = static_cast<float>(t.elapsed / t.duration);
        }
        if (!Apply(tweens_[i], fraction)) {
            tweens_[i].ended = true;
        } else if (complete && !tweens_[i].ended) {
            // Reached only if the setter called by Apply did not cancel this very tween, hence the
            // second look at ended.
            tweens_[i].ended = true;
            if (tweens_[i].done) {
                finished_.push_back(std::move(tweens_[i].done));
            }
        }
    }
    // Cleared before the completions run, so tweens they start go straight into tweens_ and those
    // they cancel are erased at once.
    advancing_ = false;
    std::erase_if(tweens_, [](const Tween& t) { return t.ended; });
    for (Tween& t : added_) {
        if (!t.ended) {
            // Appending keeps creation order, which lets the newest tween on a value write last.
            tweens_.push_back(std::move(t));
        }
    }
    added_.clear();
    if (finished_.empty()) {
        return;
    }
    // Completions may start tweens and finish more: run a list of our own.
    std::vector<std::function<void()>> done;
    done.swap(finished_);
    for (auto& call : done) {
        call();
    }
}

void TweenRunner::FrameEnd(Scene& scene)
{
    (void)scene;
    // Tweens whose target went at the end of this frame go with it.
    if (!tweens_.empty()) {
        std::erase_if(tweens_, [](const Tween& t) { return t.ended || !TargetLive(t); });
    }
}

} // namespace engine
