#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// A civil date and time of the local time zone, to the second. Plain data:
/// it is not checked on construction (see Calendar::IsValid). Dates use the
/// proleptic Gregorian calendar. Ordering is chronological.
struct DateTime {
    int year = 2000;
    int month = 1;  ///< 1..12
    int day = 1;    ///< 1..days in the month
    int hour = 0;   ///< 0..23
    int minute = 0; ///< 0..59
    int second = 0; ///< 0..59

    /// The same day at 00:00:00.
    DateTime Midnight() const { return DateTime{year, month, day, 0, 0, 0}; }

    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

/// Where the current local time comes from; tests inject a TestClock.
class Clock {
public:
    virtual ~Clock() = default;
    /// The current local date and time.
    virtual DateTime Now() const = 0;
};

/// The machine's clock in its local time zone.
class SystemClock final : public Clock {
public:
    DateTime Now() const override;
};

/// A clock that shows whatever it was set to.
class TestClock final : public Clock {
public:
    explicit TestClock(DateTime now) : now_(now) {}
    DateTime Now() const override { return now_; }
    void Set(DateTime now) { now_ = now; }
    /// Moves the clock by whole days (negative: back), keeping the time of day.
    void AddDays(int days);

private:
    DateTime now_;
};

/// Calendar days and their texts. A day text is a date-time in the format
/// `MM/dd/yyyy HH:mm:ss` (e.g. "01/01/2000 00:00:00"), written for a day at
/// local midnight.
class Calendar {
public:
    /// A calendar on the system clock.
    Calendar();
    /// A calendar on `clock`, which must outlive it.
    explicit Calendar(const Clock& clock) : clock_(&clock) {}

    /// The current local date and time.
    DateTime Now() const { return clock_->Now(); }
    /// Today at local midnight.
    DateTime Today() const { return clock_->Now().Midnight(); }
    /// Today's day text: Format(Today()).
    std::string TodayText() const;
    /// Whether `dayText` parses to exactly today at midnight. Any other date,
    /// earlier or later, another time of day, or a text that does not parse
    /// counts as a different day.
    bool IsToday(std::string_view dayText) const;

    /// `MM/dd/yyyy HH:mm:ss` with zero padding. The year must lie in 0..9999
    /// for the text to parse back.
    static std::string Format(const DateTime& time);
    /// Parses exactly `MM/dd/yyyy HH:mm:ss`: two-digit fields, a four-digit
    /// year, those separators, nothing before or after, and a real date and
    /// time (no 13th month, no 30 February, no 24:00:00).
    static std::optional<DateTime> Parse(std::string_view text);
    /// Whether every field of `time` is in range and the day exists.
    static bool IsValid(const DateTime& time);
    /// The number of days in a month of a year (February knows leap years).
    static int DaysInMonth(int year, int month);
    /// `time` moved by whole days, keeping the time of day.
    static DateTime AddDays(const DateTime& time, int days);
    /// Whole days from a's date to b's date (negative when b is earlier).
    static int DaysBetween(const DateTime& a, const DateTime& b);

private:
    const Clock* clock_;
};

} // namespace engine
