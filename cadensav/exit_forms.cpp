#include "cadensav/exit_forms.hpp"

#include "platform/dos.hpp"
#include "platform/pc_state.hpp"
#include "screens/keyboard_guard.hpp"

namespace cadensav {
namespace {

// The guard's removal puts back only the keyboard, which the console's own
// put-back covers at every end.
constexpr bool guard_removal_is_console_only = true;

// The end after the scan, the drive and directory being back already: the
// keyboard guard's removal registered, the BREAK setting back.
[[noreturn]] void end_after_scan(int code, const start_state& start) {
    dos::register_at_exit(screens::remove_keyboard_guard, guard_removal_is_console_only);
    dos::pc_state::put_back_break_setting(start.start_break);
    dos::end_process(code);
}

}  // namespace

void restore_start_directory(const start_state& start) {
    dos::select_drive(start.start_drive);
    dos::change_directory(start.start_directory);
}

void end_run(exit_form form, int code, const start_state& start) {
    switch (form) {
        case exit_form::full:
            exit_routine(code, start);
        case exit_form::short_form:
            short_exit(code);
        case exit_form::after_scan:
            break;
    }
    end_after_scan(code, start);
}

void exit_routine(int code, const start_state& start) {
    restore_start_directory(start);
    end_after_scan(code, start);
}

void short_exit(int code) {
    dos::register_at_exit(screens::remove_keyboard_guard, guard_removal_is_console_only);
    dos::end_process(code);
}

}  // namespace cadensav
