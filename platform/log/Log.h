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
/// errors are shown there. After InitLog the log file gets every line and
/// standard error shows warnings and errors, or everything when verbose.
///
/// Texts use fmt formatting: log::Info("loaded {0} objects from {1}", count, file).
/// A line starts with a short lower-case tag naming the service ("store: ...").
/// All functions may be called from any thread.
namespace engine::log {

enum class Level : uint8_t { Info, Warn, Error };

/// One emitted line: its level and its formatted text (no time stamp).
struct Line {
    Level level = Level::Info;
    std::string text;
    friend bool operator==(const Line&, const Line&) = default;
};

/// How many lines RecentLines() keeps.
inline constexpr size_t kRecentLineCapacity = 256;

/// Emits an already formatted line.
void Write(Level level, std::string_view text);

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

/// Starts writing every line to logFile (appended; missing directories are made)
/// and sets what standard error shows. May be called again to switch files.
/// Returns an error message when the file cannot be opened; the log then
/// keeps writing to standard error only.
[[nodiscard]] std::optional<std::string> InitLog(const std::filesystem::path& logFile, bool verbose);

/// Flushes and closes the log file and goes back to the state before InitLog.
void ResetLog();

/// The last `count` lines emitted (at most kRecentLineCapacity), oldest first.
std::vector<Line> RecentLines(size_t count = kRecentLineCapacity);

/// The lower-case name of a level: "info", "warning", "error".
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
