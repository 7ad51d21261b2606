#include "platform/store/Store.h"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

namespace engine {

std::filesystem::path DefaultDataDir()
{
    // Relative XDG paths are invalid by the base directory rules and ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / "brackenvale";
    }
    const char* home = std::getenv("HOME");
    if (home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "brackenvale";
    }
    return "brackenvale-data";
}

std::optional<std::string> EnsureDataDir(const std::filesystem::path& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        return fmt::format("cannot create the data directory {0}: {1}; choose another one with --data-dir",
                           dir.string(), ec.message());
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        return fmt::format("the data directory {0} is not a directory; choose another one with --data-dir",
                           dir.string());
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        return fmt::format("the data directory {0} is not writable; choose another one with --data-dir",
                           dir.string());
    }
    return std::nullopt;
}

} // namespace engine
