/*
 * Keeps the run's shared state and ends the process from it. The start values must be saved in
 * this_run before exit_routine, which reads them back.
 */
#include "cadensav/run_state.hpp"

#include "platform/dos.hpp"
#include "screens/keyboard_guard.hpp"

namespace cadensav {

run_state this_run;

void restore_start_directory() {
    dos::select_drive(this_run.start.start_drive);
    dos::change_directory(this_run.start.start_directory);
}

void exit_routine(int code) {
    restore_start_directory();
    // Registered before end_process, which does not return, so the guard goes as the process ends.
    dos::register_at_exit(screens::remove_keyboard_guard);
    dos::set_break_setting(this_run.start.start_break);
    dos::end_process(code);
}

void short_exit(int code) {
    dos::register_at_exit(screens::remove_keyboard_guard);
    dos::end_process(code);
}

}  // namespace cadensav
