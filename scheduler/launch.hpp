// Running the scanner and acting on its result.
#pragma once

#include <string>
#include <vector>

namespace scheduler {

// Runs the scanner with its argument vector (entry 0 names it) and returns the
// scan result, or ends the run when it cannot be started.
int launch_and_act(const std::string& scanner_path, const std::vector<std::string>& scanner_arguments);

}  // namespace scheduler
