// One frame: the clock, the fixed steps, first runs and ticks, delayed calls
// and routines, the service hooks and the removal of destroyed objects.

#include "platform/scene/Scene.h"

namespace engine {

namespace {

// Float frame times summed up miss whole steps and due times by a few
// nanoseconds; a microsecond of slack keeps the counts exact without drift
// (the accumulator keeps what the early step took).
constexpr double kStepTolerance = 1e-6;
constexpr double kTimerTolerance = 1e-6;

} // namespace

void Scene::Frame(float frameTime)
{
    ENGINE_ASSERT(!inFrame_, "Scene::Frame called from inside a frame");
    if (inFrame_ || tearingDown_) {
        return;
    }
    inFrame_ = true;
    frameTime = frameTime > 0.0f ? frameTime : 0.0f;
    time_.frameTime = frameTime;
    time_.deltaTime = frameTime * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += frameTime;
    ++time_.frameCount;
    const float deltaTime = time_.deltaTime;

    // Index loops: a hook may add a service.
    for (size_t i = 0; i < serviceOrder_.size(); ++i) {
        serviceOrder_[i]->FrameStart(*this);
    }

    RunFixedSteps();
    RunFirstRuns();

    // Components added during the walk wait for the next frame. Whether one
    // is due is read beside the list: those with nothing to do stay untouched.
    const size_t count = ticking_.Size();
    for (size_t i = 0; i < count; ++i) {
        if (ticking_.Due(i)) {
            ticking_.At(i)->Tick(deltaTime);
        }
    }

    RunTimed();

    for (size_t i = 0; i < serviceOrder_.size(); ++i) {
        serviceOrder_[i]->LateFrame(*this, deltaTime);
    }

    RemoveDestroyed();
    for (size_t i = 0; i < serviceOrder_.size(); ++i) {
        serviceOrder_[i]->FrameEnd(*this);
    }
    inFrame_ = false;
}

void Scene::RunFixedSteps()
{
    accumulator_ += time_.deltaTime;
    while (accumulator_ >= Time::kFixedStep - kStepTolerance) {
        accumulator_ -= Time::kFixedStep;
        // Nothing gets a physics step before its first run.
        RunFirstRuns();
        ++time_.physicsSteps;
        const size_t count = stepping_.Size();
        for (size_t i = 0; i < count; ++i) {
            if (stepping_.Due(i)) {
                stepping_.At(i)->PhysicsStep();
            }
        }
        for (size_t i = 0; i < serviceOrder_.size(); ++i) {
            serviceOrder_[i]->FixedStep(*this, Time::kFixedStep);
        }
    }
}

void Scene::RunFirstRuns()
{
    // A FirstRun may activate more components; they run in the same pass.
    while (!firstRunQueue_.empty()) {
        firstRunScratch_.swap(firstRunQueue_);
        for (Component* c : firstRunScratch_) {
            c->firstRunQueued_ = false;
            if (!c->removed_ && c->live_ && !c->firstRunDone_) {
                c->firstRunDone_ = true;
                RefreshWalks(*c);
                c->FirstRun();
            }
        }
        firstRunScratch_.clear();
    }
}

// ---- delayed calls ----------------------------------------------------------------

void Scene::PushTimed(Timed timed)
{
    timed.sequence = nextTimedSequence_++;
    timed.frame = time_.frameCount;
    timed_.push(std::move(timed));
}

void Scene::ScheduleCall(Component& owner, float seconds, std::function<void(Component&)> call)
{
    if (tearingDown_ || owner.removed_) {
        return;
    }
    Timed t;
    t.due = time_.time + std::max(0.0f, seconds);
    t.kind = TimedKind::Call;
    t.component = owner.id_;
    t.call = std::move(call);
    PushTimed(std::move(t));
}

void Scene::RunTimed()
{
    if (timed_.empty()) {
        return;
    }
    const uint64_t limit = nextTimedSequence_;
    const double now = time_.time + kTimerTolerance;
    while (!timed_.empty() && timed_.top().due <= now) {
        // Only the ordering keys are read after the move, so pop is safe.
        Timed t = std::move(const_cast<Timed&>(timed_.top()));
        timed_.pop();
        // Scheduled during this walk, or a routine that waited in this very
        // frame: both wait for the next frame (a wait of 0 is one frame).
        if (t.sequence >= limit || (t.kind == TimedKind::Resume && t.frame >= time_.frameCount)) {
            timedLater_.push_back(std::move(t));
            continue;
        }
        switch (t.kind) {
        case TimedKind::Call:
            // Cancelled by destruction: the slot's generation moved on.
            if (Component* c = Get(t.component)) {
                t.call(*c);
            }
            break;
        case TimedKind::Destroy:
            if (SceneObject* o = Get(t.object)) {
                MarkForDestroy(*o);
            }
            break;
        case TimedKind::Resume: ResumeRoutine(t.routine); break;
        }
    }
    for (Timed& t : timedLater_) {
        timed_.push(std::move(t));
    }
    timedLater_.clear();
}

// ---- routines -------------------------------------------------------------------------

void Scene::StartRoutine(Component& owner, Routine routine)
{
    if (tearingDown_ || owner.removed_ || !owner.object_->activeInScene_) {
        return;
    }
    Routine::Handle h = routine.Release();
    if (!h) {
        return;
    }
    const uint64_t id = nextRoutineId_++;
    h.promise().scene = this;
    h.promise().id = id;
    routines_.emplace(id, RoutineState{h, owner.id_, owner.object_->id_, false, false});
    ++owner.object_->routineCount_;
    ResumeRoutine(id);
}

void Scene::ResumeAfter(Routine::Handle handle, float seconds)
{
    Timed t;
    t.due = time_.time + std::max(0.0f, seconds);
    t.kind = TimedKind::Resume;
    t.routine = handle.promise().id;
    PushTimed(std::move(t));
}

void Scene::ResumeRoutine(uint64_t id)
{
    auto it = routines_.find(id);
    if (it == routines_.end() || it->second.cancelled) {
        return;
    }
    it->second.running = true;
    Routine::Handle h = it->second.handle;
    h.resume();
    // The step may have started routines and rehashed the table.
    it = routines_.find(id);
    it->second.running = false;
    if (h.done() || it->second.cancelled) {
        KillRoutine(id);
    }
}

void Scene::KillRoutine(uint64_t id)
{
    auto it = routines_.find(id);
    if (it == routines_.end()) {
        return;
    }
    if (it->second.running) {
        // Ended from inside its own step: its frame is still executing, so it
        // is freed once the step returns (ResumeRoutine).
        it->second.cancelled = true;
        return;
    }
    Routine::Handle h = it->second.handle;
    if (SceneObject* o = Get(it->second.object)) {
        --o->routineCount_;
    }
    routines_.erase(it);
    // Destroying the frame runs the destructors of its locals.
    h.destroy();
}

void Scene::StopRoutines(ComponentId owner)
{
    std::vector<uint64_t> ids;
    for (const auto& [id, state] : routines_) {
        if (state.owner == owner) {
            ids.push_back(id);
        }
    }
    for (uint64_t id : ids) {
        KillRoutine(id);
    }
}

void Scene::EndRoutinesOf(SceneObject& object)
{
    if (object.routineCount_ == 0) {
        return;
    }
    std::vector<uint64_t> ids;
    for (const auto& [id, state] : routines_) {
        if (state.object == object.id_) {
            ids.push_back(id);
        }
    }
    for (uint64_t id : ids) {
        KillRoutine(id);
    }
}

} // namespace engine
