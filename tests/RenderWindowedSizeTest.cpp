#include "platform/render/WindowedSizeKeeper.h"

#include <gtest/gtest.h>

#include <glm/vec2.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using engine::render::WindowedSizeKeeper;

constexpr glm::ivec2 kDesktop{1920, 1080};

/// One thing the window does or reports, at `at` milliseconds, and what is
/// expected of it.
struct Step {
    enum Kind { Enter, Leave, Resize, Keep } kind;
    uint32_t at = 0;
    /// The size the window reports (Enter, Resize, Keep).
    glm::ivec2 reported{0, 0};
    /// Leave: the size given back; Keep: the size stored.
    std::optional<glm::ivec2> expected;
    /// Resize: whether it counts as the player's resizing.
    bool kept = false;
};

Step EnterAt(uint32_t at, glm::ivec2 reported) { return {Step::Enter, at, reported, std::nullopt, false}; }
Step LeaveAt(uint32_t at, glm::ivec2 back) { return {Step::Leave, at, {0, 0}, back, false}; }
Step ResizeAt(uint32_t at, glm::ivec2 reported, bool kept) { return {Step::Resize, at, reported, std::nullopt, kept}; }
Step KeepAt(uint32_t at, glm::ivec2 reported, glm::ivec2 stored) { return {Step::Keep, at, reported, stored, false}; }

struct Case {
    std::string name;
    glm::ivec2 opened;
    bool fullscreen;
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class WindowedSizeTest : public ::testing::TestWithParam<Case> {};

TEST_P(WindowedSizeTest, StoresTheWindowedSizeWhateverTheFullscreenState)
{
    const Case& c = GetParam();
    WindowedSizeKeeper keeper(c.opened, c.fullscreen);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(step.at) + " ms");
        switch (step.kind) {
        case Step::Enter:
            keeper.EnterFullscreen(step.reported, step.at);
            EXPECT_TRUE(keeper.Fullscreen());
            break;
        case Step::Leave: {
            const glm::ivec2 back = keeper.LeaveFullscreen(step.at);
            EXPECT_EQ(back, *step.expected);
            EXPECT_FALSE(keeper.Fullscreen());
            break;
        }
        case Step::Resize:
            EXPECT_EQ(keeper.Resized(step.reported, step.at), step.kept);
            break;
        case Step::Keep:
            EXPECT_EQ(keeper.Kept(step.reported, step.at), *step.expected);
            break;
        }
    }
}

constexpr glm::ivec2 kPhone{540, 960};
constexpr uint32_t kSettled = WindowedSizeKeeper::kSettleMilliseconds;

INSTANTIATE_TEST_SUITE_P(
    FullscreenSwitches, WindowedSizeTest,
    ::testing::Values(
        // Without a window manager the window reports the desktop's size
        // while fullscreen and just after the switch back.
        Case{"OnAndOffStoresTheWindowedSizeNotTheDesktops",
             kPhone,
             false,
             {EnterAt(1000, kPhone), ResizeAt(1010, kDesktop, false), KeepAt(1020, kDesktop, kPhone),
              LeaveAt(2000, kPhone), ResizeAt(2010, kDesktop, false), KeepAt(2100, kDesktop, kPhone),
              KeepAt(2000 + kSettled, kPhone, kPhone)}},
        Case{"ThePlayersResizingAfterTheSwitchIsKeptAndGivenBackNextTime",
             kPhone,
             false,
             {EnterAt(0, kPhone), LeaveAt(1000, kPhone), ResizeAt(1000 + kSettled, {800, 600}, true),
              KeepAt(1600, {800, 600}, {800, 600}), EnterAt(2000, {800, 600}), KeepAt(2100, kDesktop, {800, 600}),
              LeaveAt(3000, {800, 600})}},
        Case{"OpenedFullscreenKeepsTheStoredSize",
             {720, 1280},
             true,
             {ResizeAt(10, kDesktop, false), KeepAt(20, kDesktop, {720, 1280}), LeaveAt(100, {720, 1280})}},
        // Fullscreen again before the switch back settled: the window still
        // reports the desktop's size, which is not the one to keep.
        Case{"OnAgainWhileTheSwitchBackSettles",
             kPhone,
             false,
             {EnterAt(0, kPhone), LeaveAt(1000, kPhone), EnterAt(1100, kDesktop), KeepAt(1200, kDesktop, kPhone),
              LeaveAt(1300, kPhone)}},
        Case{"ResizingAWindowedWindowIsKept",
             kPhone,
             false,
             {ResizeAt(100, {700, 900}, true), KeepAt(100, {700, 900}, {700, 900}), EnterAt(200, {700, 900}),
              LeaveAt(300, {700, 900})}},
        // A window reporting no size (minimised on some systems) stores the last one.
        Case{"NoSizeReportedStoresTheLastOne",
             kPhone,
             false,
             {ResizeAt(100, {0, 0}, false), KeepAt(100, {0, 0}, kPhone)}}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

} // namespace
