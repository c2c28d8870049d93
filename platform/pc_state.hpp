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
// - the scheduler's exit forms (cadensav/exit_forms.hpp) differ in what
//   they put back for the shell: exit_routine the start drive and directory
//   and the BREAK setting, short_exit neither, the end after the scan the
//   BREAK setting alone (the drive and directory were put back when the
//   scanner returned);
// - show_usage_screen hands back the errorlevel it was given, which its
//   callers do not need: they end with the errorlevel they chose.
#pragma once

#include "platform/dos.hpp"

namespace dos::pc_state {

// The Ctrl-C exit: lets the program run on.
inline int break_handler() { return 1; }

// Registers break_handler with the platform's Ctrl-C service.
inline void register_break_handler() { set_break_handler(break_handler); }

// The BREAK setting as the program finds it at start.
inline bool break_setting_at_start() { return break_setting(); }

// Switches BREAK off for the rest of the run (the quick checker).
inline void switch_break_off() { set_break_setting(false); }

// Puts back the BREAK setting found at start.
inline void put_back_break_setting(bool at_start) { set_break_setting(at_start); }

}  // namespace dos::pc_state
