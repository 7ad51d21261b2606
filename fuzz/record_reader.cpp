// Reads arbitrary bytes as a record of play, as they are and with their end
// line made anew for what is above it (so that the lines themselves are read
// past the checksum). Whatever they hold, the reader gives a record or a
// message, and a record it gives writes out to a text that reads back to the
// same text.

#include "platform/replay/Replay.h"

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace engine::replay;

namespace {

std::string Resealed(const std::string& text)
{
    const size_t end = text.rfind("\nend ");
    std::string body = end == std::string::npos ? text : text.substr(0, end + 1);
    if (!body.empty() && body.back() != '\n') {
        body += '\n';
    }
    size_t frames = 0;
    for (size_t at = body.find("\nf"); at != std::string::npos; at = body.find("\nf", at + 1)) {
        frames += at + 2 >= body.size() || body[at + 2] == '\n' || body[at + 2] == ' ' ? 1 : 0;
    }
    return body + fmt::format("end {0} {1:016x}\n", frames, Hasher().Bytes(body.data(), body.size()).Value());
}

void Check(const std::string& text)
{
    const ReadResult read = ReadRecord(text);
    if (!read.record) {
        if (read.error.empty()) {
            __builtin_trap();
        }
        return;
    }
    const std::string written = WriteRecord(*read.record);
    const ReadResult again = ReadRecord(written);
    if (!again.record || WriteRecord(*again.record) != written) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text);
    Check(Resealed(text));
    return 0;
}
