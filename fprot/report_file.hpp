// The report file /REPORT= names: every line the front end writes, in the
// report file's exact form, in a file made anew at each run and written as
// the scan goes, so that a scan broken off keeps what it said. A report that
// cannot be written changes nothing else of the scan.
#pragma once

#include <string>

#include "fprot/handle.hpp"
#include "fprot/report_line.hpp"

namespace fprot {

class report_file {
public:
    // Opens the report at a DOS path (code page 437) through the host; an
    // empty path: no report.
    explicit report_file(const std::string& dos_path);

    // Why the report cannot be written, as a line to say first; empty when it
    // can, or when none was asked for.
    const report_line& refusal() const { return refusal_; }

    // Appends a line (without its line end). After a failed write nothing
    // more is written, and trouble() says why.
    void write(const report_line& line);
    const report_line& trouble() const { return trouble_; }

private:
    std::string dos_path_;
    host::handle file_;
    report_line refusal_, trouble_;
};

}  // namespace fprot
