// The commands that observe what the game does: sound, animation, where
// objects are and how they move, tags, and how many objects there are.

#include "platform/automation/ScriptVerbs.h"

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/content/Inspect.h"
#include "platform/content/Values.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace engine::automation {

namespace {

/// Rotations within this many degrees are the same unless ~TOL says otherwise.
constexpr float kRotationTolerance = 1e-3f;
/// Positions, scales and velocities within this are the same unless ~TOL says otherwise.
constexpr float kPlacementTolerance = 1e-4f;

// Compares only whether the source on the object is playing at this moment. The path may be "*",
// as ComponentAt hands it to FindComponent.
bool ExpectAudio(const Step& step)
{
    // ComponentAt matches against the type registered under this name, so the cast holds only
    // while "AudioSource" is registered for the class AudioSource. On null the step has already
    // been failed, so the caller just returns false. The Animator and RigidBody checks below lean
    // on the same rule.
    auto* source = static_cast<AudioSource*>(ComponentAt(step, "AudioSource"));
    if (source == nullptr) {
        return false;
    }
    // The check in the verb table lets through only "playing" and "stopped", so false here can
    // only mean stopped.
    const bool want = step.Args()[1] == "playing";
    if (source->IsPlaying() != want) {
        return step.Fail(step.Args()[0] + ": expected " + step.Args()[1] + ", got " +
                         (want ? "stopped" : "playing") + " (clip \"" + source->clip + "\")");
    }
    return true;
}

/// "shot ×2, hit ×1": the clips whose counts grew from `before` to `now`.
std::string CuesBetween(const CueCounts& before, const CueCounts& now)
{
    std::string text;
    for (const auto& [clip, count] : now) {
        const auto it = before.find(clip);
        // A clip that is new, or whose count fell because the record was cleared, is counted from
        // 0. With shot at 5 before and 2 now the text says "shot ×2"; with 3 before and 5 now it
        // says the same.
        const size_t earlier = it == before.end() || it->second > count ? 0 : it->second;
        if (count > earlier) {
            text += (text.empty() ? "" : ", ") + clip + " ×" + std::to_string(count - earlier);
        }
    }
    return text.empty() ? "nothing" : text;
}

/// expect-cue CLIP [N]: plays of CLIP since the last check of CLIP (or since
/// the game started); N exactly, at least one without N.
bool ExpectCue(const Step& step)
{
    // The cast gives null both when there is no audio service and when the backend is of another
    // class, so one message covers both cases.
    const auto* audio = dynamic_cast<const SilentAudioBackend*>(step.scene.Service<AudioBackend>());
    if (audio == nullptr) {
        return step.Fail("the scene's audio backend keeps no record of what played (headless only)");
    }
    const std::string& clip = step.Args()[0];
    const CueCounts& now = audio->PlayCounts();
    ScriptState::CueCheck last;
    // The earlier check is copied out, because its entry is overwritten below while the failure
    // text still needs the old counts and line.
    if (const auto it = step.state.cueChecks.find(clip); it != step.state.cueChecks.end()) {
        last = it->second;
    }
    // A clip missing from the record counts as 0 plays, so a clip that never played can be checked
    // like any other.
    const auto count = [&](const CueCounts& counts) {
        const auto it = counts.find(clip);
        return it == counts.end() ? size_t{0} : it->second;
    };
    // A count below the last one means the record was cleared since: it all counts.
    const size_t before = count(last.counts) > count(now) ? 0 : count(last.counts);
    // With 3 plays at the last check and 5 now this is 2. After a cleared record with 2 plays now,
    // before is 0 and it is 2 again. The subtraction is unsigned and relies on before never
    // exceeding the present count.
    const size_t played = count(now) - before;
    // The check point moves forward whether or not the check passes, so the next check of this
    // clip counts from here. The counts of all clips are kept, which lets a failure list
    // everything that played in between.
    step.state.cueChecks[clip] = {now, step.command.line};
    // -1 stands for "no N given". A written N cannot be negative, since the verb table rejects
    // that when the script is parsed.
    int want = -1;
    if (step.Args().size() == 2) {
        ParseInt(step.Args()[1], want);
    }
    // N = 0 is a real demand, namely that the clip did not play, so it must not fall into the "at
    // least one" case.
    if (want < 0 ? played > 0 : played == static_cast<size_t>(want)) {
        return true;
    }
    const std::string since = last.line > 0 ? "since line " + std::to_string(last.line) : "since the game started";
    return step.Fail(clip + ": expected " + (want < 0 ? std::string("at least 1") : std::to_string(want)) +
                     (want == 1 || want < 0 ? " play " : " plays ") + since + ", got " + std::to_string(played) +
                     " (played: " + CuesBetween(last.counts, now) + ")");
}

/// expect-param PATH bool|float|trigger NAME VALUE [~TOL]
bool ExpectParam(const Step& step)
{
    auto* animator = static_cast<Animator*>(ComponentAt(step, "Animator"));
    if (animator == nullptr) {
        return false;
    }
    const auto& args = step.Args();
    const std::string& kind = args[1];
    const std::string& name = args[2];
    // An unknown name is reported by itself, so a misspelled parameter does not pass as a value
    // that happens to match.
    if (!animator->HasParameter(name)) {
        return step.Fail(args[0] + ": the Animator has no parameter " + name);
    }
    std::string got;
    bool same = false;
    if (kind == "float") {
        float want = 0;
        // The result is not tested, because CheckParam has already accepted this text as a number.
        ParseFloat(args[3], want);
        const float value = animator->GetFloat(name);
        same = Near(value, want, ToleranceOf(args.size() == 5 ? args[4] : std::string(), kPlacementTolerance));
        got = FieldValueText(FieldValue(value));
    } else {
        const bool value = kind == "bool" ? animator->GetBool(name) : animator->GetTrigger(name);
        same = value == (args[3] == "true");
        got = value ? "true" : "false";
    }
    if (!same) {
        return step.Fail(args[0] + " " + kind + " " + name + ": expected " + args[3] + ", got " + got);
    }
    return true;
}

// The verb table allows four or five arguments for each kind, so the rule that only float takes a
// tolerance has to be kept here.
std::string CheckParam(const Args& a)
{
    if (a[1] != "bool" && a[1] != "float" && a[1] != "trigger") {
        return "expected bool, float or trigger, got \"" + a[1] + "\"";
    }
    if (a[1] != "float") {
        return a.size() == 4 ? CheckBool(a[3]) : std::string("a tolerance is for float parameters");
    }
    float v = 0;
    if (!ParseFloat(a[3], v)) {
        return "expected a number, got \"" + a[3] + "\"";
    }
    // The length test comes first and turns away a lone "~" or an empty word before the first
    // character is read. A negative tolerance could match nothing, so it is refused too.
    if (a.size() == 5 && (a[4].size() < 2 || a[4][0] != '~' || !ParseFloat(a[4].substr(1), v) || v < 0)) {
        return "expected a tolerance like ~0.01, got \"" + a[4] + "\"";
    }
    return {};
}

bool ExpectState(const Step& step)
{
    auto* animator = static_cast<Animator*>(ComponentAt(step, "Animator"));
    if (animator == nullptr) {
        return false;
    }
    const std::string& want = step.Args()[1];
    if (animator->CurrentState() != want) {
        // The note about a missing state separates a misspelled name in the script from an
        // animator that is merely in another state.
        return step.Fail(step.Args()[0] + ": expected " + want + (animator->HasState(want) ? "" : " (no such state)") +
                         ", got " + animator->CurrentState());
    }
    return true;
}

/// The failure of a placement check: "/A position: expected (1, 2, 3), got (1, 2, 4)".
bool PlacementFailed(const Step& step, std::string_view what, glm::vec3 want, glm::vec3 got)
{
    return step.Fail(step.Args()[0] + " " + std::string(what) + ": expected " + VectorText(want) + ", got " +
                     VectorText(got));
}

// Serves the checks shaped PATH X Y Z [~TOL], where a fifth argument can only be the tolerance. An
// empty result makes ToleranceOf use the caller's default.
std::string ToleranceArg(const Step& step)
{
    return step.Args().size() == 5 ? step.Args()[4] : std::string();
}

bool ExpectPosition(const Step& step)
{
    SceneObject* object = ObjectAt(step);
    if (object == nullptr) {
        return false;
    }
    const glm::vec3 want = VectorAt(step.Args(), 1);
    const glm::vec3 got = object->GetTransform().Position();
    // The tolerance applies to each axis by itself and not to the distance between the two points.
    if (!NearVector(got, want, ToleranceOf(ToleranceArg(step), kPlacementTolerance))) {
        return PlacementFailed(step, "position", want, got);
    }
    return true;
}

bool ExpectScale(const Step& step)
{
    SceneObject* object = ObjectAt(step);
    if (object == nullptr) {
        return false;
    }
    const glm::vec3 want = VectorAt(step.Args(), 1);
    const glm::vec3 got = object->GetTransform().LossyScale();
    if (!NearVector(got, want, ToleranceOf(ToleranceArg(step), kPlacementTolerance))) {
        return PlacementFailed(step, "scale", want, got);
    }
    return true;
}

/// The angle in degrees between two rotations (well conditioned near 0).
float DegreesBetween(glm::quat a, glm::quat b)
{
    // The rotation that leads from a to b. Normalizing keeps rounding in the product from
    // upsetting the sine and cosine read from it.
    const glm::quat d = glm::normalize(glm::inverse(a) * b);
    // For a unit quaternion the length of the vector part is the sine of half the angle, and |w|
    // is its cosine. Rotations 90 degrees apart give about 0.707 for both, so atan2 yields 45
    // degrees and doubling it gives 90.
    const float sine = glm::length(glm::vec3(d.x, d.y, d.z));
    // A quaternion and its negative are the same rotation, so the sign of w is dropped and the
    // result lies between 0 and 180. An arccosine of w would lose small angles: at 0.001 degrees
    // apart, w already rounds to 1 in a float.
    return glm::degrees(2.0f * std::atan2(sine, std::fabs(d.w)));
}

/// expect-rotation PATH X Y Z [~TOL]: Euler degrees as in content files; the
/// tolerance is the angle between the two rotations, in degrees.
bool ExpectRotation(const Step& step)
{
    SceneObject* object = ObjectAt(step);
    if (object == nullptr) {
        return false;
    }
    const glm::vec3 want = VectorAt(step.Args(), 1);
    const glm::quat got = object->GetTransform().Rotation();
    // Comparing the rotations instead of the three numbers lets different spellings of one
    // rotation match, such as 0 370 0 and 0 10 0.
    const float apart = DegreesBetween(content::RotationFromDegrees(want), got);
    if (apart > ToleranceOf(ToleranceArg(step), kRotationTolerance)) {
        // The angles printed for the actual rotation may be another spelling than the script's, so
        // the message also gives the angle that was really compared.
        return step.Fail(step.Args()[0] + " rotation: expected " + VectorText(want) + ", got " +
                         VectorText(content::DegreesFromRotation(got)) + " (" + FieldValueText(FieldValue(apart)) +
                         " degrees apart)");
    }
    return true;
}

bool ExpectVelocity(const Step& step)
{
    auto* body = static_cast<RigidBody*>(ComponentAt(step, "RigidBody"));
    if (body == nullptr) {
        return false;
    }
    const glm::vec3 want = VectorAt(step.Args(), 1);
    const glm::vec3 got = body->Velocity();
    if (!NearVector(got, want, ToleranceOf(ToleranceArg(step), kPlacementTolerance))) {
        return PlacementFailed(step, "velocity", want, got);
    }
    return true;
}

bool ExpectTag(const Step& step)
{
    SceneObject* object = ObjectAt(step);
    if (object == nullptr) {
        return false;
    }
    if (object->Tag() != step.Args()[1]) {
        return step.Fail(step.Args()[0] + ": expected tag " + step.Args()[1] + ", got " + object->Tag());
    }
    return true;
}

/// How many objects below `object` (and it) are live in the scene and match.
template <class Match>
int CountLive(const SceneObject& object, const Match& match)
{
    // Returning here leaves out the whole subtree, so children of an object marked for destruction
    // are not counted even if they are not marked themselves.
    if (!object.ActiveInScene() || object.IsDestroyPending()) {
        return 0;
    }
    int count = match(object) ? 1 : 0;
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            count += CountLive(*child, match);
        }
    }
    return count;
}

/// N, >N or <N of expect-count: the comparison and the number.
struct CountWanted {
    char relation = '=';
    int number = 0;
    bool Holds(int count) const
    {
        // Any relation other than '>' and '<' means equality, which is the default for a bare
        // number. ">0" holds for 3 and not for 0.
        return relation == '>' ? count > number : relation == '<' ? count < number : count == number;
    }
};

// Used twice: by CheckCount to validate the word at parse time and by ExpectCount to read it
// again. ">=3" is refused because "=3" is left after the sign is cut off, and a bare ">" because
// no digits remain.
bool ReadCount(const std::string& text, CountWanted& wanted)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '>' || digits[0] == '<')) {
        wanted.relation = digits[0];
        digits.remove_prefix(1);
    }
    return ParseInt(digits, wanted.number) && wanted.number >= 0;
}

/// expect-count name|tag|type WHAT N|>N|<N: objects active in the scene and
/// not marked for destruction with that name, that tag, or a component of
/// exactly that registered type (enabled or not).
bool ExpectCount(const Step& step)
{
    const auto& args = step.Args();
    const std::string& what = args[1];
    const TypeInfo* type = nullptr;
    if (args[0] == "type") {
        type = step.scene.GetRegistry().Find(what);
        // Without this failure a misspelled type would count 0 objects, and a check for 0 would
        // pass.
        if (type == nullptr) {
            return step.Fail("unknown component type " + what);
        }
    }
    const auto match = [&](const SceneObject& o) {
        if (args[0] == "name") {
            return o.Name() == what;
        }
        if (args[0] == "tag") {
            return o.Tag() == what;
        }
        // An object counts once however many components of the type it carries.
        return std::any_of(o.Components().begin(), o.Components().end(),
                           [type](const auto& c) { return c->Type() == type; });
    };
    int count = 0;
    for (ObjectId root : step.scene.Roots()) {
        if (const SceneObject* object = step.scene.Get(root)) {
            count += CountLive(*object, match);
        }
    }
    CountWanted wanted;
    ReadCount(args[2], wanted);
    if (!wanted.Holds(count)) {
        return step.Fail(args[0] + " " + what + ": expected " + args[2] + " live, got " + std::to_string(count));
    }
    return true;
}

std::string CheckCount(const Args& a)
{
    if (a[0] != "name" && a[0] != "tag" && a[0] != "type") {
        return "expected name, tag or type, got \"" + a[0] + "\"";
    }
    CountWanted wanted;
    return ReadCount(a[2], wanted) ? std::string() : "expected a count like 3, >0 or <5, got \"" + a[2] + "\"";
}

// The numbers start at index 1, after PATH.
std::string CheckPlacement(const Args& a) { return CheckVectorAndTolerance(a, 1); }

// Each row gives the command, its least and greatest number of arguments, the check made while
// parsing and the function that runs it. Parse tests the number before the check, so a check may
// index up to the minimum without testing the size.
const Verb kObserveVerbs[] = {
    {"expect-audio", 2, 2,
     [](const Args& a) {
         return a[1] == "playing" || a[1] == "stopped" ? std::string()
                                                       : "expected playing or stopped, got \"" + a[1] + "\"";
     },
     ExpectAudio},
    {"expect-cue", 1, 2,
     [](const Args& a) {
         int n = 0;
         return a.size() == 1 || (ParseInt(a[1], n) && n >= 0)
                    ? std::string()
                    : "expected a number of plays, got \"" + a[1] + "\"";
     },
     ExpectCue},
    {"expect-param", 4, 5, CheckParam, ExpectParam},
    {"expect-state", 2, 2, NoCheck, ExpectState},
    {"expect-position", 4, 5, CheckPlacement, ExpectPosition},
    {"expect-rotation", 4, 5, CheckPlacement, ExpectRotation},
    {"expect-scale", 4, 5, CheckPlacement, ExpectScale},
    {"expect-velocity", 4, 5, CheckPlacement, ExpectVelocity},
    {"expect-tag", 2, 2, NoCheck, ExpectTag},
    {"expect-count", 3, 3, CheckCount, ExpectCount},
};

} // namespace

std::span<const Verb> ObserveVerbs() { return kObserveVerbs; }

} // namespace engine::automation
