// Running the scanner and acting on its result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cadensav/exit_forms.hpp"
#include "cadensav/log_file.hpp"
#include "cadensav/paths.hpp"
#include "cadensav/run_end.hpp"
#include "platform/dos.hpp"
#include "schedule/calendar.hpp"

namespace cadensav {

// What the scan step needs of the steps before it.
struct scan_plan {
    const resolved_paths& paths;
    const std::vector<dos::word>& scanner_arguments;  // entry 0 names the scanner, each word as it was typed
    const schedule::clock_reading& due_test_clock;    // what a clean scan stamps
    const log_file& log;
    const start_state& start;
};

// Checks the scanner's name, runs it and acts on the result: a clean scan
// stamps the log with the due test's clock reading, any other result shows its
// alarm panel. Gives the scan result, or the end of the run when the scanner
// cannot be run or the stamp cannot be written; after a virus it never
// returns (keyboard lock).
outcome<int> launch_and_act(const scan_plan& plan);

// The errorlevel a scan result ends the run with: its low 8 bits, except that a
// scanner broken off by a signal is never reported as a clean 0.
int errorlevel_of_scan_result(int scan_result);

}  // namespace cadensav
