#include "platform/automation/Script.h"

#include "platform/ads/Ads.h"
#include "platform/content/Content.h"
#include "platform/content/Inspect.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/purchases/Purchases.h"
#include "platform/scene/Scene.h"
#include "platform/store/Store.h"
#include "platform/ui/Ui.h"

#include <charconv>
#include <cmath>
#include <ostream>

namespace engine {

namespace {

/// Splits a line into words; "double quoted" words keep their spaces, with
/// \" and \\ escapes. Returns false on an unterminated quote.
bool Tokenize(std::string_view line, std::vector<std::string>& words, std::vector<bool>& quoted)
{
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    word += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed) {
                return false;
            }
            quoted.push_back(true);
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                word += line[i++];
            }
            quoted.push_back(false);
        }
        words.push_back(std::move(word));
    }
    return true;
}

bool ParseInt(std::string_view text, int& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseFloat(std::string_view text, float& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

/// The longest wait a script line may ask for (frames, or seconds at 60 frames a second): about 46 hours.
constexpr int kMaxWaitFrames = 10'000'000;

struct Verb {
    std::string_view name;
    size_t minArgs;
    size_t maxArgs;
    /// An argument problem, or "" when the arguments are fine.
    std::string (*check)(const std::vector<std::string>& args);
};

std::string NoCheck(const std::vector<std::string>&) { return {}; }

std::string CheckMember(const std::string& text)
{
    size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
        return "expected Component.name, got \"" + text + "\"";
    }
    return {};
}

const Verb kVerbs[] = {
    {"frames", 1, 1,
     [](const std::vector<std::string>& a) {
         int n = 0;
         return ParseInt(a[0], n) && n >= 0 && n <= kMaxWaitFrames
                    ? std::string()
                    : "expected a whole number of frames from 0 to " + std::to_string(kMaxWaitFrames) + ", got \"" +
                          a[0] + "\"";
     }},
    {"seconds", 1, 1,
     [](const std::vector<std::string>& a) {
         float s = 0;
         return ParseFloat(a[0], s) && s >= 0 && s * 60.0f <= static_cast<float>(kMaxWaitFrames)
                    ? std::string()
                    : "expected seconds from 0 to " + std::to_string(kMaxWaitFrames / 60) + ", got \"" + a[0] + "\"";
     }},
    {"joystick", 2, 2,
     [](const std::vector<std::string>& a) {
         float x = 0;
         float y = 0;
         return ParseFloat(a[0], x) && ParseFloat(a[1], y) ? std::string() : std::string("expected two numbers");
     }},
    {"touch", 1, 1,
     [](const std::vector<std::string>& a) {
         return a[0] == "down" || a[0] == "up" ? std::string() : "expected down or up, got \"" + a[0] + "\"";
     }},
    {"click", 1, 1, NoCheck},
    {"call", 2, 3, [](const std::vector<std::string>& a) { return CheckMember(a[1]); }},
    {"set-key", 2, 2, NoCheck},
    {"expect-key", 2, 2, NoCheck},
    {"set", 3, 3, [](const std::vector<std::string>& a) { return CheckMember(a[1]); }},
    {"expect", 3, 4,
     [](const std::vector<std::string>& a) {
         std::string problem = CheckMember(a[1]);
         float tol = 0;
         if (problem.empty() && a.size() == 4 && (a[3].size() < 2 || a[3][0] != '~' || !ParseFloat(a[3].substr(1), tol) || tol < 0)) {
             problem = "expected a tolerance like ~0.01, got \"" + a[3] + "\"";
         }
         return problem;
     }},
    {"expect-active", 2, 2,
     [](const std::vector<std::string>& a) {
         return a[1] == "true" || a[1] == "false" ? std::string() : "expected true or false, got \"" + a[1] + "\"";
     }},
    {"expect-text", 2, 2, NoCheck},
    {"expect-timescale", 1, 1,
     [](const std::vector<std::string>& a) {
         float v = 0;
         return ParseFloat(a[0], v) ? std::string() : "expected a number, got \"" + a[0] + "\"";
     }},
    {"expect-log", 1, 1, NoCheck},
    {"dump", 1, 1, NoCheck},
    {"advert", 1, 1,
     [](const std::vector<std::string>& a) {
         return ParseAdOutcome(a[0]) ? std::string()
                                     : "expected loaded, failed, closed or rewarded, got \"" + a[0] + "\"";
     }},
    {"purchase", 1, 1, NoCheck},
};

const Verb* FindVerb(std::string_view name)
{
    for (const Verb& v : kVerbs) {
        if (v.name == name) {
            return &v;
        }
    }
    return nullptr;
}

std::string ValueText(const FieldValue& v) { return FieldValueText(v); }

bool Near(float a, float b, float tol) { return std::fabs(a - b) <= tol; }

bool SameValue(const FieldValue& actual, const FieldValue& expected, float tol)
{
    if (const float* a = actual.As<float>()) {
        const float* e = expected.As<float>();
        const int* ei = expected.As<int>();
        return (e != nullptr && Near(*a, *e, tol)) || (ei != nullptr && Near(*a, static_cast<float>(*ei), tol));
    }
    if (const glm::vec3* a = actual.As<glm::vec3>()) {
        const glm::vec3* e = expected.As<glm::vec3>();
        return e != nullptr && Near(a->x, e->x, tol) && Near(a->y, e->y, tol) && Near(a->z, e->z, tol);
    }
    if (const glm::vec4* a = actual.As<glm::vec4>()) {
        const glm::vec4* e = expected.As<glm::vec4>();
        return e != nullptr && Near(a->x, e->x, tol) && Near(a->y, e->y, tol) && Near(a->z, e->z, tol) &&
               Near(a->w, e->w, tol);
    }
    return ValueText(actual) == ValueText(expected);
}

} // namespace

std::string ScriptProblem::ToString() const { return "line " + std::to_string(line) + ": " + message; }

std::optional<Script> Script::Parse(std::string_view text, std::vector<ScriptProblem>& problems)
{
    Script script;
    size_t before = problems.size();
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::vector<std::string> words;
        std::vector<bool> quoted;
        if (!Tokenize(line, words, quoted)) {
            problems.push_back({lineNumber, "unterminated quote"});
            continue;
        }
        if (words.empty()) {
            continue;
        }
        const Verb* verb = FindVerb(words[0]);
        if (verb == nullptr) {
            problems.push_back({lineNumber, "unknown command \"" + words[0] + "\""});
            continue;
        }
        ScriptCommand command;
        command.line = lineNumber;
        command.verb = words[0];
        command.args.assign(words.begin() + 1, words.end());
        // A quoted store value stays a string even when it looks like a number.
        if ((command.verb == "set-key" || command.verb == "expect-key") && quoted.size() == 3 && quoted[2]) {
            command.args[1] = "\"" + command.args[1];
        }
        if (command.args.size() < verb->minArgs || command.args.size() > verb->maxArgs) {
            problems.push_back({lineNumber, command.verb + ": expected " + std::to_string(verb->minArgs) +
                                                (verb->maxArgs != verb->minArgs ? " to " + std::to_string(verb->maxArgs) : "") +
                                                " argument" + (verb->maxArgs == 1 ? "" : "s") + ", got " +
                                                std::to_string(command.args.size())});
            continue;
        }
        if (std::string problem = verb->check(command.args); !problem.empty()) {
            problems.push_back({lineNumber, command.verb + ": " + problem});
            continue;
        }
        script.commands_.push_back(std::move(command));
    }
    if (problems.size() != before) {
        return std::nullopt;
    }
    return script;
}

ScriptRunner::ScriptRunner(Scene& scene, ContentLoader* loader, std::function<void()> frame)
    : scene_(&scene), loader_(loader), frame_(std::move(frame))
{
}

bool ScriptRunner::Run(const Script& script, std::ostream& out)
{
    size_t before = failures_.size();
    for (const ScriptCommand& command : script.Commands()) {
        Execute(command, out);
    }
    return failures_.size() == before;
}

void ScriptRunner::Fail(const ScriptCommand& command, std::string message, std::ostream& out)
{
    failures_.push_back({command.line, command.verb + ": " + std::move(message)});
    out << failures_.back().ToString() << "\n";
}

namespace {

/// The component of `type` on the object at `path`, or, for "*", the first live active one.
Component* FindComponent(Scene& scene, const std::string& path, const TypeInfo& type, std::string& problem)
{
    if (path == "*") {
        Component* c = scene.FindFirst(type.type);
        if (c == nullptr) {
            problem = "no live, active " + type.name + " in the scene";
        }
        return c;
    }
    SceneObject* object = scene.FindPath(path);
    if (object == nullptr) {
        problem = "no object at " + path;
        return nullptr;
    }
    for (const auto& c : object->Components()) {
        if (c->Type() == &type) {
            return c.get();
        }
    }
    problem = path + " has no " + type.name;
    return nullptr;
}

} // namespace

bool ScriptRunner::Execute(const ScriptCommand& command, std::ostream& out)
{
    const std::string& verb = command.verb;
    const auto& args = command.args;
    Scene& scene = *scene_;

    if (verb == "frames" || verb == "seconds") {
        int frames = 0;
        if (verb == "frames") {
            ParseInt(args[0], frames);
        } else {
            float seconds = 0;
            ParseFloat(args[0], seconds);
            frames = static_cast<int>(std::lround(seconds * 60.0f));
        }
        for (int i = 0; i < frames; ++i) {
            frame_();
        }
        return true;
    }
    if (verb == "joystick" || verb == "touch") {
        auto* input = scene.Service<InputService>();
        if (input == nullptr) {
            Fail(command, "the scene has no input service", out);
            return false;
        }
        if (verb == "joystick") {
            float x = 0;
            float y = 0;
            ParseFloat(args[0], x);
            ParseFloat(args[1], y);
            input->SetJoystick({x, y});
        } else if (args[0] == "down") {
            input->PointerDown();
        } else {
            input->PointerUp();
        }
        return true;
    }
    if (verb == "set-key" || verb == "expect-key") {
        auto* store = scene.Service<KeyValueStore>();
        if (store == nullptr) {
            Fail(command, "the scene has no store", out);
            return false;
        }
        const std::string& key = args[0];
        std::string value = args[1];
        bool isString = !value.empty() && value[0] == '"';
        if (isString) {
            value.erase(0, 1);
        }
        int number = 0;
        bool isInt = !isString && ParseInt(value, number);
        if (verb == "set-key") {
            if (isInt) {
                store->SetInt(key, number);
            } else {
                store->SetString(key, value);
            }
            return true;
        }
        if (value == "missing") {
            if (store->HasKey(key)) {
                Fail(command, key + ": expected missing, got " + std::to_string(store->GetInt(key)) + " / \"" +
                                  store->GetString(key) + "\"",
                     out);
                return false;
            }
            return true;
        }
        if (!store->HasKey(key)) {
            Fail(command, key + ": expected " + value + ", got missing", out);
            return false;
        }
        if (isInt ? store->GetInt(key) != number : store->GetString(key) != value) {
            Fail(command, key + ": expected " + value + ", got " +
                              (isInt ? std::to_string(store->GetInt(key)) : "\"" + store->GetString(key) + "\""),
                 out);
            return false;
        }
        return true;
    }
    if (verb == "click" || verb == "expect-active" || verb == "expect-text" || verb == "dump") {
        SceneObject* object = scene.FindPath(args[0]);
        if (object == nullptr) {
            Fail(command, "no object at " + args[0], out);
            return false;
        }
        if (verb == "click") {
            auto* ui = scene.Service<UiService>();
            if (ui == nullptr || !ui->ClickObject(*object)) {
                Fail(command, args[0] + " took no click", out);
                return false;
            }
            return true;
        }
        if (verb == "expect-active") {
            bool want = args[1] == "true";
            if (object->ActiveInScene() != want) {
                Fail(command, args[0] + ": expected " + args[1] + ", got " + (want ? "false" : "true"), out);
                return false;
            }
            return true;
        }
        if (verb == "expect-text") {
            Text* text = object->GetComponent<Text>();
            if (text == nullptr) {
                Fail(command, args[0] + " has no Text", out);
                return false;
            }
            if (text->text != args[1]) {
                Fail(command, args[0] + ": expected \"" + args[1] + "\", got \"" + text->text + "\"", out);
                return false;
            }
            return true;
        }
        out << DumpObject(*object, loader_).dump(2) << "\n";
        return true;
    }
    if (verb == "expect-timescale") {
        float want = 0;
        ParseFloat(args[0], want);
        if (!Near(scene.TimeScale(), want, 1e-4f)) {
            Fail(command, "expected " + args[0] + ", got " + std::to_string(scene.TimeScale()), out);
            return false;
        }
        return true;
    }
    if (verb == "expect-log") {
        for (const log::Line& line : log::RecentLines()) {
            if (line.text.find(args[0]) != std::string::npos) {
                return true;
            }
        }
        Fail(command, "no recent log line contains \"" + args[0] + "\"", out);
        return false;
    }
    if (verb == "advert") {
        auto* ads = dynamic_cast<TestAdService*>(scene.Service<AdService>());
        if (ads == nullptr) {
            Fail(command, "the scene has no test advert provider", out);
            return false;
        }
        ads->ScriptNext(*ParseAdOutcome(args[0]));
        return true;
    }
    if (verb == "purchase") {
        auto* store = dynamic_cast<TestStore*>(scene.Service<PurchaseService>());
        for (PurchaseButton* button : scene.FindAll<PurchaseButton>()) {
            if (button->productId == args[0] && store != nullptr) {
                store->ScriptNext(PurchaseOutcome::Bought);
                button->Buy();
                return true;
            }
        }
        Fail(command, "no active purchase button sells " + args[0], out);
        return false;
    }

    // call, set, expect: PATH Component.member ...
    const std::string& member = args[1];
    size_t dot = member.find('.');
    std::string typeName = member.substr(0, dot);
    std::string name = member.substr(dot + 1);
    const TypeInfo* type = scene.GetRegistry().Find(typeName);
    if (type == nullptr) {
        Fail(command, "unknown component type " + typeName, out);
        return false;
    }
    std::string problem;
    Component* component = FindComponent(scene, args[0], *type, problem);
    if (component == nullptr) {
        Fail(command, problem, out);
        return false;
    }
    if (verb == "call") {
        const OperationInfo* op = type->Operation(name);
        if (op == nullptr) {
            Fail(command, typeName + " has no operation " + name, out);
            return false;
        }
        OperationArg arg;
        if (op->arg != ArgKind::None) {
            if (args.size() < 3) {
                Fail(command, name + " takes an argument", out);
                return false;
            }
            int i = 0;
            float f = 0;
            if (op->arg == ArgKind::Int && ParseInt(args[2], i)) {
                arg = i;
            } else if (op->arg == ArgKind::Float && ParseFloat(args[2], f)) {
                arg = f;
            } else if (op->arg == ArgKind::String) {
                arg = args[2];
            } else {
                Fail(command, name + ": bad argument \"" + args[2] + "\"", out);
                return false;
            }
        }
        op->call(*component, arg);
        return true;
    }
    const FieldInfo* field = type->Field(name);
    if (field == nullptr) {
        Fail(command, typeName + " has no field " + name, out);
        return false;
    }
    ParsedField parsed = ParseFieldValue(args[2], field->type, scene, &component->Object(), loader_);
    if (!parsed.Ok()) {
        Fail(command, member + ": " + parsed.error, out);
        return false;
    }
    if (verb == "set") {
        if (!field->set(*component, parsed.value)) {
            Fail(command, member + ": the value does not fit the field", out);
            return false;
        }
        return true;
    }
    float tol = 1e-4f;
    if (args.size() == 4) {
        ParseFloat(std::string_view(args[3]).substr(1), tol);
    }
    FieldValue actual = field->get(*component);
    if (!SameValue(actual, parsed.value, tol)) {
        Fail(command, args[0] + " " + member + ": expected " + ValueText(parsed.value) + ", got " + ValueText(actual), out);
        return false;
    }
    return true;
}

} // namespace engine
