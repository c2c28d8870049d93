#include "cadensav-metrics/report.hpp"

#include <string>

#include "fprot/host.hpp"
#include "platform/cp437.hpp"
#include "platform/dos.hpp"

namespace metrics {

void report_error(std::string_view text) {
    std::string line = "cadensav-metrics: ";
    // A name from a folder listing may hold a line end: kept to one line.
    for (const char c : text) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    line += '\n';
    fprot::host::write_error(line);
    // The log takes the platform's text, code page 437.
    dos::system_log("cadensav-metrics", dos::log_priority::err, dos::cp437::from_utf8_marking_unknown(text));
}

}  // namespace metrics
