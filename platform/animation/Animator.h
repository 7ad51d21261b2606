#pragma once

#include "platform/scene/Scene.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The animation state machine. The renderer shows each state with a simple
/// procedural motion driven by CurrentState() and StateTime().

namespace engine {

class Registry;

/// A state machine with bool, float and trigger parameters.
///
/// Content:
///   states       state entries, the first is the entry state:
///                  "Name"                a state of 1 second
///                  "Name 0.6"            a state of 0.6 seconds
///                  "Name 0.8 *RunSpeed"  its time also runs × the float
///                                        parameter RunSpeed (negative: backwards)
///   transitions  "From->To: cond, cond, ..." with From a state or "Any" and
///                every condition one of
///                  "bool NAME true" / "bool NAME false"
///                  "float NAME >X"  / "float NAME <X"   (X a number, e.g. 0)
///                  "trigger NAME"
///                  "exit"            the state has played once (|StateTime| ≥ 1)
///   parameters   extra declarations for parameters no transition uses:
///                  "bool isReady", "float Speed", "trigger Hit"
///   speed        playback speed; StateTime advances by scaled frame time ×
///                speed / state length.
///
/// Every Tick the first transition whose conditions all hold fires: "Any"
/// transitions first (never into the current state), then the current state's,
/// each in listed order. At most one fires per tick; the triggers it tests are
/// consumed; a trigger that fires nothing stays set until it does or
/// ResetTrigger. Entering a state restarts its StateTime at 0.
///
/// The definition is read on first use (and again by Rebuild); entries that do
/// not parse are skipped with a warning line and listed by Problems().
/// Setting a parameter the machine does not define is accepted: the value is
/// kept and can be read back, but nothing uses it. HasParameter tells them apart.
class Animator : public Component {
public:
    /// Set a parameter; read at the next Tick. Any name is accepted.
    void SetBool(const std::string& name, bool value);
    void SetFloat(const std::string& name, float value);
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    /// The place of a parameter's values, the same for the animator's whole
    /// life (values are never removed); a name not known yet is added, as a
    /// set would add it. For an owner that sets a parameter every frame: the
    /// set by place skips the search by name, and the memory it reads.
    uint32_t ParameterSlot(const std::string& name) { return SlotIndex(name); }
    /// SetBool on the parameter at `slot` (from ParameterSlot of this animator;
    /// any other place is ignored).
    void SetBoolAt(uint32_t slot, bool value);
    /// The value last set (false / 0 when never set).
    bool GetBool(const std::string& name) const;
    /// The value last set (0 when never set).
    float GetFloat(const std::string& name) const;
    /// Whether the trigger is set and not yet consumed.
    bool GetTrigger(const std::string& name) const;
    /// Whether the definition declares or uses a parameter of that name.
    bool HasParameter(const std::string& name) const;
    /// Whether the definition has a state of that name.
    bool HasState(const std::string& name) const;

    /// The current state's name (empty when there are no states).
    const std::string& CurrentState() const;
    /// Normalised time in the current state: 0 on entry, 1 after one length of
    /// playback; not wrapped (the renderer takes the fraction for loops).
    float StateTime() const;
    /// The current state's place in the definition's states (-1 when there
    /// are none); with Revision it tells a state apart without its name.
    int CurrentStateIndex() const;
    /// Counts the readings of the definition: it changes whenever the states
    /// may have been read again (and their indices changed).
    uint32_t Revision() const { return revision_; }
    /// Jumps to a state at once (an unknown name is ignored).
    void Play(const std::string& state);
    /// Playback speed (the `speed` field).
    float Speed() const { return speed; }
    void SetSpeed(float value) { speed = value; }

    /// Reads states, transitions and parameters again; goes to the entry state.
    void Rebuild();
    /// What did not parse, one line each.
    std::vector<std::string> Problems() const;

    static void Describe(TypeBuilder<Animator>& t);

protected:
    void Tick(float deltaTime) override;

private:
    enum class CondKind : uint8_t { Bool, FloatAbove, FloatBelow, Trigger, Exit };
    static constexpr uint32_t kNoSlot = ~0u;
    struct Condition {
        CondKind kind = CondKind::Bool;
        std::string parameter;
        bool boolValue = true;
        float threshold = 0.0f;
        /// The parameter's place among the values (set once the definition is read).
        uint32_t slot = kNoSlot;
    };
    struct Transition {
        int from = -1; // -1: any state
        int to = 0;
        std::vector<Condition> conditions;
    };
    struct State {
        std::string name;
        float length = 1.0f;
        std::string speedParameter;
        uint32_t speedSlot = kNoSlot;
        /// A transition that may leave it tests "exit" (the state's time).
        bool timed = false;
    };
    /// A parameter's values, one of each kind under its name (a name set as a
    /// bool and as a float keeps both). Never removed: the conditions and
    /// states refer to them by index, and the values last over a Rebuild.
    struct Value {
        std::string name;
        float floatValue = 0.0f;
        bool boolValue = false;
        bool trigger = false;
    };
    /// Values held in the component itself; any more go to a list on the heap.
    /// A machine has a handful, set every frame by its owner: held inline they
    /// sit next to the state a Tick reads, in the same few cache lines.
    static constexpr uint32_t kInlineValues = 4;

    void EnsureBuilt() const;
    // Reading the definition: the steps of Build, in order.
    void Build();
    void BuildStates();
    void BuildParameters();
    void BuildTransitions();
    /// Reads the comma-separated conditions of `entry` into `t`; false (and a
    /// problem noted) at the first one that does not read.
    bool ParseConditions(const std::string& entry, std::string_view rest, Transition& t);
    static bool ParseCondition(std::string_view text, Condition& c);
    void Declare(const std::string& name);
    void Problem(std::string text);
    /// The index of the state of that name, -2 if there is none.
    int StateIndex(std::string_view name) const;
    /// Sets a value; a change means the transitions must be looked at again.
    template <class T>
    void Change(T& field, T value);
    /// Points the conditions and the states' speed parameters at their values.
    void BindSlots();
    /// The values of that name, added when there are none yet.
    Value& Slot(const std::string& name);
    uint32_t SlotIndex(const std::string& name);
    /// The values of that name, or nullptr when it was never set nor used.
    const Value* Find(const std::string& name) const;
    /// The values in slot `slot` (inline first, then the heap list), and how many there are.
    Value& At(uint32_t slot) { return slot < kInlineValues ? inline_[slot] : more_[slot - kInlineValues]; }
    const Value& At(uint32_t slot) const { return slot < kInlineValues ? inline_[slot] : more_[slot - kInlineValues]; }
    uint32_t ValueCount() const { return inlineCount_ + static_cast<uint32_t>(more_.size()); }
    bool Holds(const Transition& t) const;
    void Enter(int state);
    /// Copies what a Tick reads of the current state next to the other hot fields.
    void CacheCurrent();

    // Laid out by use: what every Tick and every set reads comes first, right
    // after the component's own fields, then the inline values, then what only
    // reading the definition and the lookups by name need.
    bool built_ = false;
    /// The last tick fired nothing, no value changed since and no transition
    /// from here tests the time: the next tick would fire nothing either.
    bool settled_ = false;
    /// The current state's `timed`, `length` and `speedSlot`.
    bool currentTimed_ = false;
    uint8_t inlineCount_ = 0;
    int current_ = -1;
    float stateTime_ = 0.0f;
    float currentLength_ = 1.0f;
    uint32_t currentSpeedSlot_ = kNoSlot;

public:
    /// Playback speed (0 freezes the state time).
    float speed = 1.0f;

private:
    // Parameters are few (a handful a machine): a short list searched by name
    // is cheaper than hashing the name at every set.
    Value inline_[kInlineValues];
    std::vector<Value> more_;
    uint32_t revision_ = 0;
    std::vector<State> states_;
    std::vector<Transition> transitions_;
    std::vector<std::string> declared_;
    std::vector<std::string> problems_;

public:
    /// The definition, in the forms described above.
    std::vector<std::string> states;
    std::vector<std::string> transitions;
    std::vector<std::string> parameters;
};

/// Registers Animator under that name.
void RegisterAnimationTypes(Registry& registry);

} // namespace engine
