/*
 * Words the system log entries of a scan and sends them. The builders turn the scan's paths, and
 * where needed its result, into a priority and one line of text; nothing goes out until
 * send_to_system_log gets that entry. scan_paths holds references, so both path strings must
 * outlive the builder's call.
 */
#include "cadensav/system_log_entries.hpp"

#include <array>
#include <string_view>

#include "cadensav/launch.hpp"
#include "platform/dos_path.hpp"

namespace cadensav {
namespace {

// What each scan result means, in a few words: the alarm panel's message.
constexpr std::array<std::string_view, 9> result_meanings = {
    "no viruses found",
    "unrecoverable error, scan aborted",
    "self-test failed, scan aborted",
    "virus found",
    "virus signature in memory",
    "aborted by the user",
    "at least one virus removed",
    "not enough memory",
    "suspicious file found, no virus infections",
};

// Results 0 to 8 index the table, so 8 reads as a suspicious file; 9 or -1 falls through to the
// undefined text.
std::string_view meaning_of(int scan_result) {
    if (scan_result >= 256) return "ended by a signal";
    if (scan_result >= 0 && scan_result < static_cast<int>(result_meanings.size())) return result_meanings[scan_result];
    return "undefined error code";
}

// Only 3 and 4, a virus found in a file or in memory, raise an alert. A removed virus (6), a
// suspicious file (8) and unknown codes are warnings.
dos::log_priority priority_of(int scan_result) {
    switch (scan_result) {
        case 0:
            return dos::log_priority::info;
        case 3:
        case 4:
            return dos::log_priority::alert;
        default:
            return dos::log_priority::warning;
    }
}

// The paths as typed may mix separators ("C:/FPROT" with "\F-PROT" added):
// the entries show them as DOS writes them.
std::string scanner_part(const scan_paths& paths) {
    return "scanner " + dos::path::with_backslashes(paths.scanner_path);
}
std::string log_part(const scan_paths& paths) { return "log " + dos::path::with_backslashes(paths.log_path); }

}  // namespace

log_entry scanner_starting_entry(const scan_paths& paths) {
    return {dos::log_priority::info, scanner_part(paths) + " starting, " + log_part(paths)};
}

log_entry scan_outcome_entry(const scan_paths& paths, int scan_result) {
    // The number shown is the mapped errorlevel, while the meaning is looked up from the raw scan
    // result.
    std::string text = scanner_part(paths) + ": errorlevel " + std::to_string(errorlevel_of_scan_result(scan_result)) +
                       ", " + std::string(meaning_of(scan_result)) + ", " + log_part(paths);
    // For result 0 the stamp must already be written, since the entry states it as done.
    if (scan_result == 0) text += " stamped";
    return {priority_of(scan_result), std::move(text)};
}

log_entry stamp_not_written_entry(const scan_paths& paths) {
    return {dos::log_priority::err, scanner_part(paths) + ": errorlevel 0, " + std::string(meaning_of(0)) + ", " +
                                        log_part(paths) + " could not be stamped (201)"};
}

log_entry scanner_not_started_entry(const scan_paths& paths, int errorlevel) {
    // Every errorlevel other than 202 gets the 204 wording, so a new failure code needs its own
    // case here.
    const std::string_view why =
        errorlevel == 202 ? " not started: not a scanner's name (202), " : " could not be started (204), ";
    return {dos::log_priority::err, scanner_part(paths) + std::string(why) + log_part(paths)};
}

void send_to_system_log(const log_entry& entry) { dos::system_log("cadensav", entry.priority, entry.text); }

}  // namespace cadensav
