/*
 * Turns calendar dates into day numbers and back, so day arithmetic is plain integer addition and
 * subtraction. Calendar reads the time through a Clock pointer, which is the shared system clock
 * unless the caller supplies another. Day texts pass through Parse, which checks shape, then
 * digits, then the date itself, before IsToday compares the result with today's midnight.
 */
#include "platform/calendar/Calendar.h"

#include <ctime>

#include <fmt/format.h>

namespace engine {
namespace {

// Days since 1970-01-01 of a civil date and back (H. Hinnant's algorithms);
// pure arithmetic, no time zone involved.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, so January and February belong to the previous year and a leap
    // day falls at the year's end.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // The 153/5 slope yields the uneven month lengths: March gives 0 days before it, April 155 / 5
    // = 31.
    const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    // Division truncates toward zero, so negative values are shifted first to round down: z = -1
    // gives era -1, not 0.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Leap days are taken out before dividing by 365. Day 1460 is the 29 February closing year 3;
    // undivided correction aside, 1460 / 365 would say year 4.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// The caller must ensure that at + count lies within the text. Signs and spaces are rejected; on
// failure value may hold a partial number.
bool ReadDigits(std::string_view text, size_t at, size_t count, int& value)
{
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

const SystemClock& TheSystemClock()
{
    static const SystemClock clock{};
    return clock;
}

} // namespace

DateTime SystemClock::Now() const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_sec can be 60 in a leap second, which IsValid would reject, so it is held at 59.
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec < 60 ? local.tm_sec : 59};
}

void TestClock::AddDays(int days)
{
    now_ = Calendar::AddDays(now_, days);
}

Calendar::Calendar() : clock_(&TheSystemClock()) {}

std::string Calendar::TodayText() const
{
    return Format(Today());
}

bool Calendar::IsToday(std::string_view dayText) const
{
    const std::optional<DateTime> day = Parse(dayText);
    return day.has_value() && *day == Today();
}

std::string Calendar::Format(const DateTime& time)
{
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", time.month, time.day, time.year, time.hour, time.minute,
                       time.second);
}

std::optional<DateTime> Calendar::Parse(std::string_view text)
{
    // MM/dd/yyyy HH:mm:ss
    // 0123456789012345678
    if (text.size() != 19 || text[2] != '/' || text[5] != '/' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':') {
        // Leaving here on a wrong length keeps the fixed offsets below in bounds.
        return std::nullopt;
    }
    DateTime time;
    if (!ReadDigits(text, 0, 2, time.month) || !ReadDigits(text, 3, 2, time.day) ||
        !ReadDigits(text, 6, 4, time.year) || !ReadDigits(text, 11, 2, time.hour) ||
        !ReadDigits(text, 14, 2, time.minute) || !ReadDigits(text, 17, 2, time.second)) {
        return std::nullopt;
    }
    if (!IsValid(time)) {
        return std::nullopt;
    }
    return time;
}

bool Calendar::IsValid(const DateTime& time)
{
    return time.month >= 1 && time.month <= 12 && time.day >= 1 && time.day <= DaysInMonth(time.year, time.month) &&
           time.hour >= 0 && time.hour <= 23 && time.minute >= 0 && time.minute <= 59 && time.second >= 0 &&
           time.second <= 59;
}

int Calendar::DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

DateTime Calendar::AddDays(const DateTime& time, int days)
{
    DateTime moved = time;
    // Month ends and leap years carry over by themselves: 31 January 2024 plus 30 days is 1 March.
    CivilFromDays(DaysFromCivil(time.year, time.month, time.day) + days, moved.year, moved.month, moved.day);
    return moved;
}

int Calendar::DaysBetween(const DateTime& a, const DateTime& b)
{
    // Time of day is ignored, so 23:59 to 00:00 the next day counts as 1.
    return static_cast<int>(DaysFromCivil(b.year, b.month, b.day) - DaysFromCivil(a.year, a.month, a.day));
}

} // namespace engine
