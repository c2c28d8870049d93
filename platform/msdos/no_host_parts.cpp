// One run at a time and the system log have nothing to do on a single-tasking
// PC: no other run can hold the log, and there is no system log to write to.
#include "platform/dos.hpp"

namespace dos {

run_lock take_run_lock(std::string_view, int) { return run_lock::taken; }

std::string run_lock_trouble() { return {}; }

void announce_scanning() {}

void system_log(std::string_view, log_priority, std::string_view) {}

}  // namespace dos
