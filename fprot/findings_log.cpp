/*
 * Maps a file's verdict to the priority of its log entry and passes finished report lines on to
 * the system log.
 */
#include "fprot/findings_log.hpp"

#include "fprot/outcome.hpp"

namespace fprot {

std::optional<dos::log_priority> priority_of(const verdict& v) {
    switch (v.what) {
        case verdict::kind::clean:
            return std::nullopt;
        case verdict::kind::found:
            return kind_of(v.detail) == finding::virus ? dos::log_priority::alert : dos::log_priority::warning;
        case verdict::kind::unreadable:
        case verdict::kind::not_whole:
            return dos::log_priority::warning;
        case verdict::kind::error:
            return dos::log_priority::err;
    }
    // A value matching no case above gets no priority, which looks the same to a caller as a clean
    // file.
    return std::nullopt;
}

void log_line(dos::log_priority priority, const report_line& line) { dos::system_log("F-PROT", priority, line.shown); }

}  // namespace fprot
