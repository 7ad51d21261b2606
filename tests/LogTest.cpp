/*
 * Checks where a log line ends up: in captures, in the list of recent lines, in the log file and
 * on standard error. The log is global state, so a file test opens it with InitLog, writes, and
 * closes it with ResetLog before reading the file back. The verbose flag given to InitLog decides
 * whether debug lines are written at all and whether information lines reach standard error.
 * Captures and recent lines need no open file, which is why the plain Log tests run without the
 * LogFile fixture.
 */
#include "platform/log/Log.h"
#include "tests/support/ScratchDir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

class LogFile : public testing::Test {
protected:
    // The log is closed before its folder goes.
    void TearDown() override { log::ResetLog(); }
    static std::string Read(const fs::path& file) { return testsupport::ReadAll(file); }

    // Must stay above dir_, which is initialised from its path.
    testsupport::ScratchDir scratch_{"bv-log"};
    const fs::path dir_ = scratch_.Path();
};

TEST(Log, CaptureRecordsLevelAndFormattedText)
{
    log::ScopedLogCapture capture;
    log::Info("loaded {0} objects from {1}", 12, "main.json");
    // Arguments are picked by number, so they can be swapped and repeated; the doubled braces in
    // the next call come out as single ones.
    log::Warn("{1} before {0}, {0} again", "first", "second");
    log::Error("plain text with {{braces}}");
    const std::vector<log::Line> expected = {
        {log::Level::Info, "loaded 12 objects from main.json"},
        {log::Level::Warn, "second before first, first again"},
        {log::Level::Error, "plain text with {braces}"},
    };
    EXPECT_EQ(capture.Lines(), expected);
    EXPECT_TRUE(capture.Contains(log::Level::Warn, "before first"));
    EXPECT_FALSE(capture.Contains(log::Level::Error, "before first")) << "the level must match too";
}

TEST(Log, CapturesSeeOnlyTheLinesOfTheirLifetime)
{
    log::Info("before");
    log::ScopedLogCapture outer;
    log::Info("one");
    {
        log::ScopedLogCapture inner;
        log::Info("two");
        // The inner capture starts empty and does not take lines away from the outer one, which
        // must also hold "two".
        EXPECT_EQ(inner.Lines(), (std::vector<log::Line>{{log::Level::Info, "two"}}));
    }
    log::Info("three");
    const std::vector<log::Line> expected = {
        {log::Level::Info, "one"}, {log::Level::Info, "two"}, {log::Level::Info, "three"}};
    EXPECT_EQ(outer.Lines(), expected);
}

TEST(Log, RecentLinesKeepsTheLastOnesInOrder)
{
    // 40 lines more than the list can hold, so "recent 0" to "recent 39" must have dropped out and
    // "recent 40" is the oldest one left.
    const size_t total = log::kRecentLineCapacity + 40;
    for (size_t i = 0; i < total; ++i) {
        log::Info("recent {0}", i);
    }
    const std::vector<log::Line> all = log::RecentLines();
    ASSERT_EQ(all.size(), log::kRecentLineCapacity);
    EXPECT_EQ(all.front().text, fmt::format("recent {0}", total - log::kRecentLineCapacity));
    EXPECT_EQ(all.back().text, fmt::format("recent {0}", total - 1));

    // With a count, the newest lines are returned, still oldest first.
    const std::vector<log::Line> lastThree = log::RecentLines(3);
    ASSERT_EQ(lastThree.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lastThree[i].text, fmt::format("recent {0}", total - 3 + i));
    }
}

TEST_F(LogFile, GetsEveryLineAndIsAppendedTo)
{
    const fs::path file = dir_ / "brackenvale.log";
    // InitLog returns nothing on success and an error text on failure.
    ASSERT_EQ(log::InitLog(file, false), std::nullopt);
    log::Info("info {0}", 1);
    log::Warn("warning {0}", 2);
    log::Error("error {0}", 3);
    log::ResetLog();
    // Written with the log closed, so it must be missing from the file.
    log::Info("after reset");

    const std::string first = Read(file);
    EXPECT_NE(first.find("[info] info 1"), std::string::npos) << first;
    EXPECT_NE(first.find("[warning] warning 2"), std::string::npos) << first;
    EXPECT_NE(first.find("[error] error 3"), std::string::npos) << first;
    EXPECT_EQ(first.find("after reset"), std::string::npos) << first;

    ASSERT_EQ(log::InitLog(file, true), std::nullopt);
    log::Info("second run");
    log::ResetLog();
    const std::string second = Read(file);
    // The earlier content has to survive unchanged at the start of the file; finding the new line
    // alone would not rule out an overwrite.
    EXPECT_TRUE(second.starts_with(first)) << "a new run appends";
    EXPECT_NE(second.find("second run"), std::string::npos);
}

TEST_F(LogFile, ThatCannotBeOpenedIsReportedAndLinesStillFlow)
{
    // A regular file where the log's directory should be.
    std::ofstream(dir_ / "blocker") << "x";
    // The path runs through a regular file, so the directory cannot be made. The error must name
    // the path, and logging must go on without a file.
    const std::optional<std::string> error = log::InitLog(dir_ / "blocker" / "brackenvale.log", false);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("blocker"), std::string::npos) << *error;
    log::ScopedLogCapture capture;
    log::Error("still logged");
    EXPECT_TRUE(capture.Contains(log::Level::Error, "still logged"));
}

TEST_F(LogFile, StandardErrorShowsWarningsAndErrorsUnlessVerbose)
{
    struct Case {
        bool verbose;
        log::Level level;
        bool shown;
    };
    const Case cases[] = {
        {false, log::Level::Info, false}, {false, log::Level::Warn, true}, {false, log::Level::Error, true},
        {true, log::Level::Info, true},   {true, log::Level::Warn, true},  {true, log::Level::Error, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "verbose " << c.verbose << ", " << log::LevelName(c.level));
        ASSERT_EQ(log::InitLog(dir_ / "brackenvale.log", c.verbose), std::nullopt);
        // The number makes each text unique, so a match can only come from the line written in
        // this round.
        const std::string text = fmt::format("console check {0}", n++);
        testing::internal::CaptureStderr();
        log::Write(c.level, text);
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown.find(text) != std::string::npos, c.shown) << shown;
    }
    // After a reset, standard error behaves as in the non-verbose cases: information is hidden and
    // warnings are shown.
    log::ResetLog();
    testing::internal::CaptureStderr();
    log::Info("quiet before init");
    log::Warn("loud before init");
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown.find("quiet before init"), std::string::npos) << shown;
    EXPECT_NE(shown.find("loud before init"), std::string::npos) << shown;
}

TEST_F(LogFile, DebugLinesAreWrittenOnlyWhenVerbose)
{
    const fs::path file = dir_ / "brackenvale.log";
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(testing::Message() << "verbose " << verbose);
        ASSERT_EQ(log::InitLog(file, verbose), std::nullopt);
        EXPECT_EQ(log::DebugEnabled(), verbose);
        const std::string text = fmt::format("per-frame detail, verbose {0}", verbose);
        log::ScopedLogCapture capture;
        testing::internal::CaptureStderr();
        log::Debug("{0}", text);
        const std::string shown = testing::internal::GetCapturedStderr();
        // This line must reach the file in both modes, which shows that a missing debug line was
        // filtered out and not lost with the whole file.
        log::Info("an information line, verbose {0}", verbose);
        log::ResetLog();
        const std::string written = Read(file);
        EXPECT_EQ(written.find("[debug] " + text) != std::string::npos, verbose) << written;
        EXPECT_EQ(shown.find(text) != std::string::npos, verbose) << shown;
        // Captures follow the same switch: without verbose, the debug line does not reach them
        // either.
        EXPECT_EQ(capture.Contains(log::Level::Debug, text), verbose);
        EXPECT_NE(written.find(fmt::format("an information line, verbose {0}", verbose)), std::string::npos);
    }
    EXPECT_FALSE(log::DebugEnabled()) << "a reset turns debug lines off";
}

TEST_F(LogFile, RotatesAtItsSizeAndKeepsAFewFiles)
{
    const fs::path file = dir_ / "brackenvale.log";
    // 8 KiB per file and two older files beside the current one, so at most 3 × 8192 = 24576 bytes
    // on disk.
    const log::LogFileLimits limits{8 * 1024, 2};
    // Two runs, as the game appends across launches.
    int line = 0;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(log::InitLog(file, false, limits), std::nullopt);
        // A line has over 50 characters, so 600 of them exceed 30000 bytes: each run alone
        // overflows all three files and forces old lines out.
        for (int i = 0; i < 600; ++i) {
            log::Info("line {0:05} {1}", line++, std::string(40, 'x'));
        }
        log::ResetLog();
    }
    std::vector<std::string> names;
    uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        names.push_back(entry.path().filename().string());
        EXPECT_LE(entry.file_size(), limits.maxBytes) << entry.path().filename();
        total += entry.file_size();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"brackenvale.1.log", "brackenvale.2.log", "brackenvale.log"}));
    EXPECT_LE(total, (limits.filesKept + 1) * limits.maxBytes);
    EXPECT_NE(Read(file).find(fmt::format("line {0:05}", line - 1)), std::string::npos) << "the newest line is current";
    EXPECT_NE(Read(dir_ / "brackenvale.1.log").find("line"), std::string::npos);
    EXPECT_EQ(Read(dir_ / "brackenvale.2.log").find("line 00000 "), std::string::npos) << "the oldest lines are gone";
}

} // namespace
} // namespace engine
