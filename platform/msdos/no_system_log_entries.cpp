// The scheduler's system log entries on MS-DOS: a PC has no system log, so
// no entry is made (the hosts' texts would take 3.5 KB of the PC's memory
// for nothing).
#include "cadensav/system_log_entries.hpp"

namespace cadensav {

log_entry scanner_starting_entry(const scan_paths&) { return {}; }
log_entry scan_outcome_entry(const scan_paths&, int) { return {}; }
log_entry stamp_not_written_entry(const scan_paths&) { return {}; }
log_entry scanner_not_started_entry(const scan_paths&, int) { return {}; }
void send_to_system_log(const log_entry&) {}

}  // namespace cadensav
