/*
 * Announces the load, runs the scanner and hands its result back, with the start directory
 * restored before the return.
 */
#include "scheduler/launch.hpp"

#include "platform/dos.hpp"
#include "scheduler/run_state.hpp"
#include "screens/screen_kit.hpp"

namespace scheduler {

int launch_and_act(const std::string& scanner_path, const std::vector<std::string>& scanner_arguments) {
    dos::write_stderr("Please Wait.  Loading F-PROT program.\n");
    const int result = dos::run_program(scanner_path, scanner_arguments);
    // -1 is the one result taken as a failed start; other values, 0 included, reach the caller
    // unchanged.
    if (result == -1)
        screens::show_message_screen(
            {"                The file " + scanner_path + " could not be found.\n",
             "     Please contact your PC or LAN Manager.  F-PROT.EXE could not execute.\n"},
            short_exit_ending, 204);
    restore_start_directory();
    return result;
}

}  // namespace scheduler
