// The scheduler's log file: reading the record with its read-only handling,
// writing it after a clean scan, and putting the read-only attribute back.
#pragma once

#include <string>

#include "cadensav/run_end.hpp"
#include "cadensav/system_log_entries.hpp"
#include "schedule/log_record.hpp"

namespace cadensav {

struct log_file {
    std::string log_path;
    bool log_path_given = false;  // the command line named the log file
};

struct log_reading {
    schedule::log_record record;
    log_file file;
};

// Reads the first 20 bytes of the log (all zero when the file is absent or
// shorter), clearing its read-only attribute on the way; the read stream stays
// open. Ends the run with 200 when the attribute cannot be cleared or the file
// cannot be opened.
outcome<log_reading> read_log_record(const std::string& log_path, bool log_path_given);

// Writes the record anew; ends the run with 201 when that fails.
step_end write_log_record(const log_file& log, const scan_paths& paths, const schedule::log_record& record);

// When the log was read-only before the run (its attribute cleared for the
// run by read_log_record): closes it and sets the attribute back; a failure shows a message screen (its line indented
// by message_indent) and the run goes on.
void reset_log_read_only(const log_file& log, int message_indent);

}  // namespace cadensav
