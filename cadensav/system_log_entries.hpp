// The entries a run that scans leaves in the host's system log, where the
// people the panels ask to be notified read: one as the scanner starts, one
// with the outcome. A run that finds no scan due leaves none.
#pragma once

#include <string>

#include "platform/dos.hpp"

namespace cadensav {

struct log_entry {
    dos::log_priority priority;
    std::string text;
};

// The paths every entry names.
struct scan_paths {
    const std::string& scanner_path;
    const std::string& log_path;
};

log_entry scanner_starting_entry(const scan_paths& paths);
// After the scanner ended with this scan result (run_program's form); for a
// clean scan, once the log is stamped.
log_entry scan_outcome_entry(const scan_paths& paths, int scan_result);
// A clean scan whose stamp could not be written (201).
log_entry stamp_not_written_entry(const scan_paths& paths);
// A scanner that was not started: its name is not a scanner's (202), or it
// could not be run (204).
log_entry scanner_not_started_entry(const scan_paths& paths, int errorlevel);

// Sends the entry under the scheduler's name.
void send_to_system_log(const log_entry& entry);

}  // namespace cadensav
