#include "screens/keyboard_guard.hpp"

#include "platform/dos.hpp"

namespace screens {

int break_handler() { return 1; }

void register_break_handler() { dos::set_break_handler(break_handler); }

void hook_keyboard() { dos::install_keyboard_hook(); }

void remove_keyboard_guard() { dos::remove_keyboard_hook(); }

}  // namespace screens
