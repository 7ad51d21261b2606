/*
 * Sends each log line, under one mutex, to a bounded ring of recent lines, to the live captures
 * and to an spdlog logger. Those share one process-wide state that is built on first use, so
 * logging works before InitLog with a console-only logger. InitLog and ResetLog don't alter the
 * logger but replace it whole, under the same mutex, so a line goes entirely to the old one or to
 * the new one. Whether debug lines pass is decided by an atomic flag, before the mutex is taken.
 */
#include "platform/log/Log.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace engine::log {
namespace {

// All state of the log service. Write holds the mutex for the whole line so
// that the ring, the captures and the sinks see lines in the same order.
struct LogState {
    // Also guards the lines_ of every registered capture. It is not recursive, so code that runs
    // while it is held must not call Write.
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger;
    std::deque<Line> recent;
    // Not owned: each capture adds itself when constructed and removes itself when destroyed.
    std::vector<ScopedLogCapture*> captures;
    std::atomic<bool> debug{false};
};

constexpr const char* kFilePattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] %v";
constexpr const char* kConsolePattern = "[%l] %v";

// A null `file` gives a logger that writes to the console only.
std::shared_ptr<spdlog::logger> MakeLogger(std::shared_ptr<spdlog::sinks::sink> console,
                                           std::shared_ptr<spdlog::sinks::sink> file)
{
    std::vector<spdlog::sink_ptr> sinks{std::move(console)};
    if (file) {
        sinks.push_back(std::move(file));
    }
    auto logger = std::make_shared<spdlog::logger>("brackenvale", sinks.begin(), sinks.end());
    // The logger lets every level through, so that each sink's own level decides what it shows.
    logger->set_level(spdlog::level::trace);
    // Warnings and errors reach the file at once; information and debug
    // lines are flushed in batches, and when the log is replaced or the
    // program ends.
    logger->flush_on(spdlog::level::warn);
    return logger;
}

std::shared_ptr<spdlog::sinks::sink> MakeConsole(bool verbose)
{
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    console->set_pattern(kConsolePattern);
    console->set_level(verbose ? spdlog::level::trace : spdlog::level::warn);
    return console;
}

LogState& State()
{
    static LogState* state = [] {
        auto* s = new LogState; // never destroyed: lines may be logged during static destruction
        s->logger = MakeLogger(MakeConsole(false), nullptr);
        return s;
    }();
    return *state;
}

spdlog::level::level_enum ToSpdlog(Level level)
{
    switch (level) {
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    }
    return spdlog::level::err;
}

} // namespace

void Write(Level level, std::string_view text)
{
    LogState& state = State();
    // Tested before the lock, so a dropped debug line costs one atomic read and reaches neither
    // the ring nor a capture.
    if (level == Level::Debug && !state.debug.load(std::memory_order_relaxed)) {
        return;
    }
    std::lock_guard lock(state.mutex);
    if (state.recent.size() == kRecentLineCapacity) {
        state.recent.pop_front();
    }
    state.recent.push_back(Line{level, std::string(text)});
    for (ScopedLogCapture* capture : state.captures) {
        capture->lines_.push_back(Line{level, std::string(text)});
    }
    state.logger->log(ToSpdlog(level), text);
}

bool DebugEnabled()
{
    return State().debug.load(std::memory_order_relaxed);
}

std::optional<std::string> InitLog(const std::filesystem::path& logFile, bool verbose, LogFileLimits limits)
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    auto console = MakeConsole(verbose);
    std::shared_ptr<spdlog::sinks::sink> file;
    std::optional<std::string> error;
    try {
        // A maxBytes of 0 is raised to 1. The final false tells the sink not to rotate on opening,
        // so an existing file is continued.
        file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logFile.string(), std::max<size_t>(limits.maxBytes, 1),
                                                                      limits.filesKept, false);
        file->set_pattern(kFilePattern);
        file->set_level(verbose ? spdlog::level::trace : spdlog::level::info);
    } catch (const spdlog::spdlog_ex& e) {
        // `file` is still null here, and the code below runs all the same: the old logger is
        // replaced by a console-only one and `verbose` takes effect.
        error = fmt::format("cannot open the log file {0}: {1}", logFile.string(), e.what());
    }
    // Information lines may still be buffered, so they are written out before the old logger is
    // let go.
    state.logger->flush();
    state.logger = MakeLogger(std::move(console), std::move(file));
    state.debug = verbose;
    return error;
}

void ResetLog()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.logger->flush();
    state.logger = MakeLogger(MakeConsole(false), nullptr);
    state.debug = false;
}

std::vector<Line> RecentLines(size_t count)
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Limiting count first keeps the iterator below from going before begin(): asking for 10 lines
    // when 3 are held returns those 3.
    count = std::min(count, state.recent.size());
    return std::vector<Line>(state.recent.end() - static_cast<std::ptrdiff_t>(count), state.recent.end());
}

std::string_view LevelName(Level level)
{
    switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warning";
    case Level::Error: return "error";
    }
    return "error";
}

ScopedLogCapture::ScopedLogCapture()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.captures.push_back(this);
}

ScopedLogCapture::~ScopedLogCapture()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Removed by address, not by position, so captures may end in any order.
    std::erase(state.captures, this);
}

std::vector<Line> ScopedLogCapture::Lines() const
{
    // Write may be appending to lines_ on another thread; the copy is complete before the lock is
    // released.
    std::lock_guard lock(State().mutex);
    return lines_;
}

bool ScopedLogCapture::Contains(Level level, std::string_view fragment) const
{
    std::lock_guard lock(State().mutex);
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& line) {
        return line.level == level && line.text.find(fragment) != std::string::npos;
    });
}

} // namespace engine::log
