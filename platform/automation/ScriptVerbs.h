#pragma once

// Inside of platform/automation: what the verb tables of the script language
// share. Not a public header.

#include "platform/automation/Script.h"
#include "platform/scene/Registry.h"

#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;
class SceneObject;
struct TypeInfo;

namespace automation {

/// Play counts of audio clips by name, as SilentAudioBackend::PlayCounts keeps them.
using CueCounts = std::map<std::string, size_t, std::less<>>;

/// What a runner keeps from one command to the next.
struct ScriptState {
    Scene* scene = nullptr;
    ContentLoader* loader = nullptr;
    RelaunchHook relaunch;
    /// Set when a relaunch failed: there is no game left to run the rest on.
    bool stopped = false;
    /// For each clip an expect-cue named: every clip's play count at that
    /// check, and its line. A clip not checked yet counts from the start of
    /// the game (or from the last relaunch).
    struct CueCheck {
        CueCounts counts;
        int line = 0;
    };
    std::map<std::string, CueCheck, std::less<>> cueChecks;
};

/// What a command's action works with.
struct Step {
    Scene& scene;
    ContentLoader* loader;
    const std::function<void()>& frame;
    const ScriptCommand& command;
    std::ostream& out;
    ScriptState& state;
    /// Records a failure of the command.
    std::function<void(std::string)> failed;

    const std::vector<std::string>& Args() const { return command.args; }
    /// Records a failure; returns false for the action to return.
    bool Fail(std::string message) const
    {
        failed(std::move(message));
        return false;
    }
};

using Args = std::vector<std::string>;

/// One command of the script language: how many arguments it takes, what it
/// checks of them at parse time, and what it does.
struct Verb {
    std::string_view name;
    size_t minArgs;
    size_t maxArgs;
    /// An argument problem, or "" when the arguments are fine.
    std::string (*check)(const Args& args);
    /// Runs the command; false when it failed (the failure is recorded).
    bool (*run)(const Step& step);
    /// A quoted second argument stays a string even when it looks like a number.
    bool quotedValue = false;
};

/// The verb groups: Script.cpp (waiting, input, fields, the store, screens),
/// ObserveVerbs.cpp (audio, animation, placement, tags, counts) and
/// ArrangeVerbs.cpp (switching, moving, store keys, results, relaunch).
std::span<const Verb> CoreVerbs();
std::span<const Verb> ObserveVerbs();
std::span<const Verb> ArrangeVerbs();

// ---- shared helpers (Script.cpp) -------------------------------------------

bool ParseInt(std::string_view text, int& out);
bool ParseFloat(std::string_view text, float& out);
std::string NoCheck(const Args& args);
/// "" for "Component.name", else the problem.
std::string CheckMember(const std::string& text);
/// "" for "true" or "false", else the problem.
std::string CheckBool(const std::string& text);
/// "" when args[first..first+2] are numbers and the argument after them, if
/// any, is a tolerance like ~0.01; else the problem.
std::string CheckVectorAndTolerance(const Args& args, size_t first);
/// The tolerance of a "~TOL" argument (`fallback` when `text` is empty).
float ToleranceOf(const std::string& text, float fallback);
/// The three numbers from args[first].
glm::vec3 VectorAt(const Args& args, size_t first);
/// "[x, y, z]" as content files write it.
std::string VectorText(glm::vec3 v);

bool Near(float a, float b, float tol);
bool NearVector(glm::vec3 a, glm::vec3 b, float tol);
/// Whether an actual field value is the expected one (numbers within `tol`).
bool SameValue(const FieldValue& actual, const FieldValue& expected, float tol);

/// The object at the command's first argument; fails the command when there is none.
SceneObject* ObjectAt(const Step& step);
/// The component of `type` on the object at `path`, or, for "*", the first
/// live active one; nullptr with `problem` set when there is none.
Component* FindComponent(Scene& scene, const std::string& path, const TypeInfo& type, std::string& problem);
/// The component named by its registered type name on the object at the
/// command's first argument (or "*"); fails the command when there is none.
Component* ComponentAt(const Step& step, std::string_view typeName);

/// The `Component.member` of call, set, expect and expect-return, on the object at PATH.
struct Member {
    const TypeInfo* type = nullptr;
    Component* component = nullptr;
    std::string typeName;
    std::string name;
};

/// Resolves PATH and Component.member; false (the command failed) when either does not.
bool FindMember(const Step& step, Member& member);
/// Reads the argument of an operation; false (the command failed) when it does not fit.
bool OperationArgument(const Step& step, const OperationInfo& op, const std::string& text, OperationArg& arg);

} // namespace automation

} // namespace engine
