#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

/// The log service: one process-wide logger. Every line also goes into a
/// bounded ring of recent lines and to every live ScopedLogCapture.
///
/// Before InitLog, lines go to standard error only, and only warnings and
/// errors are shown there. After InitLog the log file gets every line but
/// debug ones and standard error shows warnings and errors; when verbose,
/// both get every line, debug ones included. Debug lines (things that happen
/// every frame) are dropped before they are formatted unless verbose.
///
/// The log file rotates: when a line would take it past kLogFileMaxBytes it
/// becomes NAME.1.EXT (older ones NAME.2.EXT...), and kLogFilesKept files
/// besides the current one are kept.
///
/// Texts use fmt formatting: log::Info("loaded {0} objects from {1}", count, file).
/// A line starts with a short lower-case tag naming the service ("store: ...").
/// All functions may be called from any thread.
namespace engine::log {

enum class Level : uint8_t { Debug, Info, Warn, Error };

/// One emitted line: its level and its formatted text (no time stamp).
struct Line {
    Level level = Level::Info;
    std::string text;
    friend bool operator==(const Line&, const Line&) = default;
};

/// How many lines RecentLines() keeps.
inline constexpr size_t kRecentLineCapacity = 256;

/// How large the log file grows before it rotates, and how many older files stay.
inline constexpr size_t kLogFileMaxBytes = size_t{4} * 1024 * 1024;
inline constexpr size_t kLogFilesKept = 3;

/// Emits an already formatted line (a debug line only when debug lines are on).
void Write(Level level, std::string_view text);

/// Whether debug lines are written: after InitLog with verbose.
bool DebugEnabled();

/// A debug line: detail for a developer, such as a value every frame.
/// Written (file and standard error) only when verbose.
template <class... Args>
void Debug(fmt::format_string<Args...> format, Args&&... args)
{
    if (DebugEnabled()) {
        Write(Level::Debug, fmt::format(format, std::forward<Args>(args)...));
    }
}

/// An information line; shown on standard error only when verbose.
template <class... Args>
void Info(fmt::format_string<Args...> format, Args&&... args)
{
    Write(Level::Info, fmt::format(format, std::forward<Args>(args)...));
}

/// A warning line: something soft went wrong and the program goes on.
template <class... Args>
void Warn(fmt::format_string<Args...> format, Args&&... args)
{
    Write(Level::Warn, fmt::format(format, std::forward<Args>(args)...));
}

/// An error line: something failed that the user may need to know about.
template <class... Args>
void Error(fmt::format_string<Args...> format, Args&&... args)
{
    Write(Level::Error, fmt::format(format, std::forward<Args>(args)...));
}

/// Where the log file rotates (see the namespace comment); tests make it small.
struct LogFileLimits {
    size_t maxBytes = kLogFileMaxBytes;
    size_t filesKept = kLogFilesKept;
};

/// Starts writing to logFile (appended; missing directories are made) and
/// sets what standard error shows and whether debug lines are on. May be
/// called again to switch files. Returns an error message when the file
/// cannot be opened; the log then keeps writing to standard error only.
[[nodiscard]] std::optional<std::string> InitLog(const std::filesystem::path& logFile, bool verbose,
                                                 LogFileLimits limits = {});

/// Flushes and closes the log file and goes back to the state before InitLog.
void ResetLog();

/// The last `count` lines emitted (at most kRecentLineCapacity), oldest first.
std::vector<Line> RecentLines(size_t count = kRecentLineCapacity);

/// The lower-case name of a level: "debug", "info", "warning", "error".
std::string_view LevelName(Level level);

/// Records every line emitted while it lives, on any thread, for tests and
/// the automation. Captures may nest; each sees every line of its lifetime.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    /// A copy of the lines recorded so far, oldest first.
    std::vector<Line> Lines() const;

    /// Whether a line of this level whose text contains `fragment` was recorded.
    bool Contains(Level level, std::string_view fragment) const;

private:
    friend void Write(Level level, std::string_view text);
    std::vector<Line> lines_;
};

} // namespace engine::log
