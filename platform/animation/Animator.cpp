/*
 * Runs a state machine that is written as text. Build parses the entries into states and
 * transitions, then binds each parameter name to a slot in a list of values, so Tick can read
 * values by index. Setters write into the same slots, and work before the definition is read
 * because unknown names are added. Tick moves the state's time on and then looks for a transition
 * to fire. The flag settled_ links the two sides: Tick raises it when a search finds nothing and
 * the state's time is not tested, and a changed value or an entered state lowers it.
 */
#include "platform/animation/Animator.h"

#include "platform/content/Content.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>

namespace engine {

namespace {

std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word) {
        out.push_back(word);
    }
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) {
        s.remove_suffix(1);
    }
    return s;
}

// Accepts the text only if the number uses all of it, so "0.6" reads and "0.6s" does not. Callers
// rely on this to report a mistyped word instead of taking its leading digits.
std::optional<float> ParseFloat(std::string_view text)
{
    float value = 0.0f;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// CurrentState returns a reference, so the empty name needs an object that outlives the call.
const std::string kNoState;

} // namespace

// ---- parameters -------------------------------------------------------------------------

Animator::Value& Animator::Slot(const std::string& name)
{
    // Use the reference at once: adding another name may grow more_ and move the values held
    // there.
    return At(SlotIndex(name));
}

// The count taken before the search is also the index of a value added after it. Inline places
// fill up before the heap list is touched, so with four inline values the fifth name gets slot 4,
// which At maps to more_[0]. Existing slots never shift.
uint32_t Animator::SlotIndex(const std::string& name)
{
    const uint32_t count = ValueCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (At(i).name == name) {
            return i;
        }
    }
    if (inlineCount_ < kInlineValues) {
        inline_[inlineCount_++].name = name;
    } else {
        more_.push_back(Value{name});
    }
    return count;
}

const Animator::Value* Animator::Find(const std::string& name) const
{
    const uint32_t count = ValueCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (At(i).name == name) {
            return &At(i);
        }
    }
    return nullptr;
}

// Writing an equal value leaves settled_ alone, so an owner that sets the same bool every frame
// does not make Tick search the transitions again.
template <class T>
void Animator::Change(T& field, T value)
{
    // Not `==`: a NaN float is a change every time, as it holds no condition.
    if (!(field == value)) {
        field = value;
        settled_ = false;
    }
}

void Animator::SetBool(const std::string& name, bool value)
{
    Change(Slot(name).boolValue, value);
}

void Animator::SetBoolAt(uint32_t slot, bool value)
{
    // Inline places are told by the count beside the hot fields, without the heap list's.
    const bool held = slot < kInlineValues ? slot < inlineCount_ : slot - kInlineValues < more_.size();
    // The check keeps At inside the stored values. For kNoSlot the subtraction gives a huge
    // number, which is not below the list's size, so the call does nothing.
    if (held) {
        Change(At(slot).boolValue, value);
    }
}

void Animator::SetFloat(const std::string& name, float value)
{
    Change(Slot(name).floatValue, value);
}

void Animator::SetTrigger(const std::string& name)
{
    // A trigger is a flag, not a counter: set twice before a Tick, it can still be consumed only
    // once.
    Change(Slot(name).trigger, true);
}

void Animator::ResetTrigger(const std::string& name)
{
    // Searches without Slot, because resetting a name nobody has set should not add a value for
    // it.
    const uint32_t count = ValueCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (Value& v = At(i); v.name == name) {
            Change(v.trigger, false);
        }
    }
}

bool Animator::GetBool(const std::string& name) const
{
    const Value* v = Find(name);
    return v != nullptr && v->boolValue;
}

float Animator::GetFloat(const std::string& name) const
{
    const Value* v = Find(name);
    return v == nullptr ? 0.0f : v->floatValue;
}

bool Animator::GetTrigger(const std::string& name) const
{
    const Value* v = Find(name);
    return v != nullptr && v->trigger;
}

bool Animator::HasParameter(const std::string& name) const
{
    // Asks the declared names and not the values, since any setter call adds a value, even for a
    // name the definition lacks.
    EnsureBuilt();
    return std::find(declared_.begin(), declared_.end(), name) != declared_.end();
}

bool Animator::HasState(const std::string& name) const
{
    EnsureBuilt();
    return std::any_of(states_.begin(), states_.end(), [&](const State& s) { return s.name == name; });
}

// ---- states -------------------------------------------------------------------------------

const std::string& Animator::CurrentState() const
{
    EnsureBuilt();
    return current_ >= 0 ? states_[static_cast<size_t>(current_)].name : kNoState;
}

int Animator::CurrentStateIndex() const
{
    EnsureBuilt();
    return current_;
}

float Animator::StateTime() const
{
    // Needs no EnsureBuilt: the time is 0 until the definition is read, and Build sets it to 0 as
    // well.
    return stateTime_;
}

void Animator::Play(const std::string& state)
{
    EnsureBuilt();
    // With duplicate names the first state wins, as in StateIndex. Playing the state that is
    // already current enters it again and restarts its time.
    for (size_t i = 0; i < states_.size(); ++i) {
        if (states_[i].name == state) {
            Enter(static_cast<int>(i));
            return;
        }
    }
}

void Animator::Enter(int state)
{
    current_ = state;
    // Must follow the change of current_, as it copies from the state that current_ points at.
    CacheCurrent();
    stateTime_ = 0.0f;
    settled_ = false;
}

void Animator::CacheCurrent()
{
    // With no states the cached copies keep their old values. Tick returns on a negative current_
    // before it reads them.
    if (current_ < 0) {
        return;
    }
    const State& state = states_[static_cast<size_t>(current_)];
    currentTimed_ = state.timed;
    currentLength_ = state.length;
    currentSpeedSlot_ = state.speedSlot;
}

std::vector<std::string> Animator::Problems() const
{
    EnsureBuilt();
    return problems_;
}

void Animator::Rebuild()
{
    Build();
}

void Animator::EnsureBuilt() const
{
    if (!built_) {
        // The definition is content: reading it on first use is not a change
        // a caller of a const accessor can observe.
        const_cast<Animator*>(this)->Build();
    }
}

void Animator::Declare(const std::string& name)
{
    if (std::find(declared_.begin(), declared_.end(), name) == declared_.end()) {
        declared_.push_back(name);
    }
}

void Animator::Problem(std::string text)
{
    // Logged before the move, which may leave the text empty.
    log::Warn("animation: {0}: {1}", Object().Path(), text);
    problems_.push_back(std::move(text));
}

int Animator::StateIndex(std::string_view name) const
{
    for (size_t i = 0; i < states_.size(); ++i) {
        if (states_[i].name == name) {
            return static_cast<int>(i);
        }
    }
    // Not -1, because a transition's `from` uses -1 for "Any" and the two must stay distinct.
    return -2;
}

// The order matters. Transitions look up state indices, so the states must be complete first;
// BindSlots needs both lists final; CacheCurrent copies `timed` and the speed slot, which
// BindSlots fills in. The lists are cleared so that a Rebuild does not append to the old
// definition. The parameter values are left as they are.
void Animator::Build()
{
    built_ = true;
    ++revision_;
    states_.clear();
    transitions_.clear();
    declared_.clear();
    problems_.clear();
    BuildStates();
    BuildParameters();
    BuildTransitions();
    BindSlots();
    current_ = states_.empty() ? -1 : 0;
    CacheCurrent();
    stateTime_ = 0.0f;
    settled_ = false;
}

void Animator::BuildStates()
{
    for (const std::string& entry : states) {
        std::vector<std::string> words = Words(entry);
        if (words.empty()) {
            Problem("empty state entry");
            continue;
        }
        State state;
        state.name = words[0];
        bool ok = true;
        // The words after the name may come in any order, and the loop goes on after a bad one so
        // that each gets its own problem line. A lone "*" names no parameter and is reported too.
        for (size_t i = 1; i < words.size(); ++i) {
            if (words[i].size() > 1 && words[i][0] == '*') {
                state.speedParameter = words[i].substr(1);
                // A length must be above zero because Tick divides by it.
                Declare(state.speedParameter);
            } else if (auto length = ParseFloat(words[i]); length && *length > 0.0f) {
                state.length = *length;
            } else {
                Problem("state \"" + entry + "\": expected a length in seconds or *Parameter, got \"" + words[i] + "\"");
                ok = false;
            }
        }
        // A rejected entry takes no index, so later states move up: if the first entry fails, the
        // second becomes the entry state. Transitions that name the rejected state are then
        // reported as well.
        if (ok) {
            states_.push_back(std::move(state));
        }
    }
}

void Animator::BuildParameters()
{
    for (const std::string& entry : parameters) {
        std::vector<std::string> words = Words(entry);
        if (words.size() != 2 || (words[0] != "bool" && words[0] != "float" && words[0] != "trigger")) {
            Problem("parameter \"" + entry + "\": expected \"bool NAME\", \"float NAME\" or \"trigger NAME\"");
            continue;
        }
        // The kind is checked but not kept, since a value holds a bool, a float and a trigger
        // under one name.
        Declare(words[1]);
    }
}

// The first word and the word count pick the form. On false, the caller drops the condition
// together with its whole transition.
bool Animator::ParseCondition(std::string_view text, Condition& c)
{
    std::vector<std::string> w = Words(text);
    if (w.size() == 1 && w[0] == "exit") {
        c.kind = CondKind::Exit;
    } else if (w.size() == 2 && w[0] == "trigger") {
        c.kind = CondKind::Trigger;
        c.parameter = w[1];
    } else if (w.size() == 3 && w[0] == "bool" && (w[2] == "true" || w[2] == "false")) {
        c.kind = CondKind::Bool;
        c.parameter = w[1];
        c.boolValue = w[2] == "true";
    } else if (w.size() >= 3 && w[0] == "float") {
        // Joining the remaining words lets the comparison contain spaces: "float Speed > 0.5"
        // gives ">" and "0.5", joined to ">0.5". At least one word is left here, so the first
        // character exists; a bare ">" fails because no number follows it.
        std::string comparison;
        for (size_t i = 2; i < w.size(); ++i) {
            comparison += w[i];
        }
        std::optional<float> threshold = ParseFloat(std::string_view(comparison).substr(1));
        if ((comparison[0] != '>' && comparison[0] != '<') || !threshold) {
            return false;
        }
        c.kind = comparison[0] == '>' ? CondKind::FloatAbove : CondKind::FloatBelow;
        c.parameter = w[1];
        c.threshold = *threshold;
    } else {
        return false;
    }
    return true;
}

bool Animator::ParseConditions(const std::string& entry, std::string_view rest, Transition& t)
{
    // Stops once only blanks remain, so a trailing comma is accepted. An empty piece between two
    // commas still reaches ParseCondition and is refused.
    while (!Trim(rest).empty()) {
        const size_t comma = rest.find(',');
        const std::string_view one = Trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        Condition c;
        if (!ParseCondition(one, c)) {
            Problem("transition \"" + entry + "\": cannot read the condition \"" + std::string(one) + "\"");
            return false;
        }
        if (!c.parameter.empty()) {
            Declare(c.parameter);
        }
        t.conditions.push_back(std::move(c));
    }
    return true;
}

void Animator::BuildTransitions()
{
    for (const std::string& entry : transitions) {
        std::string_view text = entry;
        const size_t arrow = text.find("->");
        if (arrow == std::string_view::npos) {
            Problem("transition \"" + entry + "\": expected \"From->To: conditions\"");
            continue;
        }
        // Searched from the arrow on. In "Idle->Run: bool moving true" the arrow is at 4 and the
        // colon at 9, so the target is the 9 - 4 - 2 = 3 characters from 6, "Run".
        const size_t colon = text.find(':', arrow);
        const std::string_view fromName = Trim(text.substr(0, arrow));
        const std::string_view toName =
            Trim(text.substr(arrow + 2, colon == std::string_view::npos ? std::string_view::npos : colon - arrow - 2));
        const std::string_view condText = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);

        Transition t;
        // "Any" is tested before the state names, so as a source it means every state even if a
        // state has that name. As a target it is looked up like any other name.
        t.from = fromName == "Any" ? -1 : StateIndex(fromName);
        t.to = StateIndex(toName);
        if (t.from == -2 || t.to < 0) {
            Problem("transition \"" + entry + "\": unknown state \"" + std::string(t.from == -2 ? fromName : toName) +
                    "\"");
            continue;
        }
        if (!ParseConditions(entry, condText, t)) {
            continue;
        }
        if (t.conditions.empty()) {
            // A transition without conditions leaves when the state has played once.
            t.conditions.push_back(Condition{CondKind::Exit, {}, true, 0.0f});
        }
        transitions_.push_back(std::move(t));
    }
}

// SlotIndex adds a value for each name not seen yet, so every bound slot can be read in Holds and
// Tick without a check. Slots are indices and not pointers, so they stay right when the heap list
// grows.
void Animator::BindSlots()
{
    for (State& state : states_) {
        state.speedSlot = state.speedParameter.empty() ? kNoSlot : SlotIndex(state.speedParameter);
    }
    for (Transition& t : transitions_) {
        for (Condition& c : t.conditions) {
            c.slot = c.parameter.empty() ? kNoSlot : SlotIndex(c.parameter);
            if (c.kind != CondKind::Exit) {
                continue;
            }
            // The state's time decides this one: from those states the
            // transitions must be looked at every tick.
            for (size_t i = 0; i < states_.size(); ++i) {
                if (t.from == -1 || t.from == static_cast<int>(i)) {
                    states_[i].timed = true;
                }
            }
        }
    }
}

// All conditions must hold, and the first failure ends the test. Both float comparisons are
// strict: a value equal to the threshold passes neither ">" nor "<".
bool Animator::Holds(const Transition& t) const
{
    for (const Condition& c : t.conditions) {
        bool holds = false;
        switch (c.kind) {
        case CondKind::Bool: holds = At(c.slot).boolValue == c.boolValue; break;
        case CondKind::FloatAbove: holds = At(c.slot).floatValue > c.threshold; break;
        case CondKind::FloatBelow: holds = At(c.slot).floatValue < c.threshold; break;
        case CondKind::Trigger: holds = At(c.slot).trigger; break;
        // The absolute value lets a state played backwards finish too, on reaching -1.
        case CondKind::Exit: holds = std::fabs(stateTime_) >= 1.0f; break;
        }
        if (!holds) {
            return false;
        }
    }
    return true;
}

void Animator::Tick(float deltaTime)
{
    EnsureBuilt();
    if (current_ < 0) {
        return;
    }
    float rate = speed;
    if (currentSpeedSlot_ != kNoSlot) {
        // Read afresh on each tick. A speed parameter that was never set is 0, so the state's time
        // stands still until someone sets it.
        rate *= At(currentSpeedSlot_).floatValue;
    }
    // Comes before the settled_ test, because the time must advance even when no transition needs
    // a look. With a frame of 0.1 s, speed 1, a speed parameter of 2 and a length of 0.8 s, it
    // grows by 0.1 * 2 / 0.8 = 0.25.
    stateTime_ += deltaTime * rate / currentLength_;
    // Nothing fired last time, and nothing the conditions read has changed.
    if (settled_) {
        return;
    }

    // "Any" transitions take precedence over the current state's own.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Transition& t : transitions_) {
            const bool fromHere = pass == 0 ? t.from == -1 : t.from == current_;
            // Only "Any" transitions are barred from the current state; one listed as "Run->Run"
            // may fire and restarts the state. Holds is last because it costs the most.
            if (!fromHere || (t.from == -1 && t.to == current_) || !Holds(t)) {
                continue;
            }
            // Only the transition that fires consumes its triggers. One that tested a trigger but
            // failed on another condition leaves it set for later ticks.
            for (const Condition& c : t.conditions) {
                if (c.kind == CondKind::Trigger) {
                    At(c.slot).trigger = false;
                }
            }
            Enter(t.to);
            // Leaves settled_ false, as set by Enter, so the next tick tests the new state's
            // transitions.
            return;
        }
    }
    // A timed state can never settle: its time moves without any setter being called, and an
    // "exit" condition may come true on a later tick.
    settled_ = !currentTimed_;
}

void Animator::Describe(TypeBuilder<Animator>& t)
{
    t.Field("states", &Animator::states)
        .Field("transitions", &Animator::transitions)
        .Field("parameters", &Animator::parameters)
        .Field("speed", &Animator::speed);
    t.Operation("SetTrigger", &Animator::SetTrigger)
        .Operation("ResetTrigger", &Animator::ResetTrigger)
        .Operation("Play", &Animator::Play);
    t.Check([](const Animator& animator, ContentCheck& check) {
        // Problems() reads the definition if that has not happened yet, so the check also covers
        // an animator that has never ticked.
        for (const std::string& problem : animator.Problems()) {
            check.Error(animator, "Animator: " + problem);
        }
    });
}

void RegisterAnimationTypes(Registry& registry)
{
    registry.Add<Animator>("Animator");
}

} // namespace engine
