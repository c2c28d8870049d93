/*
 * Reads the clock once, judges the interval and the last stamp against that reading, and hands the
 * same reading on, so that the time a clean scan stamps is exactly the time that was tested.
 */
#include "cadensav/due_check.hpp"

#include "cadensav/texts.hpp"
#include "platform/dos.hpp"
#include "schedule/due_verdict.hpp"
#include "schedule/read_clock.hpp"

namespace cadensav {

outcome<schedule::clock_reading> check_scan_due(const schedule::interval_spec& interval,
                                                const schedule::scan_stamp& stamp) {
    const schedule::clock_reading now = schedule::read_clock();
    switch (schedule::scheduler_due_verdict(interval, stamp, now)) {
        case schedule::scheduler_verdict::due:
            break;
        case schedule::scheduler_verdict::not_due_by_date:
            return output_line_end(texts::not_due_by_date);
        case schedule::scheduler_verdict::not_due_by_time:
            return output_line_end(texts::not_due_by_time);
    }
    return now;
}

}  // namespace cadensav
