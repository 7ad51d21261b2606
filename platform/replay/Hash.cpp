/*
 * Condenses values, files, folders and the running program into 64-bit numbers. The Add overloads
 * turn their argument into bytes and end in Bytes, which folds them one at a time into value_, so
 * a result depends on the order of the calls. The file, folder and program functions each start a
 * fresh Hasher.
 */
#include "platform/replay/Replay.h"

#include <link.h>

#include <algorithm>
#include <array>
#include <bit>
#include <fstream>
#include <system_error>

namespace engine::replay {

Hasher& Hasher::Bytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        // The FNV-1a step: xor first, then a multiplication that wraps modulo 2^64.
        value_ = (value_ ^ bytes[i]) * 0x100000001b3ull;
    }
    return *this;
}

Hasher& Hasher::Add(std::string_view text)
{
    // The length first, so that ("ab", "c") and ("a", "bc") differ.
    Add(static_cast<uint64_t>(text.size()));
    return Bytes(text.data(), text.size());
}

Hasher& Hasher::Add(uint64_t value)
{
    std::array<unsigned char, 8> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Lowest byte first whatever the machine's byte order: 0x0102 is fed as 02, 01 and six
        // zeros.
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    return Bytes(bytes.data(), bytes.size());
}

Hasher& Hasher::Add(float value)
{
    // Takes the bit pattern, so 0.0f and -0.0f hash differently although they compare equal.
    return Add(static_cast<uint64_t>(std::bit_cast<uint32_t>(value)));
}

namespace {

/// Feeds a file's bytes to `hasher`; false when it cannot be read.
bool HashInto(const std::filesystem::path& file, Hasher& hasher)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::array<char, 1 << 16> buffer{};
    while (in) {
        in.read(buffer.data(), buffer.size());
        // The last read comes up short and ends the loop, so gcount says how much to hash: 70000
        // bytes go in as 65536, then 4464.
        hasher.Bytes(buffer.data(), static_cast<size_t>(in.gcount()));
    }
    return true;
}

} // namespace

uint64_t HashFile(const std::filesystem::path& file)
{
    Hasher hasher;
    return HashInto(file, hasher) ? hasher.Value() : 0;
}

uint64_t HashFolder(const std::filesystem::path& folder, std::string_view extension)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == extension) {
            // Relative paths keep the folder's own location out of the hash.
            files.push_back(it->path().lexically_relative(folder));
        }
    }
    // Directory iteration has no set order, and the hash depends on order.
    std::sort(files.begin(), files.end());
    Hasher hasher;
    for (const std::filesystem::path& file : files) {
        hasher.Add(file.generic_string());
        HashInto(folder / file, hasher);
    }
    return hasher.Value();
}

namespace {

/// The linker's build id of the main program (a hash of its contents), fed to
/// `hasher`; false when it has none.
bool HashBuildId(Hasher& hasher)
{
    struct Found {
        Hasher* hasher;
        bool found;
    } found{&hasher, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* f = static_cast<Found*>(data);
            // The first object listed is the main program.
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_NOTE) {
                    continue;
                }
                const char* at = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
                const char* end = at + ph.p_memsz;
                while (at + sizeof(ElfW(Nhdr)) <= end) {
                    const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
                    const char* name = at + sizeof(ElfW(Nhdr));
                    // Name and descriptor are each padded to 4 bytes: a length of 5 takes up 8, a
                    // length of 20 stays 20.
                    const char* desc = name + ((note->n_namesz + 3) & ~3u);
                    if (note->n_type == NT_GNU_BUILD_ID && desc + note->n_descsz <= end) {
                        f->hasher->Bytes(desc, note->n_descsz);
                        f->found = true;
                        return 1;
                    }
                    at = desc + ((note->n_descsz + 3) & ~3u);
                }
            }
            // Non-zero ends the iteration, so the libraries listed after the program are not
            // searched when it has no build id.
            return 1;
        },
        &found);
    return found.found;
}

} // namespace

uint64_t ExecutableFingerprint()
{
    Hasher hasher;
    if (HashBuildId(hasher)) {
        return hasher.Value();
    }
    return HashFile("/proc/self/exe");
}

} // namespace engine::replay
