/*
 * Picks the folder the game saves in, checks that it can be used and holds it for one running copy
 * at a time. EnsureDataDir has to succeed before DataDirLock::Acquire, which creates its lock file
 * inside the folder but not the folder itself. Failures come back as finished message text.
 */
#include "platform/store/Store.h"

#include <cstdlib>
#include <system_error>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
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
    // With neither variable usable the path is relative, so it depends on the working directory.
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
    // Creating files in a directory takes search permission (X) as well as write permission.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        return fmt::format("the data directory {0} is not writable; choose another one with --data-dir",
                           dir.string());
    }
    return std::nullopt;
}

std::unique_ptr<DataDirLock> DataDirLock::Acquire(const std::filesystem::path& dir, std::string& error)
{
    const std::filesystem::path file = dir / kLockFileName;
    // Without O_CLOEXEC a program started from the game would inherit the descriptor and could
    // keep the lock after the game has ended.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = fmt::format("cannot make the lock file {0}: {1}; choose another data directory with --data-dir",
                            file.string(), std::strerror(errno));
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close, which may change errno.
        const int problem = errno;
        close(fd);
        error = problem == EWOULDBLOCK
                    ? fmt::format("another copy of the game is running on the data directory {0}; close it, "
                                  "or start this one with --fresh or another --data-dir",
                                  dir.string())
                    : fmt::format("cannot lock the data directory {0}: {1}", dir.string(), std::strerror(problem));
        return nullptr;
    }
    return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
}

// The lock file itself stays on disk. Its presence means nothing: Acquire opens an existing one
// and only flock decides.
DataDirLock::~DataDirLock()
{
    close(fd_); // also lets go of the lock
}

} // namespace engine
