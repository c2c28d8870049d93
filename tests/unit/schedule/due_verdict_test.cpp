/*
 * Pins down how the scheduler and the quick checker decide whether an interval has run out since a
 * stamp. A table gives the verdict expected from each program for an interval, a stamp and a clock
 * reading, and two parameterized tests run its rows through both. Further tests call the
 * underlying checks with values at the edges of 32 bits and compare them with 64-bit arithmetic
 * wrapped to 32. The last test feeds both programs random stamps and checks how their answers
 * relate.
 */
#include "schedule/due_verdict.hpp"

#include "harness/case_names.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using schedule::clock_reading;
using schedule::interval_spec;
using schedule::quick_verdict;
using schedule::scan_stamp;
using schedule::scheduler_verdict;

clock_reading at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return clock_reading{year, month, day, hour, minute, second};
}

scan_stamp stamped(const clock_reading& c) { return schedule::stamp_from_clock(c); }

// Keeps the low 32 bits, as wrapping 32-bit arithmetic would: 2147483648 becomes -2147483648. The
// step through uint32_t makes the reduction modulo 2^32 explicit.
int32_t wrapped(int64_t exact) { return static_cast<int32_t>(static_cast<uint32_t>(exact)); }

constexpr interval_spec days(int32_t n) { return {'d', n, 0}; }
constexpr interval_spec hours(int32_t h, int32_t m = 0) { return {'t', h, m}; }
// Mode 0 is what the quick parser returns for a parameter such as "/Q-5", whose letter is neither
// D nor T.
constexpr interval_spec no_mode(int32_t n) { return {0, n, 0}; }

// An all-zero record stands for the missing log file and decodes to year 0, day 0. It has to be
// defined above verdict_cases, which copies it: objects in one file are initialized in order of
// declaration.
const scan_stamp no_log = schedule::decode_log_record(schedule::log_record{});

constexpr auto s_due = scheduler_verdict::due;
constexpr auto s_date = scheduler_verdict::not_due_by_date;
constexpr auto s_time = scheduler_verdict::not_due_by_time;
constexpr auto q_due = quick_verdict::due;
constexpr auto q_date = quick_verdict::not_due_by_date;
constexpr auto q_time = quick_verdict::not_due_by_time;
constexpr auto q_future = quick_verdict::future_stamp;

// The two verdicts are kept apart because the programs part ways on a stamp ahead of the clock:
// the scheduler calls it due, the quick checker q_date in mode 'd' and q_future otherwise.
struct verdict_case {
    const char* what;
    interval_spec interval;
    scan_stamp stamp;
    clock_reading now;
    scheduler_verdict scheduler;
    quick_verdict quick;
};
void PrintTo(const verdict_case& c, std::ostream* out) { *out << c.what; }

// Elapsed minutes are elapsed days times 1440 plus the difference in hours and minutes, so 31 Dec
// 23:00 to 1 Jan 01:00 gives 1440 - 22 * 60 = 120 and meets hours(2). From 31 Dec 1995 to 1 Jan
// 1998 the count is 3 * 365 + 1 - 365 = 731, one less than the calendar's 732, because the years
// between count 365 days each. Yet 31 Dec 1996, day 366, to 1 Jan 1997 must still count as one
// day.
const verdict_case verdict_cases[] = {
    // The two programs' orders side by side.
    {"d, stamp in the future", days(1), stamped(at(1996, 6, 2, 10)), at(1996, 6, 1, 10), s_due, q_date},
    {"d, elapsed at least count", days(2), stamped(at(1996, 6, 1)), at(1996, 6, 3), s_due, q_due},
    {"d, elapsed from 0 to below count", days(2), stamped(at(1996, 6, 2)), at(1996, 6, 3), s_date, q_date},
    {"t, stamp in the future", hours(1), stamped(at(1996, 6, 1, 10, 15)), at(1996, 6, 1, 10, 14), s_due, q_future},
    {"t, elapsed minutes at least threshold", hours(1), stamped(at(1996, 6, 1, 10, 15)), at(1996, 6, 1, 11, 15), s_due,
     q_due},
    {"t, elapsed minutes below threshold", hours(1), stamped(at(1996, 6, 1, 10, 15)), at(1996, 6, 1, 11, 14), s_time,
     q_time},

    // Zero intervals.
    {"/D-0, stamp now", days(0), stamped(at(1996, 6, 1, 9)), at(1996, 6, 1, 9), s_due, q_due},
    {"/T-0, stamp now", hours(0), stamped(at(1996, 6, 1, 9)), at(1996, 6, 1, 9), s_due, q_due},
    {"/T-0:0, stamp now", hours(0, 0), stamped(at(1996, 6, 1, 9)), at(1996, 6, 1, 9), s_due, q_due},
    {"/D-0, stamp tomorrow", days(0), stamped(at(1996, 6, 2)), at(1996, 6, 1), s_due, q_date},
    {"/T-0, stamp a minute ahead", hours(0), stamped(at(1996, 6, 1, 9, 1)), at(1996, 6, 1, 9, 0), s_due, q_future},

    // Calendar days, whatever the time of day.
    {"/D-1, today 00:01, clock 23:59", days(1), stamped(at(1996, 6, 1, 0, 1)), at(1996, 6, 1, 23, 59), s_date, q_date},
    {"/D-1, today 00:01, clock tomorrow 00:00", days(1), stamped(at(1996, 6, 1, 0, 1)), at(1996, 6, 2, 0, 0), s_due,
     q_due},
    {"/D-2, stamp yesterday", days(2), stamped(at(1996, 6, 1, 23, 59)), at(1996, 6, 2, 0, 0), s_date, q_date},
    {"/D-2, stamp the day before yesterday", days(2), stamped(at(1996, 5, 31, 23, 59)), at(1996, 6, 2, 0, 0), s_due,
     q_due},
    {"/D-1, stamp 31 Dec 1996, clock 1 Jan 1997", days(1), stamped(at(1996, 12, 31, 23, 59)), at(1997, 1, 1), s_due,
     q_due},
    {"/D-732 across 1996 counts 731", days(732), stamped(at(1995, 12, 31)), at(1998, 1, 1), s_date, q_date},
    {"/D-731 across 1996", days(731), stamped(at(1995, 12, 31)), at(1998, 1, 1), s_due, q_due},

    // Minutes: ties pass, seconds play no part.
    {"/T-36 at exactly 36 hours", hours(36), stamped(at(1996, 6, 1, 10, 15)), at(1996, 6, 2, 22, 15), s_due, q_due},
    {"/T-36 a minute short", hours(36), stamped(at(1996, 6, 1, 10, 15)), at(1996, 6, 2, 22, 14), s_time, q_time},
    {"/T-1, stamp 10:00:59, clock 11:00:00", hours(1), stamped(at(1996, 6, 1, 10, 0, 59)), at(1996, 6, 1, 11, 0, 0),
     s_due, q_due},
    {"/T-0:30 after 30 minutes", hours(0, 30), stamped(at(1996, 6, 1, 10, 0)), at(1996, 6, 1, 10, 30), s_due, q_due},
    {"/T-0:30 after 29 minutes", hours(0, 30), stamped(at(1996, 6, 1, 10, 0)), at(1996, 6, 1, 10, 29), s_time, q_time},
    {"/T-1:90 after 150 minutes", hours(1, 90), stamped(at(1996, 6, 1, 10, 0)), at(1996, 6, 1, 12, 30), s_due, q_due},
    {"/T-1:90 after 149 minutes", hours(1, 90), stamped(at(1996, 6, 1, 10, 0)), at(1996, 6, 1, 12, 29), s_time, q_time},
    {"/T-2 from 31 Dec 1996 23:00 to 1 Jan 1997 01:00", hours(2), stamped(at(1996, 12, 31, 23, 0)),
     at(1997, 1, 1, 1, 0), s_due, q_due},
    {"/T-2 from 31 Dec 1996 23:00 to 1 Jan 1997 00:59", hours(2), stamped(at(1996, 12, 31, 23, 0)),
     at(1997, 1, 1, 0, 59), s_time, q_time},
    {"/T-2 from 31 Dec 1995 23:00 to 1 Jan 1996 01:00", hours(2), stamped(at(1995, 12, 31, 23, 0)),
     at(1996, 1, 1, 1, 0), s_due, q_due},
    {"/T-2 from 31 Dec 1995 23:00 to 1 Jan 1996 00:59", hours(2), stamped(at(1995, 12, 31, 23, 0)),
     at(1996, 1, 1, 0, 59), s_time, q_time},
    {"/T-24 across the leap day", hours(24), stamped(at(1996, 2, 28, 12)), at(1996, 2, 29, 12), s_due, q_due},

    // Clock set back below the stamp.
    {"/D-1, clock a day back", days(1), stamped(at(1996, 6, 2, 10)), at(1996, 6, 1, 10), s_due, q_date},
    {"/T-1, clock a day back", hours(1), stamped(at(1996, 6, 2, 10)), at(1996, 6, 1, 10), s_due, q_future},
    {"/D-1, clock a year back", days(1), stamped(at(1997, 3, 1)), at(1996, 3, 1), s_due, q_date},

    // A stamp equal to the clock to the minute.
    {"/D-1, stamp equals clock", days(1), stamped(at(1996, 6, 1, 10, 15, 59)), at(1996, 6, 1, 10, 15, 0), s_date,
     q_date},
    {"/T-0:1, stamp equals clock", hours(0, 1), stamped(at(1996, 6, 1, 10, 15, 59)), at(1996, 6, 1, 10, 15, 0), s_time,
     q_time},
    {"no mode, stamp equals clock", no_mode(1), stamped(at(1996, 6, 1, 10, 15, 59)), at(1996, 6, 1, 10, 15, 0), s_due,
     q_due},

    // Same day, stamp later in the day: the day rule sees no future, the
    // minute rule does.
    {"/D-1, stamp later today", days(1), stamped(at(1996, 6, 1, 12)), at(1996, 6, 1, 11), s_date, q_date},
    {"/T-1, stamp later today", hours(1), stamped(at(1996, 6, 1, 12)), at(1996, 6, 1, 11), s_due, q_future},

    // No mode letter (quick checker only): due unless the stamp is ahead.
    {"no mode, stamp in the past", no_mode(100000), stamped(at(1996, 6, 1)), at(1996, 6, 1, 0, 1), s_due, q_due},
    {"no mode, stamp a minute ahead", no_mode(0), stamped(at(1996, 6, 1, 0, 1)), at(1996, 6, 1), s_due, q_future},

    // No log file: year 0, long overdue.
    {"no log, /D-1", days(1), no_log, at(1996, 6, 1), s_due, q_due},
    {"no log, /D-700000", days(700000), no_log, at(1996, 6, 1), s_due, q_due},
    {"no log, /T-1", hours(1), no_log, at(1996, 6, 1), s_due, q_due},
    {"no log, /T-8760", hours(8760), no_log, at(2107, 12, 31, 23, 59), s_due, q_due},
    {"no log, no mode", no_mode(0), no_log, at(1980, 1, 1), s_due, q_due},
};

class VerdictTest : public testing::TestWithParam<verdict_case> {};

TEST_P(VerdictTest, SchedulerOrder) {
    const verdict_case& c = GetParam();
    EXPECT_EQ(schedule::scheduler_due_verdict(c.interval, c.stamp, c.now), c.scheduler) << c.what;
}

TEST_P(VerdictTest, QuickCheckerOrder) {
    const verdict_case& c = GetParam();
    EXPECT_EQ(schedule::quick_check_verdict(c.interval, c.stamp, c.now), c.quick) << c.what;
}

// gtest wants unique test names of letters, digits and underscores, so they are built from the
// row's words, and no two rows may yield the same name.
INSTANTIATE_TEST_SUITE_P(Table, VerdictTest, testing::ValuesIn(verdict_cases),
                         [](const auto& info) { return case_names::from_words(info.param.what); });

TEST(NoLog, ElapsedDaysRunToHundredsOfThousands) {
    auto e = schedule::elapsed_days(at(1996, 6, 1), no_log.year, no_log.day_of_year);
    // 1 June 1996 is day 153 and the 1996 years count 365 days each; with the extra 1 the total is
    // 728694. That is why even /D-700000 is due without a log.
    EXPECT_EQ(e.elapsed, 153 + 1 + 365 * 1996);
    // Reaching the count is enough: an interval of exactly the elapsed days has passed, and one
    // day more has not.
    EXPECT_TRUE(schedule::interval_has_passed(days(e.elapsed), no_log, at(1996, 6, 1), e.elapsed));
    EXPECT_FALSE(schedule::interval_has_passed(days(e.elapsed + 1), no_log, at(1996, 6, 1), e.elapsed));
}

TEST(StampFromClock, RecordsTheDueTestsReading) {
    scan_stamp s = stamped(at(1996, 3, 1, 23, 59, 58));
    EXPECT_EQ(s.year, 1996);
    // 31 + 29 + 1: in the leap year 1996 the first of March is day 61, not 60.
    EXPECT_EQ(s.day_of_year, 61);
    EXPECT_EQ(s.hour, 23);
    EXPECT_EQ(s.minute, 59);
    EXPECT_EQ(s.second, 58);
}

// 35791394 is the largest count of hours whose minutes, 2147483640, fit in 32 bits; 35791395 hours
// make 2147483700 and wrap. The rest sit at the ends of the type, around zero and near the 1440
// minutes of a day.
const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -1441,         -1,       0, 1, 59, 1440,
                         35791394,  35791395,      INT32_MAX - 1, INT32_MAX};

TEST(IntervalHasPassed, WrapsForValuesOfAnyRange) {
    const clock_reading now = at(2107, 12, 31, 23, 59);
    for (int32_t count : edges)
        for (int32_t minutes : edges)
            for (int32_t elapsed : edges)
                for (int32_t hm : edges) {
                    // Year and day stay 0 because the elapsed days are passed in separately. Using
                    // one value for both hour and minute saves a fifth loop.
                    scan_stamp stamp{0, 0, hm, hm, 0};
                    // Exact in 64 bits, then reduced once, which equals wrapping after each step.
                    // With 35791394 elapsed days the day part is 51539607360, which wraps to -192.
                    int32_t elapsed_minutes =
                        wrapped(int64_t{elapsed} * 1440 + (int64_t{now.hour} - hm) * 60 + (int64_t{now.minute} - hm));
                    // For 35791395 hours and 0 minutes the threshold wraps to -2147483596, so even
                    // 0 elapsed minutes pass it.
                    int32_t threshold = wrapped(int64_t{count} * 60 + minutes);
                    ASSERT_EQ(schedule::interval_has_passed(hours(count, minutes), stamp, now, elapsed),
                              elapsed_minutes >= threshold);
                    ASSERT_EQ(schedule::interval_has_passed(days(count), stamp, now, elapsed), elapsed >= count);
                }
}

TEST(StampIsInFuture, WrapsForValuesOfAnyRange) {
    const clock_reading now = at(1980, 1, 1, 0, 0);
    const int32_t now_day = 1;
    for (int32_t year : edges)
        for (int32_t adj : edges)
            for (int32_t hm : edges) {
                scan_stamp stamp{year, 0, hm, hm, 0};
                // 525600 is 365 * 1440, the minutes of a year without a leap day. For this clock
                // the sum is 1040689440 and does not wrap; the stamp's sum can.
                int32_t now_minutes = wrapped(int64_t{now_day} * 1440 + int64_t{now.year} * 525600);
                int32_t stamp_minutes = wrapped(int64_t{adj} * 1440 + int64_t{year} * 525600 + int64_t{hm} * 60 + hm);
                // Strictly less: a stamp equal to the clock is not in the future.
                ASSERT_EQ(schedule::stamp_is_in_future('t', stamp, adj, now, now_day), now_minutes < stamp_minutes);
                // Mode 'd' compares whole days alone, 722701 for this clock, so hm must have no
                // influence.
                int32_t now_days = wrapped(int64_t{now.year} * 365 + now_day);
                int32_t stamp_days = wrapped(int64_t{year} * 365 + adj);
                ASSERT_EQ(schedule::stamp_is_in_future('d', stamp, adj, now, now_day), now_days < stamp_days);
            }
}

// Both programs apply the same two checks: whatever the record holds, the
// quick checker's answer follows from the scheduler's as its order says.
TEST(Verdicts, AgreeOnAnyDecodedRecord) {
    // The fixed seed repeats the same draws on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(19960601);
    const interval_spec intervals[] = {days(0),  days(1),      days(30),  days(INT32_MAX),
                                       hours(0), hours(1, 30), hours(36), hours(35791394, 7)};
    for (int i = 0; i < 100000; ++i) {
        schedule::log_record r;
        for (auto& byte : r) byte = static_cast<uint8_t>(random());
        scan_stamp stamp = schedule::decode_log_record(r);
        if (i % 4 == 0)  // stamps of raw field values as well
            stamp = {static_cast<int32_t>(random()), static_cast<int32_t>(random()), static_cast<int32_t>(random()),
                     static_cast<int32_t>(random()), 0};
        clock_reading now =
            at(1980 + static_cast<int>(random() % 128), 1 + static_cast<int>(random() % 12),
               1 + static_cast<int>(random() % 28), static_cast<int>(random() % 24), static_cast<int>(random() % 60));
        for (const interval_spec& interval : intervals) {
            scheduler_verdict s = schedule::scheduler_due_verdict(interval, stamp, now);
            quick_verdict q = schedule::quick_check_verdict(interval, stamp, now);
            if (interval.mode == 't') {
                // In mode 't' the scheduler's due covers two quick verdicts: the interval has run
                // out, or the stamp is ahead.
                ASSERT_EQ(s == s_due, q == q_due || q == q_future);
                ASSERT_EQ(s == s_time, q == q_time);
            } else {
                ASSERT_NE(s, s_time);
                ASSERT_NE(q, q_time);
                ASSERT_NE(q, q_future);
                // These checks hold in one direction only: with the stamp a day ahead the
                // scheduler says due while the quick checker says q_date.
                if (q == q_due) {
                    ASSERT_EQ(s, s_due);
                }
                if (s == s_date) {
                    ASSERT_EQ(q, q_date);
                }
            }
        }
    }
}

}  // namespace
