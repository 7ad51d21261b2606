/*
 * Plays a record back into a scene frame by frame and notes where the two part ways. For each
 * frame BeforeFrame applies the recorded inputs and returns the frame time, the caller runs the
 * frame, and AfterFrame counts it and compares the state if a check is due. Both report through
 * divergence_; once it is set, AfterFrame compares no more.
 */
#include "platform/replay/Replay.h"

#include "platform/ui/Ui.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace engine::replay {

// Keeps a pointer to the record, which must outlive the player. Each of the three callbacks may be
// empty.
Player::Player(const Record& record, StateProbe probe, KeyHandler keys, LineHandler lines)
    : record_(&record), probe_(std::move(probe)), keys_(std::move(keys)), lines_(std::move(lines))
{
}

namespace {

/// The object an input names, if it is the one that was there when it was recorded.
SceneObject* Target(Scene& scene, const InputEvent& e, std::string& problem)
{
    SceneObject* o = scene.Get(e.target);
    if (o == nullptr) {
        problem = fmt::format("the input names {0} (object {1}.{2}), which is not there", e.name.empty() ? "an object" : e.name,
                              e.target.index, e.target.generation);
    }
    return o;
}

} // namespace

// `problem` must come in empty: clicks and calls judge success by whether it still is. Inputs for
// a missing service are passed over and count as applied.
bool Player::Apply(Scene& scene, const InputEvent& e, std::string& problem)
{
    using K = InputEvent::Kind;
    InputService* input = scene.Service<InputService>();
    UiService* ui = scene.Service<UiService>();
    switch (e.kind) {
    case K::Joystick: if (input != nullptr) { input->SetJoystick(e.vector); } return true;
    case K::PointerDown: if (input != nullptr) { input->PointerDown(e.vector); } return true;
    case K::PointerUp: if (input != nullptr) { input->PointerUp(e.vector); } return true;
    case K::PointerMove: if (input != nullptr) { input->PointerMove(e.vector); } return true;
    case K::WindowSize: if (ui != nullptr) { ui->SetWindowSize(e.vector); } return true;
    case K::InterfaceScale: if (ui != nullptr) { ui->SetInterfaceScale(e.vector.x); } return true;
    case K::Click:
        // The target is looked up even without a UiService, so a missing object is reported either
        // way.
        if (SceneObject* o = Target(scene, e, problem); o != nullptr && ui != nullptr) {
            ui->ClickObject(*o);
        }
        return problem.empty();
    case K::Call:
        // The operation runs only when the target was found, so the message from Target is not
        // overwritten.
        if (SceneObject* o = Target(scene, e, problem); o != nullptr && !CallOperation(scene, *o, e.name, e.argument)) {
            problem = fmt::format("the input calls {0} on {1}, which has no such operation", e.name, o->Path());
        }
        return problem.empty();
    // The overlay may have closed by itself in a replay that went another way;
    // the checks tell.
    case K::Advert: CloseAdvert(scene); return true;
    case K::Purchase:
        if (e.name == "confirm") {
            ConfirmPurchase(scene);
        } else {
            CancelPurchase(scene);
        }
        return true;
    case K::Key:
        if (keys_) {
            keys_(scene, e.name);
        }
        return true;
    case K::Script:
        return lines_ ? lines_(scene, e.name, problem) : true;
    }
    return true;
}

float Player::BeforeFrame(Scene& scene)
{
    if (Done()) {
        return 0.0f;
    }
    const FrameInput& frame = record_->frames[frame_];
    for (const InputEvent& e : frame.events) {
        std::string problem;
        if (!Apply(scene, e, problem)) {
            Divergence d;
            d.frame = frame_;
            // Cut to whole seconds: 12.9 becomes 12.
            d.second = static_cast<uint32_t>(scene.GetTime().unscaledTime);
            d.problem = fmt::format("frame {0}: {1}", frame_ + 1, problem);
            divergence_ = std::move(d);
            // The frame's remaining inputs are dropped, but its frame time is still returned.
            break;
        }
    }
    return frame.frameTime;
}

void Player::AfterFrame(Scene& scene)
{
    // Counted before the comparison, because a check's frame is the number of frames finished: one
    // taken after the first frame has frame 1. Checks must be in rising frame order, since one
    // already passed would never match and would hold up those behind it.
    ++frame_;
    if (divergence_ || nextCheck_ >= record_->checks.size() || record_->checks[nextCheck_].frame != frame_) {
        return;
    }
    const StateCheck& recorded = record_->checks[nextCheck_++];
    StateCheck replayed;
    replayed.second = recorded.second;
    replayed.frame = frame_;
    replayed.items = probe_ ? probe_(scene) : std::vector<StateItem>();
    // Total hashes the items in sequence, so both sides must be in the same order, by name.
    std::sort(replayed.items.begin(), replayed.items.end(),
              [](const StateItem& a, const StateItem& b) { return a.name < b.name; });
    if (replayed.Total() != recorded.Total()) {
        Divergence d;
        d.second = recorded.second;
        d.frame = frame_;
        d.differences = CompareChecks(recorded, replayed);
        divergence_ = std::move(d);
    }
}

std::vector<std::string> CompareChecks(const StateCheck& recorded, const StateCheck& replayed)
{
    // Points into `recorded`. Matched names are erased below, so what is left at the end is
    // missing from the replay. With a=1, b=2 recorded and a=1, c=3 replayed, a gives no line, c is
    // reported as not in the record and b as gone.
    std::map<std::string, const StateItem*> then;
    for (const StateItem& item : recorded.items) {
        then[item.name] = &item;
    }
    std::vector<std::string> out;
    for (const StateItem& item : replayed.items) {
        const std::string shown = item.value.empty() ? std::string() : " (now " + item.value + ")";
        auto it = then.find(item.name);
        if (it == then.end()) {
            out.push_back(fmt::format("{0}: not in the record, replayed {1:08x}{2}", item.name, item.hash, shown));
            continue;
        }
        if (it->second->hash != item.hash) {
            out.push_back(fmt::format("{0}: recorded {1:08x}, replayed {2:08x}{3}", item.name, it->second->hash,
                                      item.hash, shown));
        }
        then.erase(it);
    }
    for (const auto& [name, item] : then) {
        out.push_back(fmt::format("{0}: recorded {1:08x}, gone in the replay", name, item->hash));
    }
    return out;
}

} // namespace engine::replay
