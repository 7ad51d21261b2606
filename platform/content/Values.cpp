/*
 * Reads JSON into typed field values, writes floats, rotations and references back in the same
 * notation, and words the errors. ReadField is the entry for a field: it sends each value, or each
 * element of a list, to ReadReference or ReadPlain by kind. References go through FindObject,
 * which picks a starting object from the form of the text and lets Walk follow the remaining
 * names. Readers return false after adding a Problem with a JSON pointer to the bad spot, and they
 * set the output value only on success.
 */
#include "platform/content/Values.h"

#include "platform/scene/Scene.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace engine::content {

namespace {

// Counted in bytes, not characters; longer strings are shortened by Describe.
constexpr size_t kMaxQuoted = 40;
constexpr const char* kReferenceForms = "a reference (\"/Path\", \"./Child\", \"../Sibling\", \"template:NAME\" or null)";

// Error messages quote arbitrary input, so invalid UTF-8 is replaced here; with the default
// handler, building the message could itself throw.
std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Levenshtein distance ignoring ASCII case, kept in one row of the usual table. Before round i,
// row[j] is the cost of turning the first i-1 characters of `a` into the first j of `b`. "Sped" to
// "speed" gives 1: the case of S costs nothing and one e is inserted.
size_t EditDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // row[j] is about to be overwritten, yet the next column needs the old value as its
            // diagonal, so it is saved first.
            size_t above = row[j];
            // The casts matter because std::tolower is undefined for negative values, which a
            // plain char can hold for non-ASCII bytes.
            size_t same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

void Add(Problems& problems, const std::string& pointer, std::string message)
{
    problems.push_back({pointer, std::move(message)});
}

bool ReadFloat(const Json& value, const std::string& pointer, Problems& problems, float& out)
{
    if (!value.is_number()) {
        Add(problems, pointer, "expected a number, got " + Describe(value));
        return false;
    }
    double d = value.get<double>();
    // The range is tested on the double before narrowing, since converting a double beyond float's
    // range is undefined. 1e39 is refused here, while 16777217 passes and rounds to 16777216.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        Add(problems, pointer, "number too large for a float: " + Describe(value));
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

bool ReadInt(const Json& value, const std::string& pointer, Problems& problems, int& out)
{
    constexpr int64_t lo = std::numeric_limits<int>::min();
    constexpr int64_t hi = std::numeric_limits<int>::max();
    const std::string range = "expected a whole number from -2147483648 to 2147483647, got ";
    // This test must come before is_number_integer(), which is also true for unsigned values. A
    // value above the int64_t range read through the signed branch would wrap and could pass the
    // range check.
    if (value.is_number_unsigned()) {
        uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi)) {
            Add(problems, pointer, range + Describe(value));
            return false;
        }
        out = static_cast<int>(u);
        return true;
    }
    if (value.is_number_integer()) {
        int64_t i = value.get<int64_t>();
        if (i < lo || i > hi) {
            Add(problems, pointer, range + Describe(value));
            return false;
        }
        out = static_cast<int>(i);
        return true;
    }
    if (value.is_number_float()) {
        // 3.0 is a whole number too; 3.5 is not.
        double d = value.get<double>();
        // The range check precedes the cast because converting an out-of-range double to int is
        // undefined. 1e20 is whole and gets the range message; 3.5 drops through to the last one.
        if (std::isfinite(d) && std::floor(d) == d) {
            if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) {
                Add(problems, pointer, range + Describe(value));
                return false;
            }
            out = static_cast<int>(d);
            return true;
        }
    }
    Add(problems, pointer, "expected a whole number, got " + Describe(value));
    return false;
}

// Returns 0 to 15, or -1 for anything else, which ReadHexColour uses to refuse the text.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Accepts #rrggbb and #rrggbbaa. The length test guarantees an even number of digits after the
// '#', so text[i + 1] stays in range. "#ff8000" gives 1, 128/255 (about 0.502), 0 and the default
// alpha of 1.
bool ReadHexColour(std::string_view text, glm::vec4& out)
{
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') {
        return false;
    }
    float channels[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        channels[c] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    out = glm::vec4(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

const char* PluralName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Bool: return "true or false values";
    case FieldKind::Int: return "whole numbers";
    case FieldKind::Float: return "numbers";
    case FieldKind::String: return "strings";
    case FieldKind::Vec3: return "vectors [x, y, z]";
    case FieldKind::Colour: return "colours";
    case FieldKind::Object:
    case FieldKind::Transform:
    case FieldKind::Component:
    case FieldKind::Template: return "references";
    }
    return "values";
}

// Falls back to a placeholder when there is no registry or the type is not in it, so an error can
// be worded in either case.
std::string ComponentTypeName(const FieldType& type, const Registry* registry)
{
    const TypeInfo* info = registry == nullptr ? nullptr : registry->Find(type.componentType);
    return info != nullptr ? info->name : std::string("(unregistered type)");
}

} // namespace

// Words a JSON value for the "got ..." end of an error message. Arrays and objects are summarised
// by shape, never printed, and long strings are shortened, which keeps messages brief whatever the
// input size.
std::string Describe(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string: {
        const std::string& s = value.get_ref<const std::string&>();
        if (s.size() <= kMaxQuoted) {
            return Dump(value);
        }
        // Cut on a character boundary: never inside a UTF-8 sequence.
        size_t cut = kMaxQuoted;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If s[40] is one, the cut moves
        // back to that character's lead byte, and substr then leaves the whole character out.
        // s[cut] exists because the string is longer than kMaxQuoted.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        return Dump(Json(s.substr(0, cut) + "..."));
    }
    case Json::value_t::array:
        if (value.empty()) {
            return "an empty array";
        }
        return "an array of " + std::to_string(value.size()) + (value.size() == 1 ? " value" : " values");
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float:
        // Dumping an infinity or NaN would print null, and the message would then blame a null
        // that is not in the input.
        if (!std::isfinite(value.get<double>())) {
            return "a number too large to hold";
        }
        return Dump(value);
    default: return Dump(value);
    }
}

// Escapes one key for use in a JSON pointer, so that a slash within a key is not taken for a
// separator: "a/b~c" becomes "a~1b~0c". Pass single keys, not a joined pointer, whose separators
// would be escaped too.
std::string EscapePointer(std::string_view key)
{
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Quote(std::string_view text) { return Dump(Json(std::string(text))); }

// Returns the closest of `names`, or an empty string when none is near enough.
std::string Suggest(std::string_view name, const std::vector<std::string>& names)
{
    std::string best;
    // One more than the largest distance allowed, because the test below is a strict less-than. A
    // six-letter name allows 2 edits and a name of up to five letters allows 1. On a tie the
    // earlier candidate stays.
    size_t bestDistance = std::max<size_t>(1, name.size() / 3) + 1;
    for (const std::string& candidate : names) {
        size_t d = EditDistance(name, candidate);
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

Json FloatJson(float value)
{
    // JSON has no notation for infinity or NaN, so both become null.
    if (!std::isfinite(value)) {
        return Json(nullptr);
    }
    char buffer[32];
    // Without a precision argument, to_chars writes the shortest text that reads back to the same
    // float. Widening directly would print 0.1f as 0.10000000149011612; going through the text
    // gives 0.1. Such text is far shorter than 32 bytes, which leaves room for the terminator
    // strtod needs.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) {
        return Json(static_cast<double>(value));
    }
    *end = '\0';
    // The double nearest the shortest text prints as that text, and reads back
    // to exactly this float.
    return Json(std::strtod(buffer, nullptr));
}

// Builds the rotation from x (pitch), y (yaw) and z (roll). The rightmost factor acts on a vector
// first, so roll is applied, then pitch, then yaw. DegreesFromRotation undoes exactly this order,
// so the two must change together.
glm::quat RotationFromDegrees(glm::vec3 degrees)
{
    glm::vec3 r = glm::radians(degrees);
    glm::quat yaw = glm::angleAxis(r.y, glm::vec3(0.0f, 1.0f, 0.0f));
    glm::quat pitch = glm::angleAxis(r.x, glm::vec3(1.0f, 0.0f, 0.0f));
    glm::quat roll = glm::angleAxis(r.z, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::normalize(yaw * pitch * roll);
}

// Returns one set of angles that gives the same rotation, not necessarily the numbers it was made
// from: x lies within -90 to 90, so a pitch of 120 comes back as other angles for all three axes.
glm::vec3 DegreesFromRotation(glm::quat rotation)
{
    // Decomposes M = Ry * Rx * Rz; glm matrices are indexed [column][row].
    glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    float m23 = m[2][1];
    // Here m23 equals -sin(x). Rounding can push it slightly past 1 in size, for which asin would
    // return NaN, hence the clamp.
    float x = std::asin(-std::clamp(m23, -1.0f, 1.0f));
    float y;
    float z;
    if (std::fabs(m23) < 0.9999999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // With pitch at plus or minus 90 degrees, cos(x) is nearly 0, the atan2 arguments above
        // vanish, and yaw and roll turn about the same axis. Roll is fixed at 0 and yaw takes the
        // whole turn.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return glm::degrees(glm::vec3(x, y, z));
}

bool IsReference(FieldKind kind)
{
    return kind == FieldKind::Object || kind == FieldKind::Transform || kind == FieldKind::Component ||
           kind == FieldKind::Template;
}

// Leaving "/" out of the allowed characters is what lets FindInTemplate end the name at the first
// slash.
bool IsTemplateName(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
    });
}

// Completes "expected ..." in error messages. The list form names just the kind of element; a
// single component reference also names the component type, for which `registry` is needed.
std::string KindPhrase(const FieldType& type, const Registry* registry)
{
    if (type.list) {
        return std::string("an array of ") + PluralName(type.kind);
    }
    switch (type.kind) {
    case FieldKind::Bool: return "true or false";
    case FieldKind::Int: return "a whole number";
    case FieldKind::Float: return "a number";
    case FieldKind::String: return "a string";
    case FieldKind::Vec3: return "a vector [x, y, z]";
    case FieldKind::Colour: return "a colour [r, g, b, a] or \"#rrggbb[aa]\"";
    case FieldKind::Component: return kReferenceForms + std::string(" to a ") + ComponentTypeName(type, registry);
    case FieldKind::Object:
    case FieldKind::Transform:
    case FieldKind::Template: return kReferenceForms;
    }
    return "a value";
}

// Reads one value of a kind that is not a reference; a reference kind ends in a problem, so
// callers check IsReference first. Kinds are not converted into each other: the string "5" is no
// number and 1 is no bool.
bool ReadPlain(const Json& value, FieldKind kind, const std::string& pointer, Problems& problems, FieldValue& out)
{
    switch (kind) {
    case FieldKind::Bool:
        if (!value.is_boolean()) {
            Add(problems, pointer, "expected true or false, got " + Describe(value));
            return false;
        }
        out = FieldValue(value.get<bool>());
        return true;
    case FieldKind::Int: {
        int i = 0;
        if (!ReadInt(value, pointer, problems, i)) {
            return false;
        }
        out = FieldValue(i);
        return true;
    }
    case FieldKind::Float: {
        float f = 0.0f;
        if (!ReadFloat(value, pointer, problems, f)) {
            return false;
        }
        out = FieldValue(f);
        return true;
    }
    case FieldKind::String:
        if (!value.is_string()) {
            Add(problems, pointer, "expected a string, got " + Describe(value));
            return false;
        }
        out = FieldValue(value.get<std::string>());
        return true;
    case FieldKind::Vec3: {
        if (!value.is_array() || value.size() != 3) {
            Add(problems, pointer, "expected a vector [x, y, z], got " + Describe(value));
            return false;
        }
        glm::vec3 v(0.0f);
        bool ok = true;
        for (int i = 0; i < 3; ++i) {
            // `&=` does not short-circuit, so each bad component gets its own problem: [1, "a",
            // null] reports both /1 and /2. `v` may be half filled by then, which is why `out` is
            // set only if all three were read.
            ok &= ReadFloat(value[static_cast<size_t>(i)], pointer + "/" + std::to_string(i), problems, v[i]);
        }
        if (ok) {
            out = FieldValue(v);
        }
        return ok;
    }
    case FieldKind::Colour: {
        const char* expected = "expected a colour [r, g, b, a] or \"#rrggbb[aa]\", got ";
        // Starts at 1 so that a three-element array leaves alpha opaque. Array channels are not
        // limited to 0 to 1; any finite float is accepted.
        glm::vec4 c(1.0f);
        if (value.is_string()) {
            if (!ReadHexColour(value.get_ref<const std::string&>(), c)) {
                Add(problems, pointer, expected + Describe(value));
                return false;
            }
            out = FieldValue(c);
            return true;
        }
        if (!value.is_array() || value.size() < 3 || value.size() > 4) {
            Add(problems, pointer, expected + Describe(value));
            return false;
        }
        bool ok = true;
        for (size_t i = 0; i < value.size(); ++i) {
            ok &= ReadFloat(value[i], pointer + "/" + std::to_string(i), problems, c[static_cast<int>(i)]);
        }
        if (ok) {
            out = FieldValue(c);
        }
        return ok;
    }
    case FieldKind::Object:
    case FieldKind::Transform:
    case FieldKind::Component:
    case FieldKind::Template: break;
    }
    Add(problems, pointer, "a reference cannot be read here");
    return false;
}

namespace {

// Carries the full reference text for error messages while From consumes the remaining part. Both
// members refer to the caller's data, so a Walk must not outlive the FindObject call that made it.
struct Walk {
    std::string_view text;
    std::string& message;

    bool Fail(std::string m)
    {
        message = std::move(m);
        return false;
    }

    /// Follows the "/"-separated `rest` from `current`.
    SceneObject* From(SceneObject* current, std::string_view rest)
    {
        while (current != nullptr && !rest.empty()) {
            size_t slash = rest.find('/');
            std::string_view part = rest.substr(0, slash);
            // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the
            // same text again and the loop would not advance.
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            if (slash != std::string_view::npos && rest.empty()) {
                Fail("invalid path " + Quote(text) + ": it ends with \"/\"");
                return nullptr;
            }
            if (part.empty()) {
                Fail("invalid path " + Quote(text) + ": empty name between slashes");
                return nullptr;
            }
            if (part == ".") {
                // A "." keeps the current object, so "./Arm/Hand" resolves as Arm and then Hand
                // below the starting object.
                continue;
            }
            if (part == "..") {
                SceneObject* parent = current->Parent();
                if (parent == nullptr) {
                    Fail("no object at " + Quote(text) + ": " + Quote(current->Path()) + " has no parent");
                    return nullptr;
                }
                current = parent;
                continue;
            }
            // The scan does not stop at the first match, because names need not be unique among
            // siblings. Two children with the same name make the path ambiguous, and it is refused
            // instead of settled by order.
            SceneObject* found = nullptr;
            size_t count = 0;
            for (size_t i = 0; i < current->ChildCount(); ++i) {
                SceneObject* child = current->Child(i);
                if (child != nullptr && child->Name() == part) {
                    found = count == 0 ? child : found;
                    ++count;
                }
            }
            if (count == 0) {
                Fail("no object at " + Quote(text) + ": " + Quote(current->Path()) + " has no child named " + Quote(part));
                return nullptr;
            }
            if (count > 1) {
                Fail("ambiguous path " + Quote(text) + ": " + Quote(current->Path()) + " has " + std::to_string(count) +
                     " children named " + Quote(part));
                return nullptr;
            }
            current = found;
        }
        return current;
    }
};

/// The first of the objects `each` visits that is named `name`, and how many
/// are so named.
template <class Each>
std::pair<SceneObject*, size_t> Named(std::string_view name, Each&& each)
{
    SceneObject* found = nullptr;
    size_t count = 0;
    // `each` is given a visitor and calls it once per object, which lets one search serve both
    // pointer lists and scene ids. Null objects are passed over.
    each([&](SceneObject* o) {
        if (o != nullptr && o->Name() == name) {
            found = count == 0 ? o : found;
            ++count;
        }
    });
    return {found, count};
}

/// The top-level objects named `first`: those of the content being read,
/// else the scene's roots listed in `context`, else the live scene's roots.
std::pair<SceneObject*, size_t> TopLevelNamed(std::string_view first, const PathContext& context)
{
    auto found = Named(first, [&](auto&& visit) {
        for (SceneObject* o : context.roots) {
            visit(o);
        }
    });
    // A later source is consulted only if the earlier ones had no match at all. Two matches among
    // context.roots are therefore ambiguous even if the live scene has exactly one, and content
    // being read hides a scene root of the same name.
    if (found.second == 0) {
        found = Named(first, [&](auto&& visit) {
            for (SceneObject* o : context.sceneRoots) {
                visit(o);
            }
        });
    }
    if (found.second == 0 && context.scene != nullptr) {
        found = Named(first, [&](auto&& visit) {
            for (ObjectId id : context.scene->Roots()) {
                visit(context.scene->Get(id));
            }
        });
    }
    return found;
}

/// "template:NAME" or "template:NAME/Child/...".
SceneObject* FindInTemplate(std::string_view text, const PathContext& context, Walk& walk)
{
    constexpr std::string_view kTemplate = "template:";
    // Relies on `text` beginning with "template:", which FindObject has checked; on shorter text,
    // substr could throw.
    std::string_view rest = text.substr(kTemplate.size());
    size_t slash = rest.find('/');
    std::string_view name = rest.substr(0, slash);
    if (!IsTemplateName(name)) {
        walk.Fail("invalid template name " + Quote(name) + ": use letters, digits, \"_\" and \"-\"");
        return nullptr;
    }
    if (!context.findTemplate) {
        walk.Fail("templates cannot be referenced here");
        return nullptr;
    }
    // The callback receives walk.message directly, so its own explanation of a failed load reaches
    // the caller when it returns null.
    SceneObject* root = context.findTemplate(name, walk.message);
    if (root == nullptr || slash == std::string_view::npos) {
        return root;
    }
    return walk.From(root, rest.substr(slash + 1));
}

/// "/Top/Child/...".
SceneObject* FindFromTop(std::string_view text, const PathContext& context, Walk& walk)
{
    std::string_view rest = text.substr(1);
    size_t slash = rest.find('/');
    std::string_view first = rest.substr(0, slash);
    // Catches "/" alone and a path such as "//A", where there is no top-level name to look up.
    if (first.empty()) {
        walk.Fail("invalid path " + Quote(text) + ": empty name between slashes");
        return nullptr;
    }
    auto [root, count] = TopLevelNamed(first, context);
    if (count == 0) {
        walk.Fail("no object at " + Quote(text) + ": no top-level object is named " + Quote(first));
        return nullptr;
    }
    if (count > 1) {
        walk.Fail("ambiguous path " + Quote(text) + ": " + std::to_string(count) + " top-level objects are named " +
                  Quote(first));
        return nullptr;
    }
    if (slash == std::string_view::npos) {
        return root;
    }
    return walk.From(root, rest.substr(slash + 1));
}

} // namespace

// Resolves a reference by its opening characters: "template:", "/", or a relative form. Returns
// null with the reason in `message` on failure.
SceneObject* FindObject(std::string_view text, const SceneObject* holder, const PathContext& context, std::string& message)
{
    Walk walk{text, message};
    if (text.starts_with("template:")) {
        return FindInTemplate(text, context, walk);
    }
    if (text.starts_with('/')) {
        return FindFromTop(text, context, walk);
    }
    // The slash is part of the test, so ".A" or "..A" is not relative and gets the list of
    // accepted forms instead.
    if (text == "." || text == ".." || text.starts_with("./") || text.starts_with("../")) {
        if (holder == nullptr) {
            message = "a relative path needs an object to start from: " + Quote(text);
            return nullptr;
        }
        // `holder` is const for the caller, but the walk returns an object that the resulting
        // reference must be able to change, so constness is dropped here. Nothing in the walk
        // modifies the holder.
        return walk.From(const_cast<SceneObject*>(holder), text);
    }
    message = "expected " + std::string(kReferenceForms) + ", got " + Quote(text);
    return nullptr;
}

// Reads one reference, even when `type` is a list type, since ReadField calls it per element. A
// null is a valid "no target" and gives an empty FieldValue.
bool ReadReference(const Json& value, const FieldType& type, const Registry& registry, const SceneObject* holder,
                   const PathContext& context, const std::string& pointer, Problems& problems, FieldValue& out)
{
    if (value.is_null()) {
        out = FieldValue();
        return true;
    }
    if (!value.is_string()) {
        // With the list flag cleared, KindPhrase describes a single reference; otherwise an
        // element's error would ask for an array.
        FieldType single = type;
        single.list = false;
        Add(problems, pointer, "expected " + KindPhrase(single, &registry) + ", got " + Describe(value));
        return false;
    }
    std::string message;
    SceneObject* object = FindObject(value.get_ref<const std::string&>(), holder, context, message);
    if (object == nullptr) {
        Add(problems, pointer, std::move(message));
        return false;
    }
    // Object, Transform and Template fields all hold a plain ObjectRef; a Component field needs
    // the search below.
    if (type.kind != FieldKind::Component) {
        out = FieldValue(ObjectRef(object));
        return true;
    }
    for (const auto& c : object->Components()) {
        // The field's own `accepts` test takes precedence; without one, the component's registered
        // type must equal the field's exactly. The first match in Components() order wins, so a
        // second component of the same type cannot be selected by text.
        bool match = type.accepts != nullptr ? type.accepts(*c)
                                             : (c->Type() != nullptr && c->Type()->type == type.componentType);
        if (match) {
            out = FieldValue(ComponentRef(c.get()));
            return true;
        }
    }
    Add(problems, pointer, Quote(object->Path()) + " has no " + ComponentTypeName(type, &registry) + " component");
    return false;
}

bool ReadField(const Json& value, const FieldType& type, const Registry& registry, const SceneObject* holder,
               const PathContext& context, const std::string& pointer, Problems& problems, FieldValue& out)
{
    // Chooses the reader by the element kind alone, so a single value and a list element follow
    // the same rules.
    auto one = [&](const Json& v, const std::string& at, FieldValue& o) {
        return IsReference(type.kind) ? ReadReference(v, type, registry, holder, context, at, problems, o)
                                      : ReadPlain(v, type.kind, at, problems, o);
    };
    if (!type.list) {
        return one(value, pointer, out);
    }
    if (!value.is_array()) {
        Add(problems, pointer, "expected " + KindPhrase(type, &registry) + ", got " + Describe(value));
        return false;
    }
    FieldList list(value.size());
    bool ok = true;
    for (size_t i = 0; i < value.size(); ++i) {
        // Reading goes on after a failure so that every bad element is reported with its index.
        // The list is handed over only if all succeeded; an empty array gives an empty list.
        ok &= one(value[i], pointer + "/" + std::to_string(i), list[i]);
    }
    if (ok) {
        out = FieldValue(std::move(list));
    }
    return ok;
}

// Writes a reference in a form FindObject understands. `templateName` is asked about the top
// object; a non-empty answer replaces that object's own name in the text, and an empty answer or
// an empty function leaves the plain path.
std::string ReferenceText(const SceneObject& object, const std::function<std::string(const SceneObject&)>& templateName)
{
    if (templateName) {
        const SceneObject* top = &object;
        std::vector<const SceneObject*> chain;
        while (top->Parent() != nullptr) {
            chain.push_back(top);
            top = top->Parent();
        }
        std::string name = templateName(*top);
        if (!name.empty()) {
            std::string text = "template:" + name;
            // The chain was gathered from the object upwards, so it is read in reverse. For Hand
            // under Arm in a template stored as Goblin, it holds Hand, Arm and yields
            // "template:Goblin/Arm/Hand". For the top object itself the chain is empty and only
            // "template:Goblin" remains.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                text += "/" + (*it)->Name();
            }
            return text;
        }
    }
    return object.Path();
}

} // namespace engine::content
