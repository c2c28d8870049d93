// Ctrl+C and Ctrl+Break cannot stop the scheduler, the scanner it runs, its
// screens or the keyboard lock. (The break handler, which only the PC asks,
// is in platform/pc_state.hpp.)
#pragma once

namespace screens {

// Takes Ctrl+C and Ctrl+Break away at the keyboard.
void hook_keyboard();

// Puts back what hook_keyboard found; registered at every exit.
void remove_keyboard_guard();

}  // namespace screens
