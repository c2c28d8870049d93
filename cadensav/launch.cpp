#include "cadensav/launch.hpp"

#include "cadensav/system_log_entries.hpp"
#include "cadensav/texts.hpp"
#include "platform/dos.hpp"
#include "schedule/due_verdict.hpp"
#include "schedule/log_record.hpp"
#include "screens/alarm_panels.hpp"
#include "screens/screen_kit.hpp"

namespace cadensav {
namespace {

step_end stamp_clean_scan(const scan_plan& plan, const scan_paths& paths) {
    const schedule::log_record record = schedule::encode_log_record(schedule::stamp_from_clock(plan.due_test_clock));
    if (auto end = write_log_record(plan.log, paths, record)) return end;
    reset_log_read_only(plan.log, texts::reset_after_clean_scan_indent);
    return std::nullopt;
}

void show_alarm_panel(const log_file& log, int scan_result) {
    screens::draw_panel_base(scan_result);
    reset_log_read_only(log, texts::reset_over_panel_indent);
    screens::show_panel_lines(scan_result);
    screens::finish_alarm_panel(scan_result);
}

run_end not_started_end(int errorlevel, std::string first_line) {
    return message_screen_end(exit_form::short_form, errorlevel,
                              {std::move(first_line), std::string(texts::could_not_execute)});
}

// True when the name part of the path is exactly F-PROT or DRYRUNNR.
bool scanner_name_ok(std::string_view scanner_path) {
    const std::string name = split_path(scanner_path).name;
    return name == "F-PROT" || name == "DRYRUNNR";
}

}  // namespace

outcome<int> launch_and_act(const scan_plan& plan) {
    const std::string& scanner_path = plan.paths.scanner_path;
    const scan_paths paths{scanner_path, plan.log.log_path};
    if (!scanner_name_ok(scanner_path)) {
        send_to_system_log(scanner_not_started_entry(paths, 202));
        return not_started_end(202, texts::not_the_scanner(scanner_path));
    }
    dos::write_stderr(texts::loading);
    send_to_system_log(scanner_starting_entry(paths));
    const int scan_result = dos::run_program(scanner_path, plan.scanner_arguments);
    if (scan_result == -1) {
        send_to_system_log(scanner_not_started_entry(paths, 204));
        return not_started_end(204, texts::scanner_not_found(scanner_path));
    }
    // A virus's keyboard lock begins with the result, before its panel shows:
    // no key typed from here on, at the sight of the panel or during the
    // tone, is echoed.
    if (screens::virus_found(scan_result)) dos::take_keyboard();
    if (scan_result == 0) {
        if (auto end = stamp_clean_scan(plan, paths)) return *end;
    }
    // Before the panel: the lock after a virus never returns.
    send_to_system_log(scan_outcome_entry(paths, scan_result));
    restore_start_directory(plan.start);
    if (scan_result >= 1) show_alarm_panel(plan.log, scan_result);
    if (scan_result == 0) dos::write_stdout(texts::no_viruses);
    return scan_result;
}

// For example 0 gives 0, 3 gives 3 and 259 gives 3, but 256, whose low 8 bits are zero, gives 1.
int errorlevel_of_scan_result(int scan_result) {
    if (scan_result >= 256 && (scan_result & 0xFF) == 0) return 1;
    return scan_result & 0xFF;
}

}  // namespace cadensav
