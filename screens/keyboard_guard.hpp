// Ctrl+C and Ctrl+Break cannot stop the scheduler, the scanner it runs, its
// screens or the keyboard lock.
#pragma once

namespace screens {

// The Ctrl-C exit: lets the program run on.
int break_handler();

// Registers break_handler with the platform's Ctrl-C service.
void register_break_handler();

// Takes Ctrl+C and Ctrl+Break away at the keyboard.
void hook_keyboard();

// Puts back what hook_keyboard found; registered at every exit.
void remove_keyboard_guard();

}  // namespace screens
