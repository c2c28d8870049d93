/*
 * Decides from an interval, a scan's stamp and the clock whether a scan is due. Both verdicts take
 * the elapsed days and the adjusted stamp day from elapsed_days and pass them to the two tests.
 * They part over a stamp later than now: the scheduler calls it due, while the quick check reports
 * it as such, except in day mode, where it goes by the interval alone.
 */
#include "schedule/due_verdict.hpp"

#include "schedule/wrap32.hpp"

namespace schedule {

// adj must be the adjusted stamp day, as years count 365 days here. Unadjusted, a stamp at 23:00
// on day 366 would seem later than 00:10 on day 1 of the next year.
bool stamp_is_in_future(char mode, const scan_stamp& stamp, int32_t adj, const clock_reading& now, int32_t now_day) {
    if (mode == 'd') {
        int32_t now_days = wrap_add(wrap_mul(now.year, 365), now_day);
        int32_t stamp_days = wrap_add(wrap_mul(stamp.year, 365), adj);
        return now_days < stamp_days;
    }
    int32_t now_minutes = minutes_since_reference(now.year, now_day, now.hour, now.minute);
    int32_t stamp_minutes = minutes_since_reference(stamp.year, adj, stamp.hour, stamp.minute);
    return now_minutes < stamp_minutes;
}

bool interval_has_passed(const interval_spec& interval, const scan_stamp& stamp, const clock_reading& now,
                         int32_t elapsed) {
    // Day mode ignores the time of day: 23:59 to 00:01 is already one day.
    if (interval.mode == 'd') return elapsed >= interval.count;
    // The hour and minute differences may be negative and correct the whole days: 23:30 to 00:15
    // the next day is 1440 - 1380 - 15 = 45.
    int32_t elapsed_minutes = wrap_add(wrap_add(wrap_mul(elapsed, 1440), wrap_mul(wrap_sub(now.hour, stamp.hour), 60)),
                                       wrap_sub(now.minute, stamp.minute));
    // Here count is in hours: 1 and 30 minutes make 90, and reaching it exactly is enough.
    int32_t threshold = wrap_add(wrap_mul(interval.count, 60), interval.minutes);
    return elapsed_minutes >= threshold;
}

scheduler_verdict scheduler_due_verdict(const interval_spec& interval, const scan_stamp& stamp,
                                        const clock_reading& now) {
    elapsed_result e = elapsed_days(now, stamp.year, stamp.day_of_year);
    if (interval.mode == 't') {
        // Tested first, since a future stamp's negative elapsed time would otherwise hold the scan
        // back until the clock caught up.
        if (stamp_is_in_future('t', stamp, e.adjusted_stamp_day, now, e.now_day)) return scheduler_verdict::due;
        if (interval_has_passed(interval, stamp, now, e.elapsed)) return scheduler_verdict::due;
        return scheduler_verdict::not_due_by_time;
    }
    if (interval.mode == 'd') {
        if (stamp_is_in_future('d', stamp, e.adjusted_stamp_day, now, e.now_day)) return scheduler_verdict::due;
        if (interval_has_passed(interval, stamp, now, e.elapsed)) return scheduler_verdict::due;
        return scheduler_verdict::not_due_by_date;
    }
    // A mode other than 't' or 'd' is due whatever the stamp says.
    return scheduler_verdict::due;
}

quick_verdict quick_check_verdict(const interval_spec& interval, const scan_stamp& stamp, const clock_reading& now) {
    elapsed_result e = elapsed_days(now, stamp.year, stamp.day_of_year);
    if (interval.mode == 'd')
        return interval_has_passed(interval, stamp, now, e.elapsed) ? quick_verdict::due
                                                                    : quick_verdict::not_due_by_date;
    // Stands before the test for 't', so an unknown mode reports a future stamp too.
    if (stamp_is_in_future('t', stamp, e.adjusted_stamp_day, now, e.now_day)) return quick_verdict::future_stamp;
    if (interval.mode == 't')
        return interval_has_passed(interval, stamp, now, e.elapsed) ? quick_verdict::due
                                                                    : quick_verdict::not_due_by_time;
    return quick_verdict::due;
}

scan_stamp stamp_from_clock(const clock_reading& now) {
    return scan_stamp{now.year, day_of_year(now.day, now.month, now.year), now.hour, now.minute, now.second};
}

}  // namespace schedule
