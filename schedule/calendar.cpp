/*
 * Turns dates into counts that can be subtracted. elapsed_days places both dates within their own
 * years, through day_of_year for the clock, and bridges the years at 365 days each.
 */
#include "schedule/calendar.hpp"

#include <array>
#include <cstddef>

#include "schedule/wrap32.hpp"

namespace schedule {

namespace {

// Days before each month of a common year, then the common year's length.
constexpr std::array<int16_t, 13> month_start = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

}  // namespace

int is_leap_year(int32_t year) {
    auto short_year = static_cast<int16_t>(year);
    return short_year % 4 == 0 ? 1 : 0;
}

int32_t day_of_year(int32_t day, int32_t month, int32_t year) {
    auto d = static_cast<int16_t>(day);
    auto m = static_cast<int16_t>(month);
    int32_t before = (m >= 1 && m <= 12) ? month_start[static_cast<std::size_t>(m - 1)] : 0;
    int32_t result = before + d;
    // The table is for a common year, so a leap day counts from March on: 1 March 2024 is 59 + 1 +
    // 1 = 61.
    if (m > 2) result += is_leap_year(year);
    return result;
}

elapsed_result elapsed_days(const clock_reading& now, int32_t stamp_year, int32_t stamp_day) {
    elapsed_result r{};
    r.now_day = day_of_year(now.day, now.month, now.year);
    int leap = is_leap_year(stamp_year);
    // The 365 days a year below leave out the stamp year's leap day, so it comes off here: from
    // day 366 of 2020 to day 1 of 2021 is 1 - 365 + 365 = 1.
    r.adjusted_stamp_day = now.year != stamp_year ? wrap_sub(stamp_day, leap) : stamp_day;
    r.elapsed = wrap_add(wrap_sub(r.now_day, r.adjusted_stamp_day), wrap_mul(wrap_sub(now.year, stamp_year), 365));
    return r;
}

int32_t minutes_since_reference(int32_t year, int32_t day, int32_t hour, int32_t minute) {
    return wrap_add(wrap_add(wrap_add(wrap_mul(day, 1440), wrap_mul(year, 525600)), wrap_mul(hour, 60)), minute);
}

}  // namespace schedule
