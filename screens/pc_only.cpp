/*
 * Forwards each step to the platform layer and keeps no state; the caller holds the values found
 * at start and passes them back.
 */
#include "screens/pc_only.hpp"

#include "platform/dos.hpp"

namespace screens::pc_only {

int break_handler() { return 1; }

void register_break_handler() { dos::set_break_handler(break_handler); }

bool break_setting_at_start() { return dos::break_setting(); }

void switch_break_off() { dos::set_break_setting(false); }

void put_back_break_setting(bool at_start) { dos::set_break_setting(at_start); }

void put_back_start_directory(int drive, std::string_view directory) {
    // The drive goes first, because a directory without a drive letter applies to the current
    // drive.
    dos::select_drive(drive);
    dos::change_directory(directory);
}

}  // namespace screens::pc_only
