#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Automation scripts: one command a line, `#` starts a comment. A script is
/// parsed whole before anything runs, so an unknown command or a bad argument
/// fails at load with its line number. While it runs, every failing line
/// prints its line number, what was expected and what was found; the run goes
/// on and reports failure at the end.
///
///   frames N                      run N frames of 1/60 s
///   seconds S                     run S seconds of such frames
///   joystick X Y                  hold the on-screen joystick at (X, Y)
///   touch down|up                 press or release the primary pointer
///   click PATH                    click the element at PATH
///   call PATH Component.Op [ARG]  call a registered operation
///   set-key KEY VALUE             write the store (integers stay integers; "quoted" text is a string)
///   expect-key KEY VALUE|missing
///   set PATH Component.field VALUE
///   expect PATH Component.field VALUE [~TOL]   floats within 1e-4 unless ~TOL
///   expect-active PATH true|false active in the scene
///   expect-text PATH "TEXT"       the Text label on PATH
///   expect-timescale V
///   expect-log "TEXT"             a recent log line contains TEXT
///   dump PATH                     print the object and its fields as JSON
///   advert loaded|failed|closed|rewarded   the outcome of the next advert
///   purchase PRODUCT_ID           buy through the purchase button of that product
///   clone TEMPLATE X Y Z [PARENT] clone a stored template at a world position (under PARENT)
///   expect-gone PATH              no object at PATH, or one about to be destroyed
///
/// Observing (ObserveVerbs.cpp):
///   expect-audio PATH playing|stopped          the AudioSource on PATH
///   expect-cue CLIP [N]                        CLIP started N times (at least once) since its last check
///   expect-param PATH bool|float|trigger NAME VALUE [~TOL]   an Animator parameter
///   expect-state PATH STATE                    the Animator's current state
///   expect-position|expect-rotation|expect-scale PATH X Y Z [~TOL]   world placement (rotation in degrees)
///   expect-velocity PATH X Y Z [~TOL]          the RigidBody's velocity
///   expect-tag PATH TAG
///   expect-count name|tag|type WHAT N|>N|<N    live objects of that name, tag or component type
///
/// Arranging (ArrangeVerbs.cpp):
///   set-active PATH true|false    switch an object on or off
///   move PATH X Y Z               put an object at a world position
///   delete-key KEY                remove a store key (fails when there is none)
///   expect-return PATH Component.Op [ARG] VALUE [~TOL]   call an operation, check its result
///   relaunch                      tear the game down and start it again on the same store
///
/// Where a command names a component, PATH may be `*`: the first live, active
/// component of that type in the scene.
///
/// Each command is one row of a verb table (Script.cpp, ObserveVerbs.cpp,
/// ArrangeVerbs.cpp): its name, how many arguments it takes, the check of its
/// arguments at parse time and its action. Adding a command is adding a row
/// (and a line above, and one in docs/automation.md).

namespace engine {

class ContentLoader;
class Scene;

namespace automation {
struct ScriptState;
}

/// What a script runs against: a game's scene and its content.
struct ScriptTarget {
    Scene* scene = nullptr;
    ContentLoader* loader = nullptr;
};

/// Tears the game down and builds it again on the same store: the new
/// game's scene and content, or nothing with `error` set. The runner's frame
/// function must drive the new game from then on.
using RelaunchHook = std::function<std::optional<ScriptTarget>(std::string& error)>;

struct ScriptCommand {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
};

struct ScriptProblem {
    int line = 0;
    std::string message;
    /// "line N: message".
    std::string ToString() const;
};

class Script {
public:
    /// Parses a whole script. On any problem returns nothing and fills `problems`.
    static std::optional<Script> Parse(std::string_view text, std::vector<ScriptProblem>& problems);
    const std::vector<ScriptCommand>& Commands() const { return commands_; }

private:
    std::vector<ScriptCommand> commands_;
};

/// Runs scripts against a scene. `frame` advances the game by one frame of
/// 1/60 s (the caller's frame loop: the scene, and whatever else it drives).
class ScriptRunner {
public:
    ScriptRunner(Scene& scene, ContentLoader* loader, std::function<void()> frame);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    /// Lets `relaunch` restart the game; without a hook the command fails.
    void SetRelaunch(RelaunchHook hook);

    /// Runs every command; failures are printed to `out`. True when none
    /// failed. A relaunch that fails ends the run there.
    bool Run(const Script& script, std::ostream& out);
    /// Problems met so far.
    const std::vector<ScriptProblem>& Failures() const { return failures_; }
    /// Called before (`starting` true) and after every command it runs (a
    /// recorder of play notes the commands that change the game).
    using CommandHook = std::function<void(const ScriptCommand& command, bool starting)>;
    void SetCommandHook(CommandHook hook) { hook_ = std::move(hook); }
    /// Whether commands of `verb` only look (expect..., dump) or only run
    /// frames (frames, seconds): what a recorder of play can leave out.
    static bool ChangesNothingBetweenFrames(std::string_view verb);

private:
    bool Execute(const ScriptCommand& command, std::ostream& out);
    void Fail(const ScriptCommand& command, std::string message, std::ostream& out);

    std::unique_ptr<automation::ScriptState> state_;
    std::function<void()> frame_;
    CommandHook hook_;
    std::vector<ScriptProblem> failures_;
};

} // namespace engine
