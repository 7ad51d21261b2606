/*
 * Builds a Record while the game runs. Input arrives through the tap methods or Note and gathers
 * in a pending frame, which BeforeFrame closes; AfterFrame adds a state check when a whole second
 * has passed. Input is noted only between frames and while no hold is on, because what a frame or
 * an already noted input causes will happen again by itself in a replay. CallOperation and the
 * advert and purchase functions therefore note their input first and then carry it out under a
 * HoldRecording.
 */
#include "platform/replay/Replay.h"

#include "platform/ads/Ads.h"
#include "platform/purchases/Purchases.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace engine::replay {

Recorder::Recorder(Scene& scene, RecordHeader header, StateProbe probe) : scene_(&scene), probe_(std::move(probe))
{
    record_.header = std::move(header);
    scene.ProvideService<Recorder>(this);
    if (auto* input = scene.Service<InputService>()) {
        input->SetTap(this);
    }
}

Recorder::~Recorder()
{
    // Another recorder may have taken over the tap or the service since, so each is cleared only
    // if it is still this one. The scene must outlive the recorder.
    if (auto* input = scene_->Service<InputService>(); input != nullptr && input->Tap() == this) {
        input->SetTap(nullptr);
    }
    if (scene_->Service<Recorder>() == this) {
        scene_->ProvideService<Recorder>(nullptr);
    }
}

void Recorder::BeforeFrame(float frameTime)
{
    pending_.frameTime = frameTime;
    record_.frames.push_back(std::move(pending_));
    pending_ = FrameInput();
    inFrame_ = true;
}

void Recorder::AfterFrame()
{
    inFrame_ = false;
    const double now = scene_->GetTime().unscaledTime;
    // The small margin lets a clock that lands just under a second, such as 0.9999999999, count as
    // having reached it.
    if (now + 1e-9 < nextSecond_ || !probe_) {
        return;
    }
    StateCheck check;
    check.second = static_cast<uint32_t>(std::floor(now + 1e-9));
    check.frame = record_.frames.size();
    check.items = probe_(*scene_);
    std::sort(check.items.begin(), check.items.end(),
              [](const StateItem& a, const StateItem& b) { return a.name < b.name; });
    record_.checks.push_back(std::move(check));
    // A long frame yields one check, not one for each second: going from 1.2 to 3.7 takes second 3
    // and waits for 4 next. The seconds therefore rise strictly, as the reader demands.
    nextSecond_ = std::floor(now + 1e-9) + 1.0;
}

void Recorder::Note(InputEvent event)
{
    if (Hearing()) {
        pending_.events.push_back(std::move(event));
    }
}

namespace {

InputEvent VectorEvent(InputEvent::Kind kind, glm::vec2 v)
{
    InputEvent e;
    e.kind = kind;
    e.vector = v;
    return e;
}

/// Whether `value` repeats `last` (then it changes nothing); remembers it.
template <class T>
bool Repeats(std::optional<T>& last, T value)
{
    if (last && *last == value) {
        return true;
    }
    last = value;
    return false;
}

} // namespace

// What is fed while not hearing (in a frame, or held) is not noted, and the
// repeat it may have broken is forgotten: the next value is noted again.

void Recorder::StickSet(glm::vec2 direction)
{
    if (!Hearing()) {
        // If (1, 0) was noted and a frame then sets (0, 0), a later (1, 0) must be noted again;
        // still remembering the first would drop it as a repeat.
        lastStick_.reset();
    } else if (!Repeats(lastStick_, direction)) {
        Note(VectorEvent(InputEvent::Kind::Joystick, direction));
    }
}

void Recorder::PointerWentDown(glm::vec2 position)
{
    if (!Hearing()) {
        lastMove_.reset();
    } else {
        // A press is noted even at the same place, and its position also counts as the last move,
        // so a move to that spot right after it is left out.
        lastMove_ = position;
        Note(VectorEvent(InputEvent::Kind::PointerDown, position));
    }
}

void Recorder::PointerWentUp(glm::vec2 position)
{
    if (!Hearing()) {
        lastMove_.reset();
    } else {
        lastMove_ = position;
        Note(VectorEvent(InputEvent::Kind::PointerUp, position));
    }
}

void Recorder::PointerMoved(glm::vec2 position)
{
    if (!Hearing()) {
        lastMove_.reset();
    } else if (!Repeats(lastMove_, position)) {
        Note(VectorEvent(InputEvent::Kind::PointerMove, position));
    }
}

void Recorder::ElementClicked(SceneObject& element)
{
    InputEvent e;
    e.kind = InputEvent::Kind::Click;
    e.target = element.Id();
    e.name = element.Path();
    Note(std::move(e));
}

void Recorder::WindowSized(glm::vec2 size)
{
    if (!Hearing()) {
        lastWindow_.reset();
    } else if (!Repeats(lastWindow_, size)) {
        Note(VectorEvent(InputEvent::Kind::WindowSize, size));
    }
}

void Recorder::InterfaceScaled(float scale)
{
    if (!Hearing()) {
        lastScale_.reset();
    } else if (!Repeats(lastScale_, scale)) {
        Note(VectorEvent(InputEvent::Kind::InterfaceScale, glm::vec2(scale, 0.0f)));
    }
}

// Keeps the recorder found now and releases that same one at the end, so the recorder must outlive
// this object. Holds are counted and may nest.
HoldRecording::HoldRecording(Scene& scene) : recorder_(scene.Service<Recorder>())
{
    if (recorder_ != nullptr) {
        recorder_->Hold();
    }
}

HoldRecording::~HoldRecording()
{
    if (recorder_ != nullptr) {
        recorder_->Release();
    }
}

// ---- input that goes through these functions ------------------------------------------

namespace {

void NoteNamed(Scene& scene, InputEvent::Kind kind, std::string_view name, ObjectId target = {},
               std::string_view argument = {})
{
    if (Recorder* recorder = scene.Service<Recorder>()) {
        InputEvent e;
        e.kind = kind;
        e.target = target;
        e.name = std::string(name);
        e.argument = std::string(argument);
        recorder->Note(std::move(e));
    }
}

/// The component of `object` with `operation` and the operation, the way a
/// button binding resolves "Operation" and "Component.Operation".
std::pair<Component*, const OperationInfo*> FindOperation(SceneObject& object, std::string_view operation)
{
    // "Door.Open" asks for Open on a component of type Door; plain "Open" leaves the type name
    // empty, and the first component that has the operation is taken.
    const size_t dot = operation.find('.');
    const std::string_view typeName = dot == std::string_view::npos ? std::string_view() : operation.substr(0, dot);
    const std::string_view name = dot == std::string_view::npos ? operation : operation.substr(dot + 1);
    for (const auto& c : object.Components()) {
        const TypeInfo* type = c->Type();
        if (type == nullptr || (!typeName.empty() && type->name != typeName)) {
            continue;
        }
        if (const OperationInfo* op = type->Operation(name)) {
            return {c.get(), op};
        }
    }
    return {nullptr, nullptr};
}

template <class N>
N ReadNumber(std::string_view text)
{
    N value{};
    // On text that isn't a number, value stays 0, and a number followed by other text is read up
    // to there: "12abc" gives 12.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

bool CallOperation(Scene& scene, SceneObject& object, std::string_view operation, std::string_view argument)
{
    auto [component, op] = FindOperation(object, operation);
    if (component == nullptr) {
        return false;
    }
    // Noted before the hold below, which would silence it, and only once the operation has been
    // found, so a failed lookup leaves nothing in the record.
    NoteNamed(scene, InputEvent::Kind::Call, operation, object.Id(), argument);
    OperationArg arg;
    switch (op->arg) {
    case ArgKind::None: break;
    case ArgKind::Int: arg = ReadNumber<int>(argument); break;
    case ArgKind::Float: arg = ReadNumber<float>(argument); break;
    case ArgKind::String: arg = std::string(argument); break;
    }
    HoldRecording hold(scene);
    op->call(*component, arg);
    return true;
}

bool CloseAdvert(Scene& scene)
{
    auto* ads = dynamic_cast<TestAdService*>(scene.Service<AdService>());
    // The cast gives null when there is no advert service or it is another kind than the test one.
    // A close refused here is not noted.
    if (ads == nullptr || !ads->Overlay().visible || !ads->Overlay().closeShown) {
        return false;
    }
    NoteNamed(scene, InputEvent::Kind::Advert, "close");
    HoldRecording hold(scene);
    return ads->CloseOverlay();
}

bool ConfirmPurchase(Scene& scene)
{
    auto* store = dynamic_cast<TestStore*>(scene.Service<PurchaseService>());
    if (store == nullptr || !store->Overlay().visible) {
        return false;
    }
    // The event stays in the record whatever Confirm returns.
    NoteNamed(scene, InputEvent::Kind::Purchase, "confirm");
    HoldRecording hold(scene);
    return store->Confirm();
}

bool CancelPurchase(Scene& scene)
{
    auto* store = dynamic_cast<TestStore*>(scene.Service<PurchaseService>());
    if (store == nullptr || !store->Overlay().visible) {
        return false;
    }
    NoteNamed(scene, InputEvent::Kind::Purchase, "cancel");
    HoldRecording hold(scene);
    return store->Cancel();
}

void NoteKey(Scene& scene, std::string_view key)
{
    NoteNamed(scene, InputEvent::Kind::Key, key);
}

void NoteScriptLine(Scene& scene, std::string_view line)
{
    NoteNamed(scene, InputEvent::Kind::Script, line);
}

} // namespace engine::replay
