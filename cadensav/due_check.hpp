// The scheduler's due test: ends the run with 0 when no scan is due.
#pragma once

#include "schedule/calendar.hpp"
#include "schedule/interval.hpp"
#include "schedule/log_record.hpp"

namespace cadensav {

// Reads the date, then the time.
schedule::clock_reading read_clock();

// Returns the clock reading when a scan is due (it is what a clean scan
// stamps); otherwise writes the not-due line and ends the run with 0.
schedule::clock_reading check_scan_due(const schedule::interval_spec& interval, const schedule::scan_stamp& stamp);

}  // namespace cadensav
