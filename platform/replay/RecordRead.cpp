/*
 * Turns a record's text back into a Record, or into a sentence saying why not. ReadRecord checks
 * the version, the end line and the checksum before a Reader takes the body one line at a time.
 * The Reader sorts each line by its first word into header, event, frame or check, and Words cuts
 * the rest of the line into words, numbers and quoted texts. Header lines come first; events
 * gather in a pending frame until an "f" line closes it, and a check stays open until another kind
 * of line, a new check or the end closes it.
 */
#include "platform/replay/Replay.h"

#include <fmt/format.h>

#include <charconv>
#include <map>

// Reads the text WriteRecord writes (see RecordFile.cpp). Every line is
// checked as it is read; the first problem ends the reading with its line.

namespace engine::replay {

namespace {

constexpr std::string_view kMagicWord = "brackenvale-record";

/// The words of one line: bare words and "quoted" texts.
class Words {
public:
    // The view starts at the space after the keyword, not at the first word: for "d 10 20" it is "
    // 10 20". It points into the caller's text, which must outlive this object.
    explicit Words(std::string_view line) : rest_(line) {}

    /// The next bare word; false at the end of the line or on a quote.
    bool Word(std::string_view& word)
    {
        if (!Space() || rest_.empty() || rest_.front() == '"') {
            return false;
        }
        const size_t end = rest_.find(' ');
        word = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end);
        return !word.empty();
    }

    /// The next quoted text, unescaped.
    bool Text(std::string& text)
    {
        if (!Space() || rest_.empty() || rest_.front() != '"') {
            return false;
        }
        text.clear();
        size_t i = 1;
        for (; i < rest_.size() && rest_[i] != '"'; ++i) {
            char c = rest_[i];
            if (c == '\\') {
                if (++i >= rest_.size()) {
                    return false;
                }
                c = rest_[i];
                if (c == 'x') {
                    unsigned value = 0;
                    // Exactly two hex digits must follow the x: "\x0a" gives the byte 10, while
                    // "\x4g" stops after one digit and fails. The size test comes first so that
                    // from_chars stays within the line.
                    if (i + 2 >= rest_.size() ||
                        std::from_chars(rest_.data() + i + 1, rest_.data() + i + 3, value, 16).ptr != rest_.data() + i + 3) {
                        return false;
                    }
                    c = static_cast<char>(value);
                    i += 2;
                } else if (c != '"' && c != '\\') {
                    return false;
                }
            }
            text += c;
        }
        if (i >= rest_.size()) {
            return false;
        }
        rest_ = rest_.substr(i + 1);
        return true;
    }

    // Reads one word as a number and succeeds only if the whole word was used: "12x", a value too
    // large for N and a hex number with a "0x" prefix all fail. Floating-point text may also be
    // "nan" or "inf", so a caller that needs a range must test for it.
    template <class N>
    bool Number(N& value, int base = 10)
    {
        std::string_view word;
        if (!Word(word)) {
            return false;
        }
        std::from_chars_result r{};
        if constexpr (std::is_floating_point_v<N>) {
            r = std::from_chars(word.data(), word.data() + word.size(), value);
        } else {
            r = std::from_chars(word.data(), word.data() + word.size(), value, base);
        }
        return r.ec == std::errc() && r.ptr == word.data() + word.size();
    }

    bool Vector(glm::vec2& v) { return Number(v.x) && Number(v.y); }
    bool Id(ObjectId& id) { return Number(id.index) && Number(id.generation); }
    bool End() const { return rest_.empty(); }

private:
    /// Steps over the one space before a word (none at the start of the line).
    bool Space()
    {
        if (first_) {
            first_ = false;
            return true;
        }
        if (rest_.empty() || rest_.front() != ' ') {
            return false;
        }
        rest_.remove_prefix(1);
        return true;
    }

    std::string_view rest_;
    bool first_ = false; // the keyword was taken already
};

struct Reader {
    Record record;
    FrameInput pending;
    // The last frame time read, which a bare "f" line repeats; negative until one has been given.
    float frameTime = -1.0f;
    // The items as they stand after the latest "v" and "x" lines. They carry over from check to
    // check, since a check lists only its changes, and the map keeps them in the name order a
    // StateCheck promises.
    std::map<std::string, uint32_t> items;
    bool inFrames = false;
    std::string error;

    bool Fail(size_t line, std::string_view what)
    {
        error = fmt::format("line {0}: {1}", line, what);
        return false;
    }

    bool HeaderLine(std::string_view key, Words& w, size_t line);
    bool EventLine(char letter, Words& w, size_t line);
    bool CheckLine(std::string_view key, Words& w, size_t line);
    bool Line(std::string_view text, size_t line);
    bool CloseCheck(size_t line);
    std::optional<StateCheck> open;
    // The total given on the open check's "h" line, compared once its items are complete.
    uint64_t totalWanted = 0;
};

/// A journal row's words: its journal, then each value's name, kind and value.
bool RowWords(StoreRow& r, Words& w)
{
    if (!w.Text(r.journal) || !IsJournalName(r.journal)) {
        return false;
    }
    while (!w.End()) {
        auto& [name, value] = r.row.emplace_back();
        std::string_view kind;
        if (!w.Text(name) || !w.Word(kind)) {
            return false;
        }
        // The kind is written out because the digits alone can't tell: "i 5" gives an integer and
        // "f 5" a double.
        if (kind == "i") {
            std::int64_t number = 0;
            if (!w.Number(number)) {
                return false;
            }
            value = number;
        } else if (kind == "f") {
            double number = 0.0;
            if (!w.Number(number)) {
                return false;
            }
            value = number;
        } else if (std::string text; kind == "t" && w.Text(text)) {
            value = std::move(text);
        } else {
            return false;
        }
    }
    return true;
}

bool Reader::HeaderLine(std::string_view key, Words& w, size_t line)
{
    RecordHeader& h = record.header;
    bool ok = false;
    if (key == "build") {
        ok = w.Number(h.build, 16);
    } else if (key == "content") {
        ok = w.Number(h.content, 16);
    } else if (key == "seed") {
        ok = w.Number(h.seed);
    } else if (key == "scene") {
        ok = w.Text(h.scene);
    } else if (key == "clock") {
        ok = w.Text(h.clock);
    } else if (key == "setting") {
        auto& setting = h.settings.emplace_back();
        ok = w.Text(setting.first) && w.Text(setting.second);
    } else if (key == "row" && h.version >= 2) {
        // In a version 1 record this key falls through to the unknown line error.
        ok = RowWords(h.rows.emplace_back(), w);
    } else if (key == "store-int" || key == "store-text") {
        StoreEntry& e = h.store.emplace_back();
        e.isText = key == "store-text";
        ok = w.Text(e.key) && (e.isText ? w.Text(e.text) : w.Number(e.number));
    } else {
        return Fail(line, fmt::format("unknown line \"{0}\"", key));
    }
    return ok && w.End() ? true : Fail(line, fmt::format("a malformed \"{0}\" line", key));
}

// Reads one input into the pending frame, which the next "f" line closes: "d 10 20", "u 10 20", "f
// 0.016" give one frame with two events. The letters h, v, x and f don't get here, as Line takes
// them first.
bool Reader::EventLine(char letter, Words& w, size_t line)
{
    using K = InputEvent::Kind;
    InputEvent e;
    bool ok = false;
    switch (letter) {
    case 'j': e.kind = K::Joystick; ok = w.Vector(e.vector); break;
    case 'd': e.kind = K::PointerDown; ok = w.Vector(e.vector); break;
    case 'u': e.kind = K::PointerUp; ok = w.Vector(e.vector); break;
    case 'm': e.kind = K::PointerMove; ok = w.Vector(e.vector); break;
    case 'w': e.kind = K::WindowSize; ok = w.Vector(e.vector); break;
    case 'i': e.kind = K::InterfaceScale; ok = w.Number(e.vector.x); break;
    case 'c': e.kind = K::Click; ok = w.Id(e.target) && w.Text(e.name); break;
    case 'o': e.kind = K::Call; ok = w.Id(e.target) && w.Text(e.name) && w.Text(e.argument); break;
    case 'a': e.kind = K::Advert; ok = w.Text(e.name); break;
    case 'p': e.kind = K::Purchase; ok = w.Text(e.name); break;
    case 'k': e.kind = K::Key; ok = w.Text(e.name); break;
    case 's': e.kind = K::Script; ok = w.Text(e.name); break;
    default: return Fail(line, fmt::format("unknown line \"{0}\"", letter));
    }
    if (!ok || !w.End()) {
        return Fail(line, fmt::format("a malformed \"{0}\" line", letter));
    }
    pending.events.push_back(std::move(e));
    return true;
}

// Completes the open check, if there is one, with a copy of the running items, and compares their
// total with the one on its "h" line. With no check open it does nothing and succeeds.
bool Reader::CloseCheck(size_t line)
{
    if (!open) {
        return true;
    }
    open->items.clear();
    for (const auto& [name, hash] : items) {
        open->items.push_back(StateItem{name, hash, {}});
    }
    const uint64_t total = open->Total();
    record.checks.push_back(std::move(*open));
    open.reset();
    return total == totalWanted ? true : Fail(line, "a check whose items do not add up to its total");
}

bool Reader::CheckLine(std::string_view key, Words& w, size_t line)
{
    if (key == "h") {
        // The previous check must be closed before totalWanted is overwritten below and before its
        // second is compared with the new one.
        if (!CloseCheck(line)) {
            return false;
        }
        StateCheck check;
        // A check follows the "f" line of its frame, so the frames read so far are the frames that
        // had run.
        check.frame = record.frames.size();
        if (!w.Number(check.second) || !w.Number(totalWanted, 16) || !w.End()) {
            return Fail(line, "a malformed \"h\" line");
        }
        if (!record.checks.empty() && check.second <= record.checks.back().second) {
            return Fail(line, "a check out of order");
        }
        open = std::move(check);
        return true;
    }
    std::string name;
    if (!open || !w.Text(name)) {
        return Fail(line, fmt::format("a malformed \"{0}\" line", key));
    }
    if (key == "x") {
        // Removing a name that isn't among the items means the changes don't fit the check before,
        // so it fails.
        if (!w.End() || items.erase(name) == 0) {
            return Fail(line, "a malformed \"x\" line");
        }
        return true;
    }
    uint32_t hash = 0;
    if (!w.Number(hash, 16) || !w.End()) {
        return Fail(line, "a malformed \"v\" line");
    }
    // Adds or replaces one item. With a=1 and b=2 after one check, a next check holding only a "v"
    // line for a=3 ends up as a=3, b=2.
    items[name] = hash;
    return true;
}

bool Reader::Line(std::string_view text, size_t line)
{
    const size_t space = text.find(' ');
    const std::string_view key = text.substr(0, space);
    Words w(space == std::string_view::npos ? std::string_view() : text.substr(space));
    if (key == "h" || key == "v" || key == "x") {
        inFrames = true;
        if (key == "h" || open) {
            return CheckLine(key, w, line);
        }
        return Fail(line, fmt::format("a \"{0}\" line outside a check", key));
    }
    // Any other line ends the list of changes, so the open check is complete. A wrong total is
    // reported with this line's number, not that of the "h" line.
    if (open && !CloseCheck(line)) {
        return false;
    }
    if (key == "f") {
        inFrames = true;
        if (!w.End()) {
            // Written as a negated range so that "nan", for which both comparisons are false, is
            // refused too.
            if (!w.Number(frameTime) || !w.End() || !(frameTime >= 0.0f && frameTime <= 3600.0f)) {
                return Fail(line, "a malformed \"f\" line");
            }
        } else if (frameTime < 0.0f) {
            return Fail(line, "the first frame has no frame time");
        }
        pending.frameTime = frameTime;
        record.frames.push_back(std::move(pending));
        pending = FrameInput();
        return true;
    }
    if (key.size() == 1) {
        inFrames = true;
        return EventLine(key[0], w, line);
    }
    if (inFrames) {
        return Fail(line, fmt::format("a \"{0}\" line among the frames", key));
    }
    return HeaderLine(key, w, line);
}

/// The first line: the format and its version.
bool ReadVersion(std::string_view first, uint32_t& version, std::string& error)
{
    if (!first.starts_with(kMagicWord) || first.size() <= kMagicWord.size() || first[kMagicWord.size()] != ' ') {
        error = "not a record of play (the first line is not \"brackenvale-record VERSION\")";
        return false;
    }
    const std::string_view number = first.substr(kMagicWord.size() + 1);
    const auto r = std::from_chars(number.data(), number.data() + number.size(), version);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || version == 0) {
        error = "line 1: a malformed version";
        return false;
    }
    if (version > kFormatVersion) {
        error = fmt::format("the record is of format version {0}; this build reads version {1} and older: replay "
                            "it with the build that made it",
                            version, kFormatVersion);
        return false;
    }
    return true;
}

} // namespace

ReadResult ReadRecord(std::string_view text)
{
    ReadResult result;
    // The end line and its checksum first: a record cut short or changed by
    // hand is refused before its lines are believed.
    const size_t endAt = text.rfind("\nend ");
    if (endAt == std::string_view::npos || text.empty() || text.back() != '\n') {
        // Text that isn't a record, or is of a newer version, gets that message rather than the
        // one about truncation.
        if (uint32_t version = 0; ReadVersion(text.substr(0, text.find('\n')), version, result.error)) {
            result.error = "the record is truncated (its end line is missing)";
        }
        return result;
    }
    // Keeps the newline before "end", so every body line ends in one; the checksum covers exactly
    // these bytes.
    const std::string_view body = text.substr(0, endAt + 1);
    // Runs from the space after "end" up to the final newline, so "end 3 ff" gives " 3 ff". Lines
    // after the end line would stay in this view and make its last number fail.
    Words end(text.substr(endAt + 4, text.size() - endAt - 5));
    uint64_t frames = 0;
    uint64_t checksum = 0;
    uint32_t version = 0;
    // Comes before the checksum test, so a record of a newer version is refused for its version,
    // whatever its checksum.
    if (!ReadVersion(body.substr(0, body.find('\n')), version, result.error)) {
        return result;
    }
    if (!end.Number(frames) || !end.Number(checksum, 16) || !end.End()) {
        result.error = "the record is truncated (its end line is malformed)";
        return result;
    }
    if (Hasher().Bytes(body.data(), body.size()).Value() != checksum) {
        result.error = "the record is damaged (its checksum does not match its contents)";
        return result;
    }
    Reader reader;
    reader.record.header.version = version;
    size_t line = 1;
    // Starts at the second line, as ReadVersion has taken the first; line counts the lines done,
    // hence the + 1 in the call.
    for (size_t at = body.find('\n') + 1; at < body.size(); ++line) {
        const size_t next = body.find('\n', at);
        if (!reader.Line(body.substr(at, next - at), line + 1)) {
            result.error = reader.error;
            return result;
        }
        at = next + 1;
    }
    // A check at the very end has no later line to close it. Events still pending have no frame to
    // belong to, so they are an error.
    if (!reader.CloseCheck(line) || !reader.pending.events.empty()) {
        result.error = reader.error.empty() ? "input after the last frame" : reader.error;
        return result;
    }
    if (reader.record.frames.size() != frames) {
        result.error = fmt::format("the record is damaged (its end line counts {0} frames, it holds {1})", frames,
                                   reader.record.frames.size());
        return result;
    }
    result.record = std::move(reader.record);
    return result;
}

} // namespace engine::replay
