/*
 * Writes each line to the screen and the report with the progress line hidden meanwhile, and tells
 * of a refused report as soon as the output is opened.
 */
#include "fprot/output.hpp"

#include "fprot/host.hpp"
#include "platform/dos.hpp"

namespace fprot {

void output::say_as(const report_line& line, const std::string& shown) {
    progress.hide();
    dos::write_stdout(shown + "\n");
    report.write(line);
    progress.show();
}

output open_output(const std::string& report_path) {
    output out{report_file(report_path), progress_line(host::output_is_terminal(), dos::write_stdout)};
    if (!out.report.refusal().shown.empty()) dos::write_stdout(out.report.refusal().shown + "\n");
    return out;
}

}  // namespace fprot
