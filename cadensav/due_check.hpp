// The scheduler's due test: ends the run with 0 when no scan is due.
#pragma once

#include "cadensav/run_end.hpp"
#include "schedule/calendar.hpp"
#include "schedule/interval.hpp"
#include "schedule/log_record.hpp"

namespace cadensav {

// Gives the clock reading (date, then time) when a scan is due: it is what a
// clean scan stamps. Otherwise the run ends with the not-due line and 0.
outcome<schedule::clock_reading> check_scan_due(const schedule::interval_spec& interval,
                                                const schedule::scan_stamp& stamp);

}  // namespace cadensav
