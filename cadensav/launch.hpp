// Running the scanner and acting on its result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.hpp"
#include "schedule/calendar.hpp"

namespace cadensav {

// True when the name part of the path is exactly F-PROT or DRYRUNNR.
bool scanner_name_ok(std::string_view scanner_path);

// Checks the scanner's name, runs it with its argument vector (entry 0 names
// it) and acts on the result: a clean scan stamps the log with the due test's
// clock reading, any other result shows its alarm panel. Returns the scan
// result, ends the run when the scanner cannot be run, or never returns (a
// virus: keyboard lock).
int launch_and_act(const std::string& scanner_path, const std::vector<dos::word>& scanner_arguments,
                   const schedule::clock_reading& due_test_clock);

// The errorlevel a scan result ends the run with: its low 8 bits, except that a
// scanner broken off by a signal is never reported as a clean 0.
int errorlevel_of_scan_result(int scan_result);

}  // namespace cadensav
