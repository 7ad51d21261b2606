// The commands that arrange the game for a check: switching and moving
// objects, removing store keys, calling operations for their results, and
// starting the game again on the same store.

#include "platform/automation/ScriptVerbs.h"

#include "platform/content/Inspect.h"
#include "platform/scene/Scene.h"
#include "platform/store/Store.h"

namespace engine::automation {

namespace {

bool SetActive(const Step& step)
{
    SceneObject* object = ObjectAt(step);
    if (object == nullptr) {
        return false;
    }
    object->SetActive(step.Args()[1] == "true");
    return true;
}

/// move PATH X Y Z: the world position (a body there takes it at the next physics step).
bool Move(const Step& step)
{
    SceneObject* object = ObjectAt(step);
    if (object == nullptr) {
        return false;
    }
    object->GetTransform().SetPosition(VectorAt(step.Args(), 1));
    return true;
}

bool DeleteKey(const Step& step)
{
    auto* store = step.scene.Service<KeyValueStore>();
    if (store == nullptr) {
        return step.Fail("the scene has no store");
    }
    if (!store->DeleteKey(step.Args()[0])) {
        return step.Fail(step.Args()[0] + ": expected a key to delete, got missing");
    }
    return true;
}

/// The kind of a returned value, for reading the expected one.
FieldKind KindOf(const FieldValue& value)
{
    if (value.As<bool>() != nullptr) {
        return FieldKind::Bool;
    }
    if (value.As<int>() != nullptr) {
        return FieldKind::Int;
    }
    if (value.As<float>() != nullptr) {
        return FieldKind::Float;
    }
    if (value.As<glm::vec3>() != nullptr) {
        return FieldKind::Vec3;
    }
    if (value.As<glm::vec4>() != nullptr) {
        return FieldKind::Colour;
    }
    return FieldKind::String;
}

/// expect-return PATH Component.Op [ARG] VALUE [~TOL]: whether ARG is there
/// depends on the operation, so the words are sorted out when it is known.
bool ExpectReturn(const Step& step)
{
    Member member;
    if (!FindMember(step, member)) {
        return false;
    }
    const OperationInfo* op = member.type->Operation(member.name);
    if (op == nullptr) {
        return step.Fail(member.typeName + " has no operation " + member.name);
    }
    std::vector<std::string> rest(step.Args().begin() + 2, step.Args().end());
    std::string tolerance;
    if (rest.size() > 1 && rest.back().starts_with('~')) {
        tolerance = rest.back();
        rest.pop_back();
    }
    const size_t wanted = op->arg == ArgKind::None ? 1 : 2;
    if (rest.size() != wanted) {
        return step.Fail(member.name + (wanted == 1 ? " takes no argument" : " takes an argument") +
                         ": expected " + (wanted == 1 ? "VALUE" : "ARG VALUE") + " after it");
    }
    OperationArg arg;
    if (wanted == 2 && !OperationArgument(step, *op, rest[0], arg)) {
        return false;
    }
    const FieldValue result = op->call(*member.component, arg);
    if (std::holds_alternative<std::monostate>(result.value)) {
        return step.Fail(member.typeName + "." + member.name + " returns nothing to check");
    }
    ParsedField want = ParseFieldValue(rest.back(), FieldType{KindOf(result), false, typeid(void)}, step.scene);
    if (!want.Ok()) {
        return step.Fail(step.Args()[1] + ": " + want.error);
    }
    if (!SameValue(result, want.value, ToleranceOf(tolerance, 1e-4f))) {
        return step.Fail(step.Args()[0] + " " + step.Args()[1] + ": expected " + FieldValueText(want.value) +
                         ", got " + FieldValueText(result));
    }
    return true;
}

std::string CheckReturn(const Args& a)
{
    std::string problem = CheckMember(a[1]);
    float tol = 0;
    if (problem.empty() && a.size() > 3 && a.back().starts_with('~') &&
        (!ParseFloat(std::string_view(a.back()).substr(1), tol) || tol < 0)) {
        problem = "expected a tolerance like ~0.01, got \"" + a.back() + "\"";
    }
    return problem;
}

/// relaunch: the game is torn down and built again on the same store, as
/// when the player closes it and starts it again.
bool Relaunch(const Step& step)
{
    if (!step.state.relaunch) {
        return step.Fail("this runner cannot start the game again");
    }
    std::string error;
    std::optional<ScriptTarget> target = step.state.relaunch(error);
    if (!target || target->scene == nullptr) {
        step.state.stopped = true;
        return step.Fail("the game did not start again: " + (error.empty() ? std::string("no reason given") : error) +
                         "; the rest of the script is skipped");
    }
    step.state.scene = target->scene;
    step.state.loader = target->loader;
    // A new game has a new audio record.
    step.state.cueChecks.clear();
    return true;
}

const Verb kArrangeVerbs[] = {
    {"set-active", 2, 2, [](const Args& a) { return CheckBool(a[1]); }, SetActive},
    {"move", 4, 4, [](const Args& a) { return CheckVectorAndTolerance(a, 1); }, Move},
    {"delete-key", 1, 1, NoCheck, DeleteKey},
    {"expect-return", 3, 5, CheckReturn, ExpectReturn},
    {"relaunch", 0, 0, NoCheck, Relaunch},
};

} // namespace

std::span<const Verb> ArrangeVerbs() { return kArrangeVerbs; }

} // namespace engine::automation
