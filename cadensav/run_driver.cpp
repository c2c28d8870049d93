#include "cadensav/run_driver.hpp"

#include <string>
#include <vector>

#include "cadensav/command_line.hpp"
#include "cadensav/due_check.hpp"
#include "cadensav/exit_forms.hpp"
#include "cadensav/integrity.hpp"
#include "cadensav/launch.hpp"
#include "cadensav/log_file.hpp"
#include "cadensav/paths.hpp"
#include "cadensav/run_end.hpp"
#include "cadensav/run_steps.hpp"
#include "cadensav/texts.hpp"
#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/pc_state.hpp"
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
step_end check_own_file(const std::string& own_file) {
    switch (check_program_file(own_file)) {
        case integrity::intact:
            return std::nullopt;
        case integrity::cannot_open:
            return message_screen_end(
                exit_form::short_form, 200,
                {texts::program_file_not_opened(own_file), texts::contact_line(texts::contact_indent)});
        case integrity::modified:
            return message_screen_end(
                exit_form::short_form, 205,
                {std::string(texts::program_file_modified), texts::contact_line(texts::contact_indent)});
    }
    return std::nullopt;
}

// A help request shows the usage screen with a blank message line and ends with 0.
step_end answer_help_request(const std::vector<std::string>& words, const command_line& line) {
    if (!is_help_request(words)) return std::nullopt;
    return usage_screen_end(exit_form::short_form, 0, std::string(78, ' ') + "\n", echo_words(words, line));
}

// A bad interval parameter shows the usage screen with its reason and ends with 203.
outcome<schedule::interval_spec> parse_interval(std::vector<std::string>& words, command_line& line) {
    const schedule::interval_parse_result parsed = schedule::parse_interval_parameter(interval_text(words, line));
    if (parsed.failure == schedule::interval_failure::none) return parsed.interval;
    if (schedule::failure_undoes_checkout_substitution(parsed.failure)) undo_checkout_substitution(words, line);
    return usage_screen_end(exit_form::full, 203, std::string(texts::interval_failure_line(parsed.failure)),
                            echo_words(words, line));
}

// One run of a log at a time reads it, decides and scans; the others end
// here, as when no scan is due.
step_end take_run_lock(const std::string& log_path) {
    if (dos::take_run_lock(log_path, run_lock_wait_ms) == dos::run_lock::held_by_another_run)
        return output_line_end(texts::already_running);
    if (const std::string why = dos::run_lock_trouble(); !why.empty())
        dos::write_stderr("CADENSAV: " + why + ": the run goes on without it\n");
    return std::nullopt;
}

}  // namespace

// Each step that can end the run hands back how, with its errorlevel.
run_end run_steps(std::vector<std::string> words, const start_state& start) {
    if (auto end = check_own_file(words[0])) return *end;  // 200, 205

    // Command line.
    words.push_back("/COMMAND");
    command_line line;
    apply_checkout_substitution(words, line);
    if (auto end = answer_help_request(words, line)) return *end;  // 0
    find_interval_position(words, line);
    const auto interval = parse_interval(words, line);  // 203
    if (interval.ends_run()) return interval.end();

    // Paths, then back to where the run started.
    const auto paths = resolve_paths(words, line, start.start_directory);  // 202
    if (paths.ends_run()) return paths.end();
    restore_start_directory(start);

    // Schedule.
    const std::string& log_path = paths.result().log_path;
    if (auto end = take_run_lock(log_path)) return *end;               // 0
    const auto log = read_log_record(log_path, log_path_typed(line));  // 200
    if (log.ends_run()) return log.end();
    const auto due = check_scan_due(interval.result(), schedule::decode_log_record(log.result().record));  // 0
    if (due.ends_run()) return due.end();

    // Scan, and act on its result.
    dos::announce_scanning();
    const std::vector<dos::word> scanner_arguments = build_scanner_words(words, line, dos::command_words());
    const auto scan = launch_and_act({paths.result(), scanner_arguments, due.result(), log.result().file, start});
    if (scan.ends_run()) return scan.end();  // 201, 202, 204

    // Outcome.
    return scan_outcome_end(errorlevel_of_scan_result(scan.result()));
}

namespace {

void show_ending(const run_end& end, const start_state& start) {
    switch (end.screen) {
        case ending_screen::none:
            return;
        case ending_screen::message_screen:
            screens::show_message_screen(end.lines);
            return;
        case ending_screen::usage_screen:
            screens::show_usage_screen(end.lines[0], end.echo_words, start.start_break, end.errorlevel);
            return;
        case ending_screen::output_line:
            dos::write_stdout(end.lines[0]);
            return;
    }
}

}  // namespace

// The run: the machine, the guarded start, the steps, then the ending screen
// and the exit form the steps chose. Only here does the process end.
void run(int argc, char** argv) {
    if (const std::string why = dos::start(argc, argv); !why.empty()) {
        dos::write_stderr("CADENSAV: " + dos::cp437::controls_marked(why) + "\n");
        dos::end_process(200);
    }

    // Guarded start: Ctrl+C taken away before anything is written.
    start_state start;
    dos::pc_state::register_break_handler();
    start.start_break = dos::pc_state::break_setting_at_start();
    screens::hook_keyboard();
    dos::write_stderr(texts::banner);
    start.start_directory = dos::current_directory();
    start.start_drive = dos::current_drive();

    const run_end end = run_steps(dos::texts_of(dos::command_words()), start);
    show_ending(end, start);
    end_run(end.form, end.errorlevel, start);
}

}  // namespace cadensav
