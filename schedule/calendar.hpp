#pragma once
// The small calendar both programs measure with: a leap rule without the
// century rule, day of year from a table of month starts, elapsed calendar
// days across year boundaries, and minutes since a fixed reference.
// All counts are signed 32-bit and wrap modulo 2^32 (see wrap32.hpp), so any
// input, also one decoded from a damaged log record, gives a defined result.

#include <cstdint>

namespace schedule {

// The date and time as the DOS clock gives them: year 1980-2107, month 1-12,
// day 1-31, hour 0-23, minute 0-59, second 0-59.
struct clock_reading {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

struct elapsed_result {
    int32_t elapsed;             // calendar days from the stamp to now
    int32_t adjusted_stamp_day;  // stamp day of year, less its leap day when the years differ
    int32_t now_day;             // day of year of now, kept for the next log record
};

// 1 when the low 16 bits of year, as a signed value, are divisible by 4, else 0.
int is_leap_year(int32_t year);

// Day within the year, 1 for 1 January. The arguments are taken as signed
// 16-bit values. month should be 1-12; a month outside that has no entry in
// the month table and counts no days before it.
int32_t day_of_year(int32_t day, int32_t month, int32_t year);

// Elapsed calendar days from the stamp (year, day of year) to now. Exact
// across one year boundary; across more, only the stamp year's leap day is
// counted. Negative for a stamp later than now.
elapsed_result elapsed_days(const clock_reading& now, int32_t stamp_year, int32_t stamp_day);

// day * 1440 + year * 525600 + hour * 60 + minute. For a stamp, pass the
// adjusted stamp day.
int32_t minutes_since_reference(int32_t year, int32_t day, int32_t hour, int32_t minute);

}  // namespace schedule
