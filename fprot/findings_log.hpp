// What the front end leaves in the system log, under its own ident F-PROT:
// each finding, each file it did not scan (whole), a self-test failure and
// the summary, so that what a panel later wipes off the screen is kept.
#pragma once

#include <optional>

#include "fprot/engine_reply.hpp"
#include "fprot/report_line.hpp"
#include "platform/dos.hpp"

namespace fprot {

// How urgent a file's verdict is for the log: a virus alert, a suspicious
// finding, a file not readable or not scanned whole a warning, any other
// file not scanned err; nothing for a clean file.
std::optional<dos::log_priority> priority_of(const verdict& v);

// The line as the screen shows it (the log's own rule then blanks nothing
// more: a name's control characters are marks already).
void log_line(dos::log_priority priority, const report_line& line);

}  // namespace fprot
