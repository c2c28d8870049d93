/*
 * A thin pair over the platform's keyboard hook: one call installs it, the other removes it.
 */
#include "screens/keyboard_guard.hpp"

#include "platform/dos.hpp"

namespace screens {

void hook_keyboard() { dos::install_keyboard_hook(); }

void remove_keyboard_guard() { dos::remove_keyboard_hook(); }

}  // namespace screens
