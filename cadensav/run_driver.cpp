#include "cadensav/run_driver.hpp"

#include "cadensav/command_line.hpp"
#include "cadensav/due_check.hpp"
#include "cadensav/integrity.hpp"
#include "cadensav/launch.hpp"
#include "cadensav/log_file.hpp"
#include "cadensav/paths.hpp"
#include "cadensav/run_state.hpp"
#include "cadensav/texts.hpp"
#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "schedule/interval.hpp"
#include "screens/keyboard_guard.hpp"
#include "screens/screen_kit.hpp"
#include "screens/usage_screens.hpp"

namespace cadensav {
namespace {

// How long a run waits for another run of its log to decide: a not-due answer
// takes a millisecond, so one still held after this is a scan.
constexpr int run_lock_wait_ms = 2000;

// Guards against a damaged or infected program file.
void check_own_file() {
    const std::string& own_file = this_run.arguments[0];
    switch (check_program_file(own_file)) {
        case integrity::intact:
            return;
        case integrity::cannot_open:
            screens::show_message_screen(
                {texts::program_file_not_opened(own_file), texts::contact_line(texts::contact_indent)}, short_exit,
                200);
            break;
        case integrity::modified:
            screens::show_message_screen({texts::program_file_modified, texts::contact_line(texts::contact_indent)},
                                         short_exit, 205);
            break;
    }
}

// A help request shows the usage screen with a blank message line and ends with 0.
void answer_help_request() {
    if (!is_help_request(this_run.arguments)) return;
    screens::show_usage_screen(std::string(78, ' ') + "\n", echo_words(this_run.arguments, this_run.line),
                               this_run.start.start_break, 0);
    short_exit(0);
}

// A bad interval parameter shows the usage screen with its reason and ends with 203.
schedule::interval_spec parse_interval() {
    const schedule::interval_parse_result parsed =
        schedule::parse_interval_parameter(interval_text(this_run.arguments, this_run.line));
    if (parsed.failure == schedule::interval_failure::none) return parsed.interval;
    if (schedule::failure_undoes_checkout_substitution(parsed.failure))
        undo_checkout_substitution(this_run.arguments, this_run.line);
    screens::show_usage_screen(schedule::interval_failure_message(parsed.failure),
                               echo_words(this_run.arguments, this_run.line), this_run.start.start_break, 203);
    exit_routine(203);
}

}  // namespace

// The run in its order. Each step that can end the run does so through one of
// the exit forms (run_state.hpp) with its own errorlevel.
void run(int argc, char** argv) {
    if (const std::string why = dos::start(argc, argv); !why.empty()) {
        dos::write_stderr("CADENSAV: " + dos::cp437::controls_marked(why) + "\n");
        dos::end_process(200);
    }
    run_state& r = this_run;
    r.arguments = dos::texts_of(dos::command_words());

    // Guarded start: Ctrl+C taken away before anything is written.
    screens::register_break_handler();
    r.start.start_break = dos::break_setting();
    screens::hook_keyboard();
    dos::write_stderr(texts::banner);
    r.start.start_directory = dos::current_directory();
    r.start.start_drive = dos::current_drive();
    check_own_file();  // 200, 205

    // Command line.
    r.arguments.push_back("/COMMAND");
    apply_checkout_substitution(r.arguments, r.line);
    answer_help_request();  // 0
    find_interval_position(r.arguments, r.line);
    const schedule::interval_spec interval = parse_interval();  // 203

    // Paths, then back to where the run started.
    const resolved_paths paths = resolve_paths(r.arguments, r.line, r.start.start_directory);  // 202
    restore_start_directory();

    // Schedule: one run of a log at a time reads it, decides and scans; the
    // others end here, as when no scan is due.
    if (dos::take_run_lock(paths.log_path, run_lock_wait_ms) == dos::run_lock::held_by_another_run) {
        dos::write_stdout(texts::already_running);
        exit_routine(0);
    }
    if (const std::string why = dos::run_lock_trouble(); !why.empty())
        dos::write_stderr("CADENSAV: " + why + ": the run goes on without it\n");
    r.log_file.log_path_given = r.line.interval_position == 3;
    const schedule::scan_stamp stamp = schedule::decode_log_record(read_log_record(paths.log_path));  // 200
    const schedule::clock_reading due_test_clock = check_scan_due(interval, stamp);                   // 0

    // Scan, and act on its result.
    dos::announce_scanning();
    const std::vector<dos::word> scanner_arguments = build_scanner_words(r.arguments, r.line, dos::command_words());
    const int scan_result = launch_and_act(paths.scanner_path, scanner_arguments, due_test_clock);  // 201, 202, 204

    // Outcome.
    dos::register_at_exit(screens::remove_keyboard_guard);
    dos::set_break_setting(r.start.start_break);
    dos::end_process(errorlevel_of_scan_result(scan_result));
}

}  // namespace cadensav
