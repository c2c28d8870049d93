/*
 * Ends the process after putting back what the chosen form asks for: directory and BREAK setting
 * for full, BREAK alone for outcome, neither for short_form. Each form goes through end_run, which
 * registers the keyboard guard removal for the exit.
 */
#include "cadensav/exit_forms.hpp"

#include "platform/dos.hpp"
#include "screens/keyboard_guard.hpp"
#include "screens/pc_only.hpp"

namespace cadensav {

void restore_start_directory(const start_state& start) {
    dos::select_drive(start.start_drive);
    dos::change_directory(start.start_directory);
}

void end_run(exit_form form, int code, const start_state& start) {
    if (form == exit_form::full) screens::pc_only::put_back_start_directory(start.start_drive, start.start_directory);
    dos::register_at_exit(screens::remove_keyboard_guard);
    if (form != exit_form::short_form) screens::pc_only::put_back_break_setting(start.start_break);
    dos::end_process(code);
}

void exit_routine(int code, const start_state& start) { end_run(exit_form::full, code, start); }

// The empty start_state is never read: both put-backs are skipped in this form.
void short_exit(int code) { end_run(exit_form::short_form, code, {}); }

}  // namespace cadensav
