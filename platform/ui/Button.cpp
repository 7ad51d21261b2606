/*
 * Runs a button's bindings, which content stores as text, against live scene objects. Resolve
 * turns one target, operation and argument into a ResolvedBinding that holds either something to
 * call or a problem text. Click resolves and runs bindings one after another, while Problems
 * resolves them without running them, so both judge a binding by the same rules. Describe
 * registers the fields and the Click operation and feeds Problems to the content check.
 */
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"

#include <charconv>
#include <optional>
#include <variant>

namespace engine {

namespace {

/// A binding ready to run, or why it cannot.
struct ResolvedBinding {
    SceneObject* target = nullptr;
    bool setActive = false;
    bool activeValue = true;
    Component* component = nullptr;
    const OperationInfo* operation = nullptr;
    OperationArg argument;
    std::string problem;
};

// Empty text counts as true, so a SetActive binding with no argument activates its target.
// Matching is exact: "True" is refused.
std::optional<bool> ParseBool(std::string_view text)
{
    if (text == "true" || text == "1" || text.empty()) {
        return true;
    }
    if (text == "false" || text == "0") {
        return false;
    }
    return std::nullopt;
}

// Accepts the text only if the whole of it is one number in range. For an int, "12" gives 12,
// while "12.5" stops at the point and is refused; so are "+3", " 3" and values that overflow.
template <class N>
std::optional<N> ParseNumber(std::string_view text)
{
    N value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

ResolvedBinding Resolve(const ObjectRef& targetRef, const std::string& operation, const std::string& argument)
{
    ResolvedBinding r;
    r.target = targetRef.Get();
    if (r.target == nullptr) {
        r.problem = targetRef.IsEmpty() ? "no target object" : "the target object is gone";
        return r;
    }
    // Tested before the components, so a component operation registered under this bare name is
    // reachable only with its type in front.
    if (operation == "SetActive") {
        std::optional<bool> value = ParseBool(argument);
        if (!value) {
            r.problem = "SetActive takes \"true\" or \"false\", got \"" + argument + "\"";
            return r;
        }
        r.setActive = true;
        r.activeValue = *value;
        return r;
    }

    // The first dot splits the name: "Image.SetFillAmount" gives type Image and operation
    // SetFillAmount. Without a dot the type stays empty and any component may match.
    const size_t dot = operation.find('.');
    const std::string typeName = dot == std::string::npos ? std::string() : operation.substr(0, dot);
    const std::string opName = dot == std::string::npos ? operation : operation.substr(dot + 1);
    if (opName.empty()) {
        r.problem = "no operation named";
        return r;
    }
    for (const auto& c : r.target->Components()) {
        const TypeInfo* type = c->Type();
        // A component without type information cannot be matched by name and is passed over.
        if (type == nullptr || (!typeName.empty() && type->name != typeName)) {
            continue;
        }
        if (const OperationInfo* op = type->Operation(opName)) {
            r.component = c.get();
            r.operation = op;
            break;
        }
        // A named type is settled by its first component on the object; a second one of the same
        // type is not tried. Without a type name the search goes on to the next component.
        if (!typeName.empty()) {
            r.problem = typeName + " has no operation " + opName;
            return r;
        }
    }
    if (r.operation == nullptr) {
        r.problem = typeName.empty() ? "no component of " + r.target->Path() + " has an operation " + opName
                                     : r.target->Path() + " has no " + typeName;
        return r;
    }

    // The operation's declared kind decides how the text is read. For None the argument keeps its
    // default and the text is ignored, even if it is not empty.
    switch (r.operation->arg) {
    case ArgKind::None: break;
    case ArgKind::Int:
        if (auto v = ParseNumber<int>(argument)) {
            r.argument = *v;
        } else {
            r.problem = operation + " takes a whole number, got \"" + argument + "\"";
        }
        break;
    case ArgKind::Float:
        if (auto v = ParseNumber<float>(argument)) {
            r.argument = *v;
        } else {
            r.problem = operation + " takes a number, got \"" + argument + "\"";
        }
        break;
    case ArgKind::String: r.argument = argument; break;
    }
    return r;
}

} // namespace

// The operations list sets the length. With 2 operations, 1 target and 3 arguments, the others are
// first padded or cut to 2, so the new binding gets index 2 in all three.
void Button::AddBinding(ObjectRef target, std::string operation, std::string argument)
{
    // Keep the three lists the same length so that the new binding lines up.
    targets.resize(operations.size());
    arguments.resize(operations.size());
    targets.push_back(std::move(target));
    operations.push_back(std::move(operation));
    arguments.push_back(std::move(argument));
}

void Button::ClearBindings()
{
    targets.clear();
    operations.clear();
    arguments.clear();
}

// The result tells whether the button accepted the click, not whether its bindings worked: it is
// true even with no bindings or when every one was skipped.
bool Button::Click()
{
    if (!interactable || !IsActiveAndEnabled()) {
        return false;
    }
    // A binding may change this button's lists (or hide it); run what was bound
    // when the click happened.
    const std::vector<ObjectRef> boundTargets = targets;
    const std::vector<std::string> boundOperations = operations;
    const std::vector<std::string> boundArguments = arguments;
    for (size_t i = 0; i < boundOperations.size(); ++i) {
        const ObjectRef target = i < boundTargets.size() ? boundTargets[i] : ObjectRef();
        const std::string argument = i < boundArguments.size() ? boundArguments[i] : std::string();
        // Resolved just before its call rather than all up front, so a target destroyed by an
        // earlier binding is found gone here instead of being used through an old pointer.
        ResolvedBinding r = Resolve(target, boundOperations[i], argument);
        if (!r.problem.empty()) {
            log::Warn("ui: {0}: button binding {1} ({2}): {3}", Object().Path(), i, boundOperations[i], r.problem);
            continue;
        }
        if (r.setActive) {
            r.target->SetActive(r.activeValue);
        } else {
            r.operation->call(*r.component, r.argument);
        }
    }
    return true;
}

std::vector<std::string> Button::Problems() const
{
    std::vector<std::string> out;
    // Shorter lists are no problem, as missing entries read as empty; only entries beyond the last
    // operation, which Click would never reach, are reported.
    if (targets.size() > operations.size() || arguments.size() > operations.size()) {
        out.push_back("targets, operations and arguments have different lengths");
    }
    for (size_t i = 0; i < operations.size(); ++i) {
        const ObjectRef target = i < targets.size() ? targets[i] : ObjectRef();
        const std::string argument = i < arguments.size() ? arguments[i] : std::string();
        ResolvedBinding r = Resolve(target, operations[i], argument);
        if (!r.problem.empty()) {
            out.push_back("binding " + std::to_string(i) + " (" + operations[i] + "): " + r.problem);
        }
    }
    return out;
}

void Button::Describe(TypeBuilder<Button>& t)
{
    t.Field("interactable", &Button::interactable)
        .Field("targets", &Button::targets)
        .Field("operations", &Button::operations)
        .Field("arguments", &Button::arguments);
    // Registering Click lets one button's binding press another by name.
    t.Operation("Click", &Button::Click);
    t.Check([](const Button& button, ContentCheck& check) {
        for (const std::string& problem : button.Problems()) {
            check.Error(button, "Button: " + problem);
        }
    });
}

} // namespace engine
