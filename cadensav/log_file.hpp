// The scheduler's log file: reading the record with its read-only handling,
// writing it after a clean scan, and putting the read-only attribute back.
#pragma once

#include <string>

#include "platform/dos.hpp"
#include "schedule/log_record.hpp"

namespace cadensav {

// Reads the first 20 bytes of the log (all zero when the file is absent or
// shorter), clearing its read-only attribute on the way. Ends the run with 200
// when the attribute cannot be cleared or the file cannot be opened.
schedule::log_record read_log_record(const std::string& log_path);

// Writes the record anew; ends the run with 201 when that fails.
void write_log_record(const schedule::log_record& record);

// When the log was read-only before the run: closes it and sets the attribute
// back; a failure shows a message screen (its line indented by message_indent)
// and the run goes on.
void reset_log_read_only(int message_indent);

}  // namespace cadensav
