// What only the PC itself can observe of a run, in one place.
//
// On MS-DOS the BREAK setting, the current drive with each drive's directory
// and the Ctrl-C exit (interrupt 23h) belong to the machine, not to the
// program: the shell that ran the program finds them as the program left
// them, so the programs put back what they found. On the other hosts the BREAK
// setting is a flag of the process that nothing reads, a process's drives and
// directories end with it where no caller can see them, and the keyboard
// guard keeps Ctrl+C away before the break handler would be asked. The steps
// are kept on every host, so that every build runs the same run and the
// MS-DOS build behaves as the PC program did.
//
// Of the same kind, kept beside what they belong to:
// - the scheduler's two exit forms (cadensav/exit_forms.hpp) differ only in
//   that exit_routine puts back the start drive and directory for the shell;
// - show_usage_screen hands back the errorlevel it was given, which its
//   callers do not need: they end with the errorlevel they chose.
#pragma once

#include <string_view>

namespace screens::pc_only {

// The Ctrl-C exit: lets the program run on.
int break_handler();

// Registers break_handler with the platform's Ctrl-C service.
void register_break_handler();

// The BREAK setting as the program finds it at start.
bool break_setting_at_start();

// Switches BREAK off for the rest of the run (the quick checker).
void switch_break_off();

// Puts back the BREAK setting found at start.
void put_back_break_setting(bool at_start);

// Selects the start drive and changes back to its directory, for the shell
// that ran the program.
void put_back_start_directory(int drive, std::string_view directory);

}  // namespace screens::pc_only
