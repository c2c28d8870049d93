// Decoding a log record and both programs' due checks, on any input: a record
// of any 20 bytes, an interval of any mode, count and minutes, a clock reading
// of any int values. Nothing may overflow or divide by zero (the sanitizers
// watch), each program gives one of its own verdicts for the mode, and the two
// programs agree where they must: they share the interval check, and the
// scheduler differs only by counting a stamp in the future as due.
//
// From the same bytes, a second case within the clock's ranges: the stamp a
// clean scan writes reads back unchanged, and the verdicts are those of a
// plain day count with the calendar's rules (every fourth year a leap year;
// across more than one year boundary only the stamp year's leap day counted).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.hpp"
#include "schedule/calendar.hpp"
#include "schedule/due_verdict.hpp"
#include "schedule/log_record.hpp"

namespace fuzz {
namespace {

using schedule::clock_reading;
using schedule::interval_spec;
using schedule::quick_verdict;
using schedule::scan_stamp;
using schedule::scheduler_verdict;

bool same(const scan_stamp& a, const scan_stamp& b) {
    return a.year == b.year && a.day_of_year == b.day_of_year && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

bool within_clock_ranges(const scan_stamp& s) {
    return s.year >= 1980 && s.year <= 2107 && s.day_of_year >= 1 && s.day_of_year <= 366 && s.hour >= 0 &&
           s.hour <= 23 && s.minute >= 0 && s.minute <= 59 && s.second >= 0 && s.second <= 59;
}

// Relations between the two programs that hold for every input.
void check_any_input(const interval_spec& interval, const scan_stamp& stamp, const clock_reading& now) {
    const scheduler_verdict s = schedule::scheduler_due_verdict(interval, stamp, now);
    const quick_verdict q = schedule::quick_check_verdict(interval, stamp, now);
    if (interval.mode == 'd') {
        FUZZ_REQUIRE(s == scheduler_verdict::due || s == scheduler_verdict::not_due_by_date);
        FUZZ_REQUIRE(q == quick_verdict::due || q == quick_verdict::not_due_by_date);
        if (q == quick_verdict::due) FUZZ_REQUIRE(s == scheduler_verdict::due);
    } else if (interval.mode == 't') {
        FUZZ_REQUIRE(s == scheduler_verdict::due || s == scheduler_verdict::not_due_by_time);
        FUZZ_REQUIRE(q == quick_verdict::due || q == quick_verdict::not_due_by_time ||
                     q == quick_verdict::future_stamp);
        FUZZ_REQUIRE((s == scheduler_verdict::not_due_by_time) == (q == quick_verdict::not_due_by_time));
    } else {
        FUZZ_REQUIRE(s == scheduler_verdict::due);
        FUZZ_REQUIRE(q == quick_verdict::due || q == quick_verdict::future_stamp);
    }
}

int leap(int year) { return year % 4 == 0 ? 1 : 0; }

int days_in_month(int month, int year) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1] + (month == 2 ? leap(year) : 0);
}

int day_in_year(const clock_reading& c) {
    int day = c.day;
    for (int m = 1; m < c.month; ++m) day += days_in_month(m, c.year);
    return day;
}

// Days from 1 January 1980 (day 0).
int64_t day_number(const clock_reading& c) {
    int64_t n = day_in_year(c) - 1;
    for (int y = 1980; y < c.year; ++y) n += 365 + leap(y);
    return n;
}

// The calendar's day count: exact, less the leap days of the years between
// the two years (the stamp year's own counts; when the stamp year is the
// later one, the leap days of the earlier years up to it are added instead).
int64_t calendar_days(const clock_reading& stamp, const clock_reading& now) {
    int64_t days = day_number(now) - day_number(stamp);
    for (int y = stamp.year + 1; y < now.year; ++y) days -= leap(y);
    if (now.year < stamp.year) {
        days += leap(stamp.year);
        for (int y = now.year; y < stamp.year; ++y) days += leap(y);
    }
    return days;
}

clock_reading valid_clock(FuzzedDataProvider& in) {
    clock_reading c{};
    c.year = in.ConsumeIntegralInRange(1980, 2107);
    c.month = in.ConsumeIntegralInRange(1, 12);
    c.day = in.ConsumeIntegralInRange(1, days_in_month(c.month, c.year));
    c.hour = in.ConsumeIntegralInRange(0, 23);
    c.minute = in.ConsumeIntegralInRange(0, 59);
    c.second = in.ConsumeIntegralInRange(0, 59);
    return c;
}

void check_clock_range(FuzzedDataProvider& in) {
    const clock_reading then = valid_clock(in);
    const clock_reading now = valid_clock(in);
    const scan_stamp stamp = schedule::stamp_from_clock(then);
    FUZZ_REQUIRE(stamp.day_of_year == day_in_year(then));
    FUZZ_REQUIRE(same(schedule::decode_log_record(schedule::encode_log_record(stamp)), stamp));

    const int64_t days = calendar_days(then, now);
    FUZZ_REQUIRE(schedule::elapsed_days(now, stamp.year, stamp.day_of_year).elapsed == days);
    const int64_t minutes = days * 1440 + (now.hour - then.hour) * 60 + (now.minute - then.minute);

    // An interval near the elapsed count, where the verdict turns.
    const int64_t delta = in.ConsumeIntegralInRange(-3, 3);
    const char mode = in.PickValueInArray({'d', 't', '\0', 'x'});
    interval_spec interval{mode, 0, 0};
    int64_t threshold = 0;
    if (mode == 'd') {
        threshold = days + delta < 0 ? 0 : days + delta;
        interval.count = static_cast<int32_t>(threshold);
    } else {
        threshold = minutes + delta < 0 ? 0 : minutes + delta;
        // Part of the hours given as minutes, as /T-1:90 does.
        const int64_t extra_hours = in.ConsumeIntegralInRange<int64_t>(0, threshold / 60);
        interval.count = static_cast<int32_t>(threshold / 60 - extra_hours);
        interval.minutes = static_cast<int32_t>(threshold % 60 + extra_hours * 60);
    }

    const scheduler_verdict s = schedule::scheduler_due_verdict(interval, stamp, now);
    const quick_verdict q = schedule::quick_check_verdict(interval, stamp, now);
    if (mode == 'd') {
        const bool passed = days >= threshold;
        FUZZ_REQUIRE(s == (days < 0 || passed ? scheduler_verdict::due : scheduler_verdict::not_due_by_date));
        FUZZ_REQUIRE(q == (passed ? quick_verdict::due : quick_verdict::not_due_by_date));
    } else if (mode == 't') {
        const bool passed = minutes >= threshold;
        FUZZ_REQUIRE(s == (minutes < 0 || passed ? scheduler_verdict::due : scheduler_verdict::not_due_by_time));
        FUZZ_REQUIRE(q == (minutes < 0 ? quick_verdict::future_stamp
                           : passed    ? quick_verdict::due
                                       : quick_verdict::not_due_by_time));
    } else {
        FUZZ_REQUIRE(s == scheduler_verdict::due);
        FUZZ_REQUIRE(q == (minutes < 0 ? quick_verdict::future_stamp : quick_verdict::due));
    }
}

}  // namespace
}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace fuzz;
    FuzzedDataProvider in(data, size);

    // The record comes first, so that a seed file starts with its 20 bytes.
    schedule::log_record record{};
    in.ConsumeData(record.data(), record.size());
    const scan_stamp stamp = schedule::decode_log_record(record);
    if (within_clock_ranges(stamp))
        FUZZ_REQUIRE(same(schedule::decode_log_record(schedule::encode_log_record(stamp)), stamp));

    interval_spec interval{};
    interval.mode = static_cast<char>(in.ConsumeIntegral<uint8_t>());
    interval.count = in.ConsumeIntegral<int32_t>();
    interval.minutes = in.ConsumeIntegral<int32_t>();
    clock_reading now{};
    now.year = in.ConsumeIntegral<int>();
    now.month = in.ConsumeIntegral<int>();
    now.day = in.ConsumeIntegral<int>();
    now.hour = in.ConsumeIntegral<int>();
    now.minute = in.ConsumeIntegral<int>();
    now.second = in.ConsumeIntegral<int>();
    check_any_input(interval, stamp, now);
    // Any stamp at all, not only a decoded one, encodes without overflow.
    schedule::encode_log_record(scan_stamp{now.year, now.month, now.day, now.hour, now.minute});

    check_clock_range(in);
    return 0;
}
