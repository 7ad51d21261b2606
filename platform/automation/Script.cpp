/*
 * Turns the text of a script into commands and runs them one after another against a live scene.
 * Script::Parse splits each line into words, finds the verb in the three verb tables and checks
 * the arguments, so that a script with any problem yields no commands at all. ScriptRunner then
 * looks up each verb again and hands it a Step built from the current state. Because checks come
 * first, the verb functions read numbers without testing the result, while objects, components and
 * services are resolved only when a command runs. A failed command is recorded and the script goes
 * on, unless the state says it has stopped.
 */
#include "platform/automation/Script.h"

#include "platform/automation/ScriptVerbs.h"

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
#include <span>

namespace engine {

namespace {

/// Splits a line into words; "double quoted" words keep their spaces, with
/// \" and \\ escapes. Returns false on an unterminated quote.
bool Tokenize(std::string_view line, std::vector<std::string>& words, std::vector<bool>& quoted)
{
    size_t i = 0;
    while (i < line.size()) {
        // '\r' counts as space, so scripts with Windows line ends parse the same.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        // '#' opens a comment only where a word would begin; in a#b it is an ordinary character.
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                // The character after a backslash is taken as it is, so \n gives the letter n and
                // no line break.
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
            // The flags run parallel to the words, one for each, because Parse must still know
            // later whether a store value was quoted.
            quoted.push_back(true);
        } else {
            // A quote inside a bare word is kept as a character, while one that follows a closed
            // quote directly begins a new word.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                word += line[i++];
            }
            quoted.push_back(false);
        }
        words.push_back(std::move(word));
    }
    return true;
}

} // namespace

namespace automation {

// True only when the whole text is one integer that fits: "12x", "+3", " 3", an empty text and an
// overflowing number all fail. After a failure out must not be relied on, as "12x" has already
// stored 12.
bool ParseInt(std::string_view text, int& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseFloat(std::string_view text, float& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars also reads "inf" and "nan". They are refused, since an infinite tolerance would
    // accept any finite value and a NaN would match nothing.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// An empty string means no problem, here as in the other checks. Parse calls the check of each
// verb without testing for one, so a verb with nothing to check needs this function.
std::string NoCheck(const Args&) { return {}; }

// Tests only the shape: ".hp" and "Health." are refused. Whether the type and member exist is
// known only from the scene's registry, so FindMember decides that at run time.
std::string CheckMember(const std::string& text)
{
    size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
        return "expected Component.name, got \"" + text + "\"";
    }
    return {};
}

std::string CheckBool(const std::string& text)
{
    return text == "true" || text == "false" ? std::string() : "expected true or false, got \"" + text + "\"";
}

// first is the index of X, which is 1 for commands that begin with PATH. A tolerance is looked at
// only if a word follows Z.
std::string CheckVectorAndTolerance(const Args& args, size_t first)
{
    float v = 0;
    // The size is tested first, so the three reads that follow stay inside the list.
    if (args.size() < first + 3 || !ParseFloat(args[first], v) || !ParseFloat(args[first + 1], v) ||
        !ParseFloat(args[first + 2], v)) {
        return "expected three numbers X Y Z";
    }
    if (args.size() > first + 3) {
        const std::string& tol = args[first + 3];
        if (tol.size() < 2 || tol[0] != '~' || !ParseFloat(std::string_view(tol).substr(1), v) || v < 0) {
            return "expected a tolerance like ~0.01, got \"" + tol + "\"";
        }
    }
    return {};
}

// Expects either an empty text or one that a check has accepted, as the first character is dropped
// unseen: "~0.01" becomes 0.01.
float ToleranceOf(const std::string& text, float fallback)
{
    float tol = fallback;
    if (!text.empty()) {
        ParseFloat(std::string_view(text).substr(1), tol);
    }
    return tol;
}

// Needs three arguments from first on that already passed a number check; a word that could not be
// read at all would leave its axis at 0.
glm::vec3 VectorAt(const Args& args, size_t first)
{
    glm::vec3 v(0.0f);
    ParseFloat(args[first], v.x);
    ParseFloat(args[first + 1], v.y);
    ParseFloat(args[first + 2], v.z);
    return v;
}

std::string VectorText(glm::vec3 v)
{
    // Adding 0 turns -0 into 0.
    return FieldValueText(FieldValue(v + glm::vec3(0.0f)));
}

// The limit itself is included, so a tolerance of 0 asks for equal values. A NaN on either side
// never matches.
bool Near(float a, float b, float tol) { return std::fabs(a - b) <= tol; }

bool NearVector(glm::vec3 a, glm::vec3 b, float tol)
{
    // The allowed region is a box and not a sphere: with a tolerance of 0.2, a point off by 0.15
    // on each axis passes although it is about 0.26 away.
    return Near(a.x, b.x, tol) && Near(a.y, b.y, tol) && Near(a.z, b.z, tol);
}

// The kind of the actual value picks the comparison, and the tolerance counts only for floats and
// vectors.
bool SameValue(const FieldValue& actual, const FieldValue& expected, float tol)
{
    if (const float* a = actual.As<float>()) {
        const float* e = expected.As<float>();
        const int* ei = expected.As<int>();
        // An expected integer is accepted for a float field, so a float of 3.0 matches an int 3.
        return (e != nullptr && Near(*a, *e, tol)) || (ei != nullptr && Near(*a, static_cast<float>(*ei), tol));
    }
    if (const glm::vec3* a = actual.As<glm::vec3>()) {
        const glm::vec3* e = expected.As<glm::vec3>();
        return e != nullptr && NearVector(*a, *e, tol);
    }
    if (const glm::vec4* a = actual.As<glm::vec4>()) {
        const glm::vec4* e = expected.As<glm::vec4>();
        return e != nullptr && Near(a->x, e->x, tol) && Near(a->y, e->y, tol) && Near(a->z, e->z, tol) &&
               Near(a->w, e->w, tol);
    }
    // The remaining kinds are compared by their printed text, with no tolerance.
    return FieldValueText(actual) == FieldValueText(expected);
}

/// The component of `type` on the object at `path`, or, for "*", the first live active one.
Component* FindComponent(Scene& scene, const std::string& path, const TypeInfo& type, std::string& problem)
{
    // The "*" case relies on FindFirst to choose the component, while the path case below does not
    // ask whether the object is active.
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
        // Type descriptions are compared by address, so a component of another registered type
        // does not match. With several of the same type the first in the list is taken.
        if (c->Type() == &type) {
            return c.get();
        }
    }
    problem = path + " has no " + type.name;
    return nullptr;
}

/// The object at the command's first argument; fails the command when there is none.
SceneObject* ObjectAt(const Step& step)
{
    // The first argument goes straight to FindPath; the "*" of FindComponent has no special
    // treatment here.
    SceneObject* object = step.scene.FindPath(step.Args()[0]);
    if (object == nullptr) {
        step.Fail("no object at " + step.Args()[0]);
    }
    return object;
}

/// Resolves PATH and Component.member; false (the command failed) when either does not.
bool FindMember(const Step& step, Member& member)
{
    const std::string& text = step.Args()[1];
    // CheckMember has made sure at parse time that a dot is there with text on both sides. The
    // first dot splits, so "A.b.c" gives the type "A" and the member "b.c".
    const size_t dot = text.find('.');
    member.typeName = text.substr(0, dot);
    member.name = text.substr(dot + 1);
    member.type = step.scene.GetRegistry().Find(member.typeName);
    if (member.type == nullptr) {
        return step.Fail("unknown component type " + member.typeName);
    }
    std::string problem;
    member.component = FindComponent(step.scene, step.Args()[0], *member.type, problem);
    if (member.component == nullptr) {
        return step.Fail(problem);
    }
    return true;
}

// The operation decides how the word is read: "5" becomes an integer, a float or plain text
// depending on op.arg, and "5.5" fails for an integer. An operation without an argument would end
// in the failure branch, so callers ask for ArgKind::None first.
bool OperationArgument(const Step& step, const OperationInfo& op, const std::string& text, OperationArg& arg)
{
    int i = 0;
    float f = 0;
    if (op.arg == ArgKind::Int && ParseInt(text, i)) {
        arg = i;
    } else if (op.arg == ArgKind::Float && ParseFloat(text, f)) {
        arg = f;
    } else if (op.arg == ArgKind::String) {
        arg = text;
    } else {
        return step.Fail(op.name + ": bad argument \"" + text + "\"");
    }
    return true;
}

// Returns null only after failing the step, so callers need no message of their own. Callers cast
// the result to the class they named, which is why the name and the class must stay in step.
Component* ComponentAt(const Step& step, std::string_view typeName)
{
    const TypeInfo* type = step.scene.GetRegistry().Find(typeName);
    if (type == nullptr) {
        step.Fail("unknown component type " + std::string(typeName));
        return nullptr;
    }
    std::string problem;
    Component* component = FindComponent(step.scene, step.Args()[0], *type, problem);
    if (component == nullptr) {
        step.Fail(problem);
    }
    return component;
}

} // namespace automation

namespace {

using namespace automation;

// Each call of step.frame advances the game once; 0 frames is allowed and does nothing. The
// constant true lets a verb return this call directly.
bool RunFrames(const Step& step, int frames)
{
    for (int i = 0; i < frames; ++i) {
        step.frame();
    }
    return true;
}

InputService* InputOf(const Step& step)
{
    auto* input = step.scene.Service<InputService>();
    if (input == nullptr) {
        step.Fail("the scene has no input service");
    }
    return input;
}

/// The store value of set-key and expect-key: a leading '"' marks text that
/// was quoted in the script; other text that reads as an integer is one.
struct StoreValue {
    std::string text;
    bool isInt = false;
    // Meaningful only when isInt is true, because a failed parse may leave part of a number here.
    int number = 0;
};

// A bare 7 becomes the integer 7 and 7x a string. A quoted "7" arrives with only its leading
// quote, put there by Parse, and becomes the string 7.
StoreValue ReadStoreValue(const std::string& arg)
{
    StoreValue value{arg};
    const bool isString = !value.text.empty() && value.text[0] == '"';
    if (isString) {
        // Only the mark in front is removed, as Parse adds no closing quote.
        value.text.erase(0, 1);
    }
    value.isInt = !isString && ParseInt(value.text, value.number);
    return value;
}

KeyValueStore* StoreOf(const Step& step)
{
    auto* store = step.scene.Service<KeyValueStore>();
    if (store == nullptr) {
        step.Fail("the scene has no store");
    }
    return store;
}

bool SetKey(const Step& step)
{
    KeyValueStore* store = StoreOf(step);
    if (store == nullptr) {
        return false;
    }
    const StoreValue value = ReadStoreValue(step.Args()[1]);
    // The way the value is written in the script chooses the type that is stored.
    if (value.isInt) {
        store->SetInt(step.Args()[0], value.number);
    } else {
        store->SetString(step.Args()[0], value.text);
    }
    return true;
}

bool ExpectKey(const Step& step)
{
    KeyValueStore* store = StoreOf(step);
    if (store == nullptr) {
        return false;
    }
    const std::string& key = step.Args()[0];
    const StoreValue value = ReadStoreValue(step.Args()[1]);
    if (value.text == "missing") {
        if (store->HasKey(key)) {
            // Both readings are shown, because nothing here tells whether the key holds a number
            // or a text.
            return step.Fail(key + ": expected missing, got " + std::to_string(store->GetInt(key)) + " / \"" +
                             store->GetString(key) + "\"");
        }
        return true;
    }
    // Absence is settled before a getter is asked, so the message says missing and does not show
    // whatever a getter returns for an unknown key.
    if (!store->HasKey(key)) {
        return step.Fail(key + ": expected " + value.text + ", got missing");
    }
    // The form of the expected value chooses the getter, so a quoted number is compared as text
    // and a bare one as an integer.
    if (value.isInt ? store->GetInt(key) != value.number : store->GetString(key) != value.text) {
        std::string got;
        if (value.isInt) {
            got = std::to_string(store->GetInt(key));
        } else {
            // Built in place: GCC 12 sees a false overlap in a chain of string sums here.
            got.push_back('"');
            got.append(store->GetString(key));
            got.push_back('"');
        }
        return step.Fail(key + ": expected " + value.text + ", got " + got);
    }
    return true;
}

bool Click(const Step& step)
{
    SceneObject* object = ObjectAt(step);
    if (object == nullptr) {
        return false;
    }
    auto* ui = step.scene.Service<UiService>();
    // A click that the UI does not take fails the command, so a script cannot go on as though a
    // button had been pressed.
    if (ui == nullptr || !ui->ClickObject(*object)) {
        return step.Fail(step.Args()[0] + " took no click");
    }
    return true;
}

bool ExpectActive(const Step& step)
{
    SceneObject* object = ObjectAt(step);
    if (object == nullptr) {
        return false;
    }
    const bool want = step.Args()[1] == "true";
    if (object->ActiveInScene() != want) {
        // The values differ and there are only two, so the actual one is simply the opposite of
        // want.
        return step.Fail(step.Args()[0] + ": expected " + step.Args()[1] + ", got " + (want ? "false" : "true"));
    }
    return true;
}

bool ExpectText(const Step& step)
{
    SceneObject* object = ObjectAt(step);
    if (object == nullptr) {
        return false;
    }
    const Text* text = object->GetComponent<Text>();
    if (text == nullptr) {
        return step.Fail(step.Args()[0] + " has no Text");
    }
    // The texts must be equal to the last character; an expected text with spaces has to be quoted
    // in the script to arrive as one argument.
    if (text->text != step.Args()[1]) {
        return step.Fail(step.Args()[0] + ": expected \"" + step.Args()[1] + "\", got \"" + text->text + "\"");
    }
    return true;
}

bool Dump(const Step& step)
{
    SceneObject* object = ObjectAt(step);
    if (object == nullptr) {
        return false;
    }
    // Writes to the runner's output and compares nothing, so the command fails only when the
    // object is not found.
    step.out << DumpObject(*object, step.loader, 2) << "\n";
    return true;
}

bool ExpectTimescale(const Step& step)
{
    float want = 0;
    ParseFloat(step.Args()[0], want);
    if (!Near(step.scene.TimeScale(), want, 1e-4f)) {
        return step.Fail("expected " + step.Args()[0] + ", got " + std::to_string(step.scene.TimeScale()));
    }
    return true;
}

/// clone TEMPLATE X Y Z [PARENT]: a copy of a stored template at a world position.
bool CloneTemplate(const Step& step)
{
    const auto& args = step.Args();
    // Without a loader there are no templates, which is reported like an unknown name.
    SceneObject* source = step.loader != nullptr ? step.loader->Template(args[0]) : nullptr;
    if (source == nullptr) {
        return step.Fail("no stored template " + args[0]);
    }
    SceneObject* parent = nullptr;
    if (args.size() == 5) {
        // The parent is resolved before anything is cloned, so a bad path leaves the scene as it
        // was.
        parent = step.scene.FindPath(args[4]);
        if (parent == nullptr) {
            return step.Fail("no object at " + args[4]);
        }
    }
    glm::vec3 position(0.0f);
    ParseFloat(args[1], position.x);
    ParseFloat(args[2], position.y);
    ParseFloat(args[3], position.z);
    // The script gives only the position; the copy takes its rotation from the template.
    step.scene.Clone(*source, position, source->GetTransform().Rotation(), parent);
    return true;
}

/// expect-gone PATH: no live object there (one marked for destruction counts as gone).
bool ExpectGone(const Step& step)
{
    const std::string& path = step.Args()[0];
    // An inactive object that can be found still counts as present, which is why the message tells
    // whether it was active.
    if (SceneObject* object = step.scene.FindPath(path); object != nullptr && !object->IsDestroyPending()) {
        return step.Fail(path + ": expected gone, found it (active " + (object->ActiveInScene() ? "true" : "false") + ")");
    }
    return true;
}

bool ExpectLog(const Step& step)
{
    for (const log::Line& line : log::RecentLines()) {
        // Any part of a line may match, with case respected. Lines are not used up, so one line
        // can satisfy several checks, even one logged before the previous command.
        if (line.text.find(step.Args()[0]) != std::string::npos) {
            return true;
        }
    }
    return step.Fail("no recent log line contains \"" + step.Args()[0] + "\"");
}

bool Advert(const Step& step)
{
    // Only the test provider can be told its next outcome, so any other provider, or none, fails
    // the command.
    auto* ads = dynamic_cast<TestAdService*>(step.scene.Service<AdService>());
    if (ads == nullptr) {
        return step.Fail("the scene has no test advert provider");
    }
    // The outcome is dereferenced untested because CheckAdOutcome has already refused words that
    // do not parse.
    ads->ScriptNext(*ParseAdOutcome(step.Args()[0]));
    return true;
}

bool Purchase(const Step& step)
{
    auto* store = dynamic_cast<TestStore*>(step.scene.Service<PurchaseService>());
    for (PurchaseButton* button : step.scene.FindAll<PurchaseButton>()) {
        if (button->productId == step.Args()[0] && store != nullptr) {
            // The outcome has to be set before Buy, so that it is in place when the purchase
            // begins. The search ends with the first matching button, and others selling the same
            // product are left alone.
            store->ScriptNext(PurchaseOutcome::Bought);
            button->Buy();
            return true;
        }
    }
    return step.Fail("no active purchase button sells " + step.Args()[0]);
}

bool Call(const Step& step)
{
    Member member;
    if (!FindMember(step, member)) {
        return false;
    }
    const OperationInfo* op = member.type->Operation(member.name);
    if (op == nullptr) {
        return step.Fail(member.typeName + " has no operation " + member.name);
    }
    const auto& args = step.Args();
    OperationArg arg;
    // Whether an argument is needed is known only once the operation is found. The verb table
    // therefore allows two or three arguments, and the exact number is settled here.
    if (op->arg != ArgKind::None) {
        if (args.size() < 3) {
            return step.Fail(member.name + " takes an argument");
        }
        if (!OperationArgument(step, *op, args[2], arg)) {
            return false;
        }
    } else if (args.size() == 3) {
        return step.Fail(member.name + " takes no argument, got \"" + args[2] + "\"");
    }
    // The result is dropped; expect-return is the command that looks at it.
    op->call(*member.component, arg);
    return true;
}

/// The field of set and expect and the value of the third argument; nullptr
/// (the command failed) when either does not resolve.
const FieldInfo* FieldAndValue(const Step& step, Member& member, FieldValue& value)
{
    if (!FindMember(step, member)) {
        return nullptr;
    }
    const FieldInfo* field = member.type->Field(member.name);
    if (field == nullptr) {
        step.Fail(member.typeName + " has no field " + member.name);
        return nullptr;
    }
    // The declared type of the field decides how the word is read, so the same text can give
    // different values for different fields. The component's object and the loader are passed
    // along for values that need them.
    ParsedField parsed =
        ParseFieldValue(step.Args()[2], field->type, step.scene, &member.component->Object(), step.loader);
    if (!parsed.Ok()) {
        step.Fail(step.Args()[1] + ": " + parsed.error);
        return nullptr;
    }
    // Written only on success, so a caller that gets nullptr must not use value.
    value = std::move(parsed.value);
    return field;
}

bool Set(const Step& step)
{
    Member member;
    FieldValue value;
    const FieldInfo* field = FieldAndValue(step, member, value);
    if (field == nullptr) {
        return false;
    }
    // A value can parse and still be refused by the field itself, so the setter's answer is tested
    // too.
    if (!field->set(*member.component, value)) {
        return step.Fail(step.Args()[1] + ": the value does not fit the field");
    }
    return true;
}

bool Expect(const Step& step)
{
    Member member;
    FieldValue want;
    const FieldInfo* field = FieldAndValue(step, member, want);
    if (field == nullptr) {
        return false;
    }
    const auto& args = step.Args();
    float tol = 1e-4f;
    // A fourth argument can only be the tolerance, and CheckExpect has already verified its form,
    // so the "~" is cut off without a look.
    if (args.size() == 4) {
        ParseFloat(std::string_view(args[3]).substr(1), tol);
    }
    FieldValue actual = field->get(*member.component);
    if (!SameValue(actual, want, tol)) {
        return step.Fail(args[0] + " " + args[1] + ": expected " + FieldValueText(want) + ", got " + FieldValueText(actual));
    }
    return true;
}

/// The longest wait a script line may ask for (frames, or seconds at 60 frames a second): about 46 hours.
constexpr int kMaxWaitFrames = 10'000'000;

// The upper limit keeps a mistyped number from making the script run almost without end. Numbers
// too large for an int already fail in ParseInt.
std::string CheckFrames(const Args& a)
{
    int n = 0;
    return ParseInt(a[0], n) && n >= 0 && n <= kMaxWaitFrames
               ? std::string()
               : "expected a whole number of frames from 0 to " + std::to_string(kMaxWaitFrames) + ", got \"" + a[0] +
                     "\"";
}

bool Frames(const Step& step)
{
    int frames = 0;
    ParseInt(step.Args()[0], frames);
    return RunFrames(step, frames);
}

std::string CheckSeconds(const Args& a)
{
    float s = 0;
    // The limit is applied to the frames that result and not to the seconds, so the conversion to
    // int in Seconds cannot overflow. The message rounds the limit down to 166666 seconds.
    return ParseFloat(a[0], s) && s >= 0 && s * 60.0f <= static_cast<float>(kMaxWaitFrames)
               ? std::string()
               : "expected seconds from 0 to " + std::to_string(kMaxWaitFrames / 60) + ", got \"" + a[0] + "\"";
}

bool Seconds(const Step& step)
{
    float seconds = 0;
    ParseFloat(step.Args()[0], seconds);
    // Rounded to the nearest frame: 0.5 seconds is 30 frames, 0.01 is 0.6 and so 1 frame, and
    // 0.005 is 0.3 and so none.
    return RunFrames(step, static_cast<int>(std::lround(seconds * 60.0f)));
}

std::string CheckTwoNumbers(const Args& a)
{
    float x = 0;
    float y = 0;
    return ParseFloat(a[0], x) && ParseFloat(a[1], y) ? std::string() : std::string("expected two numbers");
}

bool Joystick(const Step& step)
{
    InputService* input = InputOf(step);
    if (input == nullptr) {
        return false;
    }
    float x = 0;
    float y = 0;
    ParseFloat(step.Args()[0], x);
    ParseFloat(step.Args()[1], y);
    // The numbers are passed on as written; neither this function nor CheckTwoNumbers limits their
    // range.
    input->SetJoystick({x, y});
    return true;
}

std::string CheckDownOrUp(const Args& a)
{
    return a[0] == "down" || a[0] == "up" ? std::string() : "expected down or up, got \"" + a[0] + "\"";
}

bool Touch(const Step& step)
{
    InputService* input = InputOf(step);
    if (input == nullptr) {
        return false;
    }
    if (step.Args()[0] == "down") {
        input->PointerDown();
    } else {
        input->PointerUp();
    }
    return true;
}

// Leaves the third argument of call and set unchecked, as its type depends on the operation or
// field found at run time.
std::string CheckMemberArg(const Args& a)
{
    return CheckMember(a[1]);
}

std::string CheckExpect(const Args& a)
{
    std::string problem = CheckMember(a[1]);
    float tol = 0;
    // The first problem found is kept, so a malformed member hides a malformed tolerance until it
    // is corrected.
    if (problem.empty() && a.size() == 4 &&
        (a[3].size() < 2 || a[3][0] != '~' || !ParseFloat(a[3].substr(1), tol) || tol < 0)) {
        problem = "expected a tolerance like ~0.01, got \"" + a[3] + "\"";
    }
    return problem;
}

std::string CheckNumber(const Args& a)
{
    float v = 0;
    return ParseFloat(a[0], v) ? std::string() : "expected a number, got \"" + a[0] + "\"";
}

// Advert dereferences the parsed outcome without a test and depends on this check.
std::string CheckAdOutcome(const Args& a)
{
    return ParseAdOutcome(a[0]) ? std::string() : "expected loaded, failed, closed or rewarded, got \"" + a[0] + "\"";
}

// Only the three numbers can be judged while parsing; the template and the parent are looked up
// when the command runs.
std::string CheckClone(const Args& a)
{
    float v = 0;
    return ParseFloat(a[1], v) && ParseFloat(a[2], v) && ParseFloat(a[3], v) ? std::string()
                                                                             : std::string("expected TEMPLATE X Y Z [PARENT]");
}

// The trailing true on set-key and expect-key is the quotedValue flag that Parse reads. A command
// whose second argument must tell 7 from "7" needs it as well.
const Verb kCoreVerbs[] = {
    {"frames", 1, 1, CheckFrames, Frames},
    {"seconds", 1, 1, CheckSeconds, Seconds},
    {"joystick", 2, 2, CheckTwoNumbers, Joystick},
    {"touch", 1, 1, CheckDownOrUp, Touch},
    {"click", 1, 1, NoCheck, Click},
    {"call", 2, 3, CheckMemberArg, Call},
    {"set-key", 2, 2, NoCheck, SetKey, true},
    {"expect-key", 2, 2, NoCheck, ExpectKey, true},
    {"set", 3, 3, CheckMemberArg, Set},
    {"expect", 3, 4, CheckExpect, Expect},
    {"expect-active", 2, 2, [](const Args& a) { return CheckBool(a[1]); }, ExpectActive},
    {"expect-text", 2, 2, NoCheck, ExpectText},
    {"expect-timescale", 1, 1, CheckNumber, ExpectTimescale},
    {"expect-log", 1, 1, NoCheck, ExpectLog},
    {"dump", 1, 1, NoCheck, Dump},
    {"advert", 1, 1, CheckAdOutcome, Advert},
    {"purchase", 1, 1, NoCheck, Purchase},
    {"clone", 4, 5, CheckClone, CloneTemplate},
    {"expect-gone", 1, 1, NoCheck, ExpectGone},
};

// Searches the three tables in this order and returns the first match, so a name used twice would
// hide the later row. The pointer leads into a static table and stays valid for the whole run.
const Verb* FindVerb(std::string_view name)
{
    for (std::span<const Verb> group : {CoreVerbs(), ObserveVerbs(), ArrangeVerbs()}) {
        for (const Verb& v : group) {
            if (v.name == name) {
                return &v;
            }
        }
    }
    return nullptr;
}

} // namespace

std::span<const Verb> automation::CoreVerbs() { return kCoreVerbs; }

std::string ScriptProblem::ToString() const { return "line " + std::to_string(line) + ": " + message; }

// Goes on after a bad line, so one call reports the problems of the whole text, at most one for
// each line. Blank and comment lines are counted too, which keeps the numbers in line with an
// editor.
std::optional<Script> Script::Parse(std::string_view text, std::vector<ScriptProblem>& problems)
{
    Script script;
    // The caller's list may already hold problems, so success is judged by whether it grew here.
    size_t before = problems.size();
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a newline the rest is the last line, and emptying text ends the loop.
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
        if (verb->quotedValue && quoted.size() == 3 && quoted[2]) {
            command.args[1] = "\"" + command.args[1];
        }
        // Must come before the check below, because the checks index the arguments up to the
        // minimum without testing the size.
        if (command.args.size() < verb->minArgs || command.args.size() > verb->maxArgs) {
            problems.push_back(
                {lineNumber, command.verb + ": expected " + std::to_string(verb->minArgs) +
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
    : state_(std::make_unique<automation::ScriptState>()), frame_(std::move(frame))
{
    // Both pointers are borrowed, so the scene and the loader must outlive their use here. A
    // relaunch replaces them in the shared state.
    state_->scene = &scene;
    state_->loader = loader;
}

// Defined here, where ScriptState is a complete type, as the unique_ptr needs when it deletes the
// state.
ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::SetRelaunch(RelaunchHook hook) { state_->relaunch = std::move(hook); }

// Failed commands do not end the run, so one pass shows as many failures as possible.
bool ScriptRunner::Run(const Script& script, std::ostream& out)
{
    size_t before = failures_.size();
    for (const ScriptCommand& command : script.Commands()) {
        // Set when a relaunch brings back no game, after which there is no scene for the remaining
        // commands to act on.
        if (state_->stopped) {
            break;
        }
        // The hook, if there is one, is called around each command, with true before it and false
        // after it, even when the command failed.
        if (hook_) {
            hook_(command, true);
        }
        Execute(command, out);
        if (hook_) {
            hook_(command, false);
        }
    }
    // failures_ keeps growing over several runs, so only the failures added by this one decide the
    // result.
    return failures_.size() == before;
}

// Goes by the name alone: a new verb beginning with "expect" is counted as harmless at once. One
// that acts on the game must be excluded like expect-return. Waiting verbs qualify because their
// changes happen inside the frames they run.
bool ScriptRunner::ChangesNothingBetweenFrames(std::string_view verb)
{
    // expect-return calls the operation it checks.
    return verb == "frames" || verb == "seconds" || verb == "dump" ||
           (verb.starts_with("expect") && verb != "expect-return");
}

void ScriptRunner::Fail(const ScriptCommand& command, std::string message, std::ostream& out)
{
    failures_.push_back({command.line, command.verb + ": " + std::move(message)});
    out << failures_.back().ToString() << "\n";
}

bool ScriptRunner::Execute(const ScriptCommand& command, std::ostream& out)
{
    const Verb* verb = FindVerb(command.verb);
    if (verb == nullptr) {
        // Parse makes only commands of known verbs.
        Fail(command, "unknown command", out);
        return false;
    }
    // Built afresh for each command, so the command after a relaunch gets the new scene and
    // loader. The relaunch step itself still refers to the old scene and must not touch it
    // afterwards. The failure callback captures local references and is valid only during this
    // call.
    const Step step{*state_->scene, state_->loader, frame_, command, out, *state_,
                    [&](std::string message) { Fail(command, std::move(message), out); }};
    return verb->run(step);
}

} // namespace engine
