#include "platform/replay/Replay.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <variant>

// The text of a record, one item a line, words separated by one space; texts
// are double-quoted with \" \\ and \xHH escapes:
//
//   brackenvale-record VERSION
//   build HEX / content HEX / seed N / scene "TEXT" / clock "TEXT"
//   setting "NAME" "VALUE"            any number, in order
//   store-int "KEY" N / store-text "KEY" "TEXT"
//   row "JOURNAL" then per value: "NAME" i N | "NAME" f X | "NAME" t "TEXT"    (version 2)
//   j X Y | d X Y | u X Y | m X Y | w X Y | i S      stick, pointer, window, scale
//   c INDEX GENERATION "PATH"          click
//   o INDEX GENERATION "OPERATION" "ARGUMENT"
//   a "WHAT" | p "WHAT" | k "KEY" | s "LINE"
//   f [T]                               a frame (T: its frame time, when it changed)
//   h SECOND TOTAL                      a check after the frame above, then:
//   v "NAME" HASH | x "NAME"            items that changed or went since the last check
//   end FRAMES CHECKSUM                 the checksum of every byte above this line

namespace engine::replay {

uint64_t StateCheck::Total() const
{
    Hasher hasher;
    for (const StateItem& item : items) {
        hasher.Add(item.name).Add(static_cast<uint64_t>(item.hash));
    }
    return hasher.Value();
}

namespace {

constexpr std::string_view kMagic = "brackenvale-record";

// ---- writing ----------------------------------------------------------------------------

std::string Quote(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            out += fmt::format("\\x{:02x}", u);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string Number(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

/// A journal's number, exactly: the shortest text that reads back the same.
std::string Number(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string RowLine(const StoreRow& r)
{
    std::string line = "row " + Quote(r.journal);
    for (const auto& [name, value] : r.row) {
        line += " " + Quote(name);
        if (const auto* i = std::get_if<std::int64_t>(&value)) {
            line += " i " + std::to_string(*i);
        } else if (const auto* f = std::get_if<double>(&value)) {
            line += " f " + Number(*f);
        } else {
            line += " t " + Quote(std::get<std::string>(value));
        }
    }
    return line;
}

char Letter(InputEvent::Kind kind)
{
    using K = InputEvent::Kind;
    switch (kind) {
    case K::Joystick: return 'j';
    case K::PointerDown: return 'd';
    case K::PointerUp: return 'u';
    case K::PointerMove: return 'm';
    case K::Click: return 'c';
    case K::WindowSize: return 'w';
    case K::InterfaceScale: return 'i';
    case K::Call: return 'o';
    case K::Advert: return 'a';
    case K::Purchase: return 'p';
    case K::Key: return 'k';
    case K::Script: return 's';
    }
    return '?';
}

std::string EventLine(const InputEvent& e)
{
    using K = InputEvent::Kind;
    std::string line(1, Letter(e.kind));
    switch (e.kind) {
    case K::Joystick:
    case K::PointerDown:
    case K::PointerUp:
    case K::PointerMove:
    case K::WindowSize: return line + " " + Number(e.vector.x) + " " + Number(e.vector.y);
    case K::InterfaceScale: return line + " " + Number(e.vector.x);
    case K::Click: return fmt::format("{0} {1} {2} {3}", line, e.target.index, e.target.generation, Quote(e.name));
    case K::Call:
        return fmt::format("{0} {1} {2} {3} {4}", line, e.target.index, e.target.generation, Quote(e.name),
                           Quote(e.argument));
    case K::Advert:
    case K::Purchase:
    case K::Key:
    case K::Script: return line + " " + Quote(e.name);
    }
    return line;
}

void WriteHeader(const RecordHeader& h, std::string& out)
{
    out += fmt::format("{0} {1}\n", kMagic, h.version);
    out += fmt::format("build {0:016x}\ncontent {1:016x}\nseed {2}\n", h.build, h.content, h.seed);
    out += "scene " + Quote(h.scene) + "\nclock " + Quote(h.clock) + "\n";
    for (const auto& [name, value] : h.settings) {
        out += "setting " + Quote(name) + " " + Quote(value) + "\n";
    }
    for (const StoreEntry& e : h.store) {
        out += e.isText ? "store-text " + Quote(e.key) + " " + Quote(e.text) + "\n"
                        : "store-int " + Quote(e.key) + " " + std::to_string(e.number) + "\n";
    }
    for (const StoreRow& r : h.rows) {
        out += RowLine(r) + "\n";
    }
}

/// The check's items that are new or changed since `before`, and those gone.
void WriteCheck(const StateCheck& check, std::map<std::string, uint32_t>& before, std::string& out)
{
    out += fmt::format("h {0} {1:016x}\n", check.second, check.Total());
    std::map<std::string, uint32_t> now;
    for (const StateItem& item : check.items) {
        now[item.name] = item.hash;
        auto it = before.find(item.name);
        if (it == before.end() || it->second != item.hash) {
            out += fmt::format("v {0} {1:08x}\n", Quote(item.name), item.hash);
        }
    }
    for (const auto& [name, hash] : before) {
        if (now.count(name) == 0) {
            out += "x " + Quote(name) + "\n";
        }
    }
    before = std::move(now);
}

} // namespace

std::string WriteRecord(const Record& record)
{
    std::string out;
    WriteHeader(record.header, out);
    std::map<std::string, uint32_t> items;
    size_t check = 0;
    float frameTime = -1.0f;
    for (size_t i = 0; i <= record.frames.size(); ++i) {
        // Checks taken after frame i (frame counts of i).
        while (check < record.checks.size() && record.checks[check].frame <= i) {
            WriteCheck(record.checks[check++], items, out);
        }
        if (i == record.frames.size()) {
            break;
        }
        const FrameInput& frame = record.frames[i];
        for (const InputEvent& e : frame.events) {
            out += EventLine(e) + "\n";
        }
        if (frame.frameTime == frameTime) {
            out += "f\n";
        } else {
            out += "f " + Number(frame.frameTime) + "\n";
            frameTime = frame.frameTime;
        }
    }
    while (check < record.checks.size()) {
        WriteCheck(record.checks[check++], items, out);
    }
    Hasher sum;
    sum.Bytes(out.data(), out.size());
    out += fmt::format("end {0} {1:016x}\n", record.frames.size(), sum.Value());
    return out;
}

std::optional<std::string> SaveRecord(const std::filesystem::path& file, const Record& record)
{
    const std::string text = WriteRecord(record);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        return fmt::format("{0}: cannot be written", file.string());
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        return fmt::format("{0}: cannot be written", file.string());
    }
    return std::nullopt;
}

ReadResult LoadRecord(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {std::nullopt, fmt::format("{0}: cannot be read", file.string())};
    }
    std::stringstream text;
    text << in.rdbuf();
    ReadResult result = ReadRecord(text.str());
    if (!result.record) {
        result.error = file.string() + ": " + result.error;
    }
    return result;
}

} // namespace engine::replay
