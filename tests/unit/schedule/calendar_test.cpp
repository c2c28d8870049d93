/*
 * Checks the date arithmetic that turns a clock reading and a stored year and day into elapsed
 * days and minutes. The day of the year comes first, elapsed_days then compares it with the stamp
 * and also returns an adjusted stamp day, and minutes_since_reference needs that adjusted day to
 * give true differences across a year's end. Every fourth year is a leap year here, and results
 * too large for 32 bits wrap around.
 */
#include "schedule/calendar.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using schedule::clock_reading;
using schedule::day_of_year;
using schedule::elapsed_days;
using schedule::is_leap_year;
using schedule::minutes_since_reference;

clock_reading at(int year, int month, int day, int hour = 0, int minute = 0) {
    return clock_reading{year, month, day, hour, minute, 0};
}

// Reduce a 64-bit exact value modulo 2^32 to the signed 32-bit result.
int32_t wrapped(int64_t exact) { return static_cast<int32_t>(static_cast<uint32_t>(exact)); }

TEST(IsLeapYear, CountsEveryFourthYearWithoutTheCenturyRule) {
    struct {
        int32_t year;
        int leap;
    } cases[] = {
        {1995, 0},
        {1996, 1},
        {2000, 1},
        {1900, 1},
        {2100, 1},
        {0, 1},
        {-4, 1},
        {-5, 0},
        {1981, 0},
        {1982, 0},
        {1983, 0},
        {2104, 1},
        {2107, 0},
        // Only the low 16 bits of a 32-bit year count.
        {65536 + 1, 0},
        {65536 + 4, 1},
        {INT32_MIN, 1},
        {INT32_MAX, 0},
    };
    for (auto c : cases) EXPECT_EQ(is_leap_year(c.year), c.leap) << c.year;
}

// The leap day is added from March on: 1 March is 31 + 28 + 1 = 60 in 1995 and 61 in 1996, while
// 28 February is 59 in both.
TEST(DayOfYear, UsesTheMonthTableAndTheLeapDayAfterFebruary) {
    struct {
        int day, month, year;
        int32_t expected;
    } cases[] = {
        {1, 1, 1995, 1},   {31, 12, 1995, 365}, {31, 12, 1996, 366}, {29, 2, 1996, 60},
        {1, 3, 1996, 61},  {1, 3, 1995, 60},    {1, 3, 2100, 61},    {28, 2, 1996, 59},
        {31, 1, 1996, 31}, {1, 2, 1996, 32},    {1, 12, 1997, 335},  {1, 12, 2000, 336},
    };
    for (auto c : cases)
        EXPECT_EQ(day_of_year(c.day, c.month, c.year), c.expected) << c.day << "." << c.month << "." << c.year;
}

TEST(DayOfYear, NumbersEveryDateOfTheClockRangeConsecutively) {
    const std::array<int, 12> length = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int year = 1980; year <= 2107; ++year) {
        int32_t expected = 1;
        for (int month = 1; month <= 12; ++month) {
            // The same plain four-year rule as the code under test, so 2100 gets a 29 February
            // here too.
            int days = length[static_cast<size_t>(month - 1)] + (month == 2 && year % 4 == 0);
            for (int day = 1; day <= days; ++day)
                ASSERT_EQ(day_of_year(day, month, year), expected++) << day << "." << month << "." << year;
        }
        EXPECT_EQ(expected - 1, year % 4 == 0 ? 366 : 365) << year;
    }
}

// A month outside 1 to 12 adds no days of its own, so the day comes back as given. Month 13 still
// counts as after February, which adds the leap day in 1996: 5 + 1 = 6.
TEST(DayOfYear, ReadsNothingOutsideTheMonthTableForABadMonth) {
    EXPECT_EQ(day_of_year(5, 0, 1995), 5);
    EXPECT_EQ(day_of_year(5, 13, 1995), 5);
    EXPECT_EQ(day_of_year(5, -1, 1995), 5);
    EXPECT_EQ(day_of_year(5, 13, 1996), 6);
}

// Here adjusted is the stamp day, less one if the stamp is from a leap year other than the current
// year, and now_day is the day of the year of now.
struct elapsed_case {
    clock_reading now;
    int32_t stamp_year;
    int32_t stamp_day;
    int32_t elapsed;
    int32_t adjusted;
    int32_t now_day;
};

// Elapsed is now_day - adjusted + 365 for each year between. From day 366 of 1996 to 1 January
// 1997 that is 1 - 365 + 365 = 1. A stamp later than now gives a negative count.
TEST(ElapsedDays, CountsCalendarDaysAcrossYearBoundaries) {
    const elapsed_case cases[] = {
        // Same date, next date.
        {at(1996, 6, 1, 23, 59), 1996, 153, 0, 153, 153},
        {at(1996, 6, 2), 1996, 153, 1, 153, 154},
        // One boundary, exact: the stamp year's leap day is taken off its day.
        {at(1996, 1, 1), 1995, 365, 1, 365, 1},
        {at(1997, 1, 1), 1996, 366, 1, 365, 1},
        // Same year: the stamp day stays as it is.
        {at(1996, 3, 1), 1996, 59, 2, 59, 61},
        // A stamp later than now.
        {at(1996, 5, 31), 1996, 153, -1, 153, 152},
        {at(1994, 12, 31), 1995, 1, -1, 1, 365},
        // Across more than one boundary only the stamp year's leap day counts.
        {at(1998, 1, 1), 1995, 365, 731, 365, 1},
        {at(1997, 1, 1), 1995, 1, 730, 1, 1},
        {at(1998, 1, 1), 1995, 1, 1095, 1, 1},
        {at(2000, 1, 1), 1996, 1, 1461, 0, 1},
        // The all-zero record's stamp: year 0 (a leap year), day 0.
        {at(1996, 6, 1), 0, 0, 153 + 1 + 365 * 1996, -1, 153},
    };
    for (const elapsed_case& c : cases) {
        auto r = elapsed_days(c.now, c.stamp_year, c.stamp_day);
        EXPECT_EQ(r.elapsed, c.elapsed) << c.stamp_year << "/" << c.stamp_day;
        EXPECT_EQ(r.adjusted_stamp_day, c.adjusted) << c.stamp_year << "/" << c.stamp_day;
        EXPECT_EQ(r.now_day, c.now_day) << c.stamp_year << "/" << c.stamp_day;
    }
}

TEST(ElapsedDays, WrapsForStampsOfAnyValue) {
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -5883, -2, -1, 0, 1, 5883, 5884, INT32_MAX - 1, INT32_MAX};
    const clock_reading nows[] = {at(1980, 1, 1), at(2107, 12, 31)};
    for (const clock_reading& now : nows)
        for (int32_t year : values)
            for (int32_t day : values) {
                auto r = elapsed_days(now, year, day);
                // Kept in 64 bits so that the expected value stays exact until it is wrapped. Day
                // INT32_MIN of an earlier leap year, less one, must come out as INT32_MAX.
                int64_t adjusted = now.year != year ? int64_t{day} - (year % 4 == 0) : day;
                EXPECT_EQ(r.adjusted_stamp_day, wrapped(adjusted));
                EXPECT_EQ(r.elapsed, wrapped(r.now_day - adjusted + (int64_t{now.year} - year) * 365));
            }
}

TEST(MinutesSinceReference, DifferenceIsExactAcrossOneYearBoundary) {
    // Stamp 31 December 1996 12:00 (day 366, adjusted to 365), now 1 January 1997 00:30.
    auto e = elapsed_days(at(1997, 1, 1, 0, 30), 1996, 366);
    // Takes the adjusted day because each year counts as 365 days: day 366 of 1996 would fall on
    // the same minute as day 1 of 1997. With 365 the days differ by 1440 minutes, and 1440 + 30 -
    // 720 = 750.
    int32_t stamp = minutes_since_reference(1996, e.adjusted_stamp_day, 12, 0);
    int32_t now = minutes_since_reference(1997, e.now_day, 0, 30);
    EXPECT_EQ(now - stamp, 750);

    // 31 December 1995 23:00 to 1 January 1996 01:00.
    e = elapsed_days(at(1996, 1, 1, 1, 0), 1995, 365);
    EXPECT_EQ(
        minutes_since_reference(1996, e.now_day, 1, 0) - minutes_since_reference(1995, e.adjusted_stamp_day, 23, 0),
        120);
}

TEST(MinutesSinceReference, CountsDaysYearsHoursAndMinutes) {
    EXPECT_EQ(minutes_since_reference(0, 0, 0, 0), 0);
    EXPECT_EQ(minutes_since_reference(0, 1, 0, 0), 1440);
    EXPECT_EQ(minutes_since_reference(1, 0, 0, 0), 525600);
    EXPECT_EQ(minutes_since_reference(0, 0, 1, 1), 61);
    // The last minute the clock range can hold, which still fits 32 bits without wrapping.
    EXPECT_EQ(minutes_since_reference(2107, 366, 23, 59), 2107 * 525600 + 366 * 1440 + 23 * 60 + 59);
}

TEST(MinutesSinceReference, WrapsForValuesOfAnyRange) {
    // 4086 years of 525600 minutes make 2147601600, just past INT32_MAX, so the year alone is
    // enough to wrap there.
    const int32_t values[] = {INT32_MIN, -1, 0, 1, 4086, 4087, INT32_MAX};
    for (int32_t a : values)
        for (int32_t b : values)
            for (int32_t c : values)
                EXPECT_EQ(minutes_since_reference(a, b, c, a),
                          wrapped(int64_t{b} * 1440 + int64_t{a} * 525600 + int64_t{c} * 60 + a));
}

}  // namespace
