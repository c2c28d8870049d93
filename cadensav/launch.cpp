/*
 * Runs the scanner and turns its result into a log stamp, system log entries, a screen and the
 * value returned. The name is checked before anything is started, and the stamp, the system log
 * entry and the start directory are dealt with before an alarm panel, because control may not come
 * back from it.
 */
#include "cadensav/launch.hpp"

#include "cadensav/log_file.hpp"
#include "cadensav/paths.hpp"
#include "cadensav/run_state.hpp"
#include "cadensav/system_log_entries.hpp"
#include "cadensav/texts.hpp"
#include "platform/dos.hpp"
#include "schedule/due_test.hpp"
#include "schedule/log_record.hpp"
#include "screens/alarm_panels.hpp"
#include "screens/screen_kit.hpp"

namespace cadensav {
namespace {

// The record goes in before the read-only attribute is put back, so the attribute lands on the
// file as newly written.
void stamp_clean_scan(const schedule::clock_reading& due_test_clock) {
    write_log_record(schedule::encode_log_record(schedule::stamp_from_clock(due_test_clock)));
    reset_log_read_only(texts::reset_after_clean_scan_indent);
}

// The attribute is reset between the base and the lines because a failure message is indented to
// lie over the panel; it cannot wait for finish_alarm_panel, which may not return.
void show_alarm_panel(int scan_result) {
    screens::draw_panel_base(scan_result);
    reset_log_read_only(texts::reset_over_panel_indent);
    screens::show_panel_lines(scan_result);
    screens::finish_alarm_panel(scan_result);
}

}  // namespace

// The second name lets the path set by the checkout substitution through.
bool scanner_name_ok(std::string_view scanner_path) {
    const std::string name = split_path(scanner_path).name;
    return name == "F-PROT" || name == "DRYRUNNR";
}

int launch_and_act(const std::string& scanner_path, const std::vector<dos::word>& scanner_arguments,
                   const schedule::clock_reading& due_test_clock) {
    this_run.scanner_path = scanner_path;
    const scan_paths paths{scanner_path, this_run.log_file.log_path};
    if (!scanner_name_ok(scanner_path)) {
        send_to_system_log(scanner_not_started_entry(paths, 202));
        screens::show_message_screen({texts::not_the_scanner(scanner_path), texts::could_not_execute}, short_exit, 202);
    }
    dos::write_stderr(texts::loading);
    send_to_system_log(scanner_starting_entry(paths));
    const int scan_result = dos::run_program(scanner_path, scanner_arguments);
    // -1 means that no scan took place, so it must not reach the result handling below.
    if (scan_result == -1) {
        send_to_system_log(scanner_not_started_entry(paths, 204));
        screens::show_message_screen({texts::scanner_not_found(scanner_path), texts::could_not_execute}, short_exit,
                                     204);
    }
    // Any other result leaves the earlier stamp in place, so the next due test still counts from
    // the last clean scan.
    if (scan_result == 0) stamp_clean_scan(due_test_clock);
    // Before the panel: the lock after a virus never returns.
    send_to_system_log(scan_outcome_entry(paths, scan_result));
    restore_start_directory();
    if (scan_result >= 1) show_alarm_panel(scan_result);
    if (scan_result == 0) dos::write_stdout(texts::no_viruses);
    return scan_result;
}

// For example 0 gives 0, 3 gives 3 and 259 gives 3, but 256, whose low 8 bits are zero, gives 1.
int errorlevel_of_scan_result(int scan_result) {
    if (scan_result >= 256 && (scan_result & 0xFF) == 0) return 1;
    return scan_result & 0xFF;
}

}  // namespace cadensav
