#pragma once
// The due test: has the interval passed since the stamp of the last clean
// scan? The two checks, and the order in which each program applies them.
// The clock reading comes in as an argument; the caller reads the clock.

#include <cstdint>

#include "schedule/calendar.hpp"
#include "schedule/interval.hpp"
#include "schedule/log_record.hpp"

namespace schedule {

// Mode 'd': now.year * 365 + now_day below stamp.year * 365 + adj.
// Any other mode: minutes_since_reference of now below that of the stamp
// (with adj as its day). Strict: equal values are not in the future.
bool stamp_is_in_future(char mode, const scan_stamp& stamp, int32_t adj, const clock_reading& now, int32_t now_day);

// Mode 'd': elapsed >= count. Any other mode: elapsed minutes (elapsed days,
// hours and minutes between the stamp and now; seconds ignored) >= count * 60
// + minutes. Ties count as passed.
bool interval_has_passed(const interval_spec& interval, const scan_stamp& stamp, const clock_reading& now,
                         int32_t elapsed);

enum class scheduler_verdict {
    due,
    not_due_by_date,  // "Date Parameter not exceeded. ..."
    not_due_by_time,  // "Time parameter not exceeded.  ..."
};

// The scan scheduler's order: a stamp in the future is due in either mode,
// then the interval check of the mode. A mode other than 'd' or 't' is due.
scheduler_verdict scheduler_due_verdict(const interval_spec& interval, const scan_stamp& stamp,
                                        const clock_reading& now);

enum class quick_verdict {
    due,              // "Date\Time Parameter Exceeded.", errorlevel 1
    not_due_by_date,  // errorlevel 0
    not_due_by_time,  // errorlevel 0
    future_stamp,     // errorlevel 1, nothing written
};

// The quick checker's order: mode 'd' only checks the interval (a stamp in
// the future is not due); mode 't' and no mode first end on a stamp in the
// future by the minutes rule, then mode 't' checks the interval and no mode
// is due.
quick_verdict quick_check_verdict(const interval_spec& interval, const scan_stamp& stamp, const clock_reading& now);

// The stamp that a clean scan records: the due test's clock reading.
scan_stamp stamp_from_clock(const clock_reading& now);

}  // namespace schedule
