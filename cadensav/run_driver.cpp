#include "cadensav/run_driver.hpp"

#include "platform/dos.hpp"
#include "schedule/interval.hpp"
#include "cadensav/command_line.hpp"
#include "cadensav/due_check.hpp"
#include "cadensav/integrity.hpp"
#include "cadensav/launch.hpp"
#include "cadensav/log_file.hpp"
#include "cadensav/paths.hpp"
#include "cadensav/run_state.hpp"
#include "screens/keyboard_guard.hpp"
#include "screens/screen_kit.hpp"
#include "screens/usage_screens.hpp"

namespace cadensav {
namespace {

constexpr std::string_view banner = "\nCADENSAV  Version 4.00e\n\n";
constexpr std::string_view contact_line = "                      Please contact your PC or LAN Manager.\n";

// Guards against a damaged or infected program file.
void check_own_file() {
    switch (check_program_file(arguments[0])) {
        case integrity::intact:
            return;
        case integrity::cannot_open:
            screens::show_message_screen(
                {"          The program file " + arguments[0] + " could not be opened.\n", contact_line},
                short_exit, 200);
            break;
        case integrity::modified:
            screens::show_message_screen(
                {"   The CADENSAV program file has been modified.  It may carry a virus.\n", contact_line},
                short_exit, 205);
            break;
    }
}

command_line line;

// A help request shows the usage screen with a blank message line and ends with 0.
void answer_help_request() {
    if (!is_help_request(arguments)) return;
    screens::show_usage_screen(std::string(78, ' ') + "\n", echo_words(arguments, line), start.start_break, 0);
    short_exit(0);
}

// A bad interval parameter shows the usage screen with its reason and ends with 203.
schedule::interval_spec parse_interval() {
    const schedule::interval_parse_result parsed =
        schedule::parse_interval_parameter(interval_text(arguments, line));
    if (parsed.failure == schedule::interval_failure::none) return parsed.interval;
    if (schedule::failure_undoes_checkout_substitution(parsed.failure)) undo_checkout_substitution(arguments, line);
    screens::show_usage_screen(schedule::interval_failure_message(parsed.failure), echo_words(arguments, line),
                               start.start_break, 203);
    exit_routine(203);
}

}  // namespace

void run(int argc, char** argv) {
    if (const std::string why = dos::start(argc, argv); !why.empty()) {
        dos::write_stderr("CADENSAV: " + why + "\n");
        dos::end_process(200);
    }
    arguments = dos::command_words();

    screens::register_break_handler();          // 1
    start.start_break = dos::break_setting();   // 2
    screens::hook_keyboard();                   // 3
    dos::write_stderr(banner);                  // 4
    start.start_directory = dos::current_directory();  // 5
    start.start_drive = dos::current_drive();
    check_own_file();                           // 6
    arguments.push_back("/COMMAND");            // 7

    apply_checkout_substitution(arguments, line);  // 8
    answer_help_request();                         // 9
    find_interval_position(arguments, line);       // 10
    const schedule::interval_spec interval = parse_interval();  // 11
    const resolved_paths paths = resolve_paths(arguments, line, start.start_directory);  // 12
    restore_start_directory();                     // 13

    log_file.log_path_given = line.interval_position == 3;  // 14
    const schedule::scan_stamp stamp = schedule::decode_log_record(read_log_record(paths.log_path));
    const schedule::clock_reading due_test_clock = check_scan_due(interval, stamp);  // 15

    const std::vector<std::string> scanner_arguments = build_scanner_arguments(arguments, line);  // 16
    const int scan_result = launch_and_act(paths.scanner_path, scanner_arguments, due_test_clock);  // 17

    dos::register_at_exit(screens::remove_keyboard_guard);  // 18
    dos::set_break_setting(start.start_break);
    dos::end_process(errorlevel_of_scan_result(scan_result));
}

}  // namespace cadensav
