// Where the front end's lines go: the standard output, the report file, and
// the progress line on a terminal, which is taken away before each line and
// drawn again after it. One of these is made by the run and passed to every
// step that says anything.
#pragma once

#include <string>
#include <string_view>

#include "fprot/progress_line.hpp"
#include "fprot/report_file.hpp"
#include "fprot/report_line.hpp"

namespace fprot {

struct output {
    report_file report;
    progress_line progress;

    // A line on the standard output, shown as given, and in the report.
    void say_as(const report_line& line, const std::string& shown);
    void say(const report_line& line) { say_as(line, line.shown); }
    void say(std::string_view fixed) { say(report_line{}.text(fixed)); }
};

// The output of a run that asked for a report at this DOS path (none when
// empty), with the progress line where the standard output is a terminal.
// A report that cannot be written is said before anything else.
output open_output(const std::string& report_path);

}  // namespace fprot
