/*
 * Tests the conversion between dates and their fixed MM/DD/YYYY HH:MM:SS text, and the question
 * whether a stored text stands for today. Where the current day matters, a test clock supplies it
 * and can be moved; one closing check reads the system clock. A text counts as today only if it
 * parses and equals midnight of the clock's current day, which lets a saved text reveal a change
 * of day in either direction.
 */
#include "platform/calendar/Calendar.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Calendar, FormatAndParseRoundTrip)
{
    struct Case {
        DateTime time;
        const char* text;
    };
    // The rows cover a leap day, the last second of a year, and year 5, which must be padded to
    // 0005 to survive the round trip.
    const Case cases[] = {
        {{2000, 1, 1, 0, 0, 0}, "01/01/2000 00:00:00"},
        {{2001, 1, 1, 0, 0, 0}, "01/01/2001 00:00:00"},
        {{2024, 2, 29, 0, 0, 0}, "02/29/2024 00:00:00"},
        {{1999, 12, 31, 23, 59, 59}, "12/31/1999 23:59:59"},
        {{2037, 7, 4, 9, 5, 3}, "07/04/2037 09:05:03"},
        {{9999, 12, 31, 0, 0, 0}, "12/31/9999 00:00:00"},
        {{5, 3, 1, 12, 0, 0}, "03/01/0005 12:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Calendar::Format(c.time), c.text);
        const std::optional<DateTime> parsed = Calendar::Parse(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, c.time);
    }
}

TEST(Calendar, StartingTextsAreMidnightsOfTheirYears)
{
    EXPECT_EQ(Calendar::Parse("01/01/2000 00:00:00"), (DateTime{2000, 1, 1, 0, 0, 0}));
    EXPECT_EQ(Calendar::Parse("01/01/2001 00:00:00"), (DateTime{2001, 1, 1, 0, 0, 0}));
    EXPECT_LT(*Calendar::Parse("01/01/2000 00:00:00"), *Calendar::Parse("01/01/2001 00:00:00"));
}

TEST(Calendar, UnparsableTextsAreRejectedAndCountAsAnotherDay)
{
    const TestClock clock({2024, 5, 6, 15, 30, 0});
    const Calendar calendar(clock);
    // Entries break the format or the calendar: month 13, hour 24, 29 February in the non-leap
    // year 2023, a missing leading zero, a stray space. Many are close to 6 May 2024, the clock's
    // day, so a lenient parser could take them for today.
    const char* texts[] = {
        "",
        "garbage",
        "13/40/2000 00:00:00",
        "13/01/2000 00:00:00",
        "00/10/2000 00:00:00",
        "02/30/2024 00:00:00",
        "02/29/2023 00:00:00",
        "05/06/2024 24:00:00",
        "05/06/2024 00:60:00",
        "05/06/2024 00:00:60",
        "05-06-2024 00:00:00",
        "05/06/2024T00:00:00",
        "05/06/2024 00.00.00",
        "5/6/2024 00:00:00",
        "05/06/24 00:00:00",
        "05/06/2024 00:00:00 ",
        " 05/06/2024 00:00:00",
        "05/06/2024 00:00:00junk",
        "05/06/2024",
        "+5/06/2024 00:00:00",
        "05/06/2024 0a:00:00",
        "2024-05-06 00:00:00",
    };
    ASSERT_TRUE(calendar.IsToday("05/06/2024 00:00:00")) << "the fixture's own day must count as today";
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Calendar::Parse(text), std::nullopt);
        EXPECT_FALSE(calendar.IsToday(text));
    }
}

TEST(Calendar, TodayIsLocalMidnightAndItsTextIsToday)
{
    TestClock clock({2024, 5, 6, 15, 30, 12});
    const Calendar calendar(clock);
    EXPECT_EQ(calendar.Today(), (DateTime{2024, 5, 6, 0, 0, 0}));
    EXPECT_EQ(calendar.TodayText(), "05/06/2024 00:00:00");
    EXPECT_TRUE(calendar.IsToday(calendar.TodayText()));
    EXPECT_FALSE(calendar.IsToday("05/06/2024 15:30:12")) << "only midnight stands for the day";
    EXPECT_FALSE(calendar.IsToday("01/01/2000 00:00:00"));
    EXPECT_FALSE(calendar.IsToday("01/01/2001 00:00:00"));

    // Moving the clock after the calendar was built must show through, and the last second of the
    // day still belongs to it.
    clock.Set({2024, 5, 6, 23, 59, 59});
    EXPECT_TRUE(calendar.IsToday("05/06/2024 00:00:00"));
}

TEST(Calendar, AnyOtherDayIsADayChange)
{
    struct Case {
        int days;
        const char* newToday;
    };
    // Back and forward, across month, year and leap-day boundaries.
    const Case cases[] = {
        {-1, "02/29/2024 00:00:00"}, {1, "03/02/2024 00:00:00"},   {-61, "12/31/2023 00:00:00"},
        {365, "03/01/2025 00:00:00"}, {-366, "03/01/2023 00:00:00"}, {30, "03/31/2024 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        // Each row starts from 1 March 2024. Going back 61 days crosses the 29 days of February
        // and 31 of January, reaching 1 January after 60 and 31 December 2023 after one more.
        TestClock clock({2024, 3, 1, 8, 0, 0});
        const Calendar calendar(clock);
        const std::string stored = calendar.TodayText();
        clock.AddDays(c.days);
        EXPECT_FALSE(calendar.IsToday(stored));
        EXPECT_EQ(calendar.TodayText(), c.newToday);
        // The count is signed, from the first argument to the second, so a clock set back gives a
        // negative number.
        EXPECT_EQ(Calendar::DaysBetween(*Calendar::Parse(stored), calendar.Today()), c.days);
        EXPECT_EQ(calendar.Now().hour, 8) << "the time of day stays";
    }
}

TEST(Calendar, ComparisonIsChronological)
{
    // Lower fields often fall while a higher one rises, as from 1999-12-31 23:59:59 to 2000-01-01,
    // so a comparison that weighs a lower field first would fail.
    const DateTime ordered[] = {
        {1999, 12, 31, 23, 59, 59}, {2000, 1, 1, 0, 0, 0},   {2000, 1, 1, 0, 0, 1},
        {2000, 1, 1, 0, 1, 0},      {2000, 1, 1, 1, 0, 0},   {2000, 1, 2, 0, 0, 0},
        {2000, 2, 1, 0, 0, 0},      {2001, 1, 1, 0, 0, 0},
    };
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        SCOPED_TRACE(Calendar::Format(ordered[i]));
        EXPECT_LT(ordered[i], ordered[i + 1]);
        EXPECT_GT(ordered[i + 1], ordered[i]);
        EXPECT_NE(ordered[i], ordered[i + 1]);
    }
}

TEST(Calendar, SystemClockGivesAValidLocalTime)
{
    const Calendar calendar;
    EXPECT_TRUE(Calendar::IsValid(calendar.Now()));
    EXPECT_GE(calendar.Now().year, 2024);
}

} // namespace
} // namespace engine
