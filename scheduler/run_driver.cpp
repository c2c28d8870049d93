/*
 * Carries one scheduler run from platform start to process end: it notes the settings to put back,
 * checks its own program file, launches the scanner and exits with the scanner's result. The
 * shared arguments and start are filled along the way, so the order of the steps matters:
 * check_own_file, for one, reads arguments[0].
 */
#include "scheduler/run_driver.hpp"

#include "platform/dos.hpp"
#include "scheduler/integrity.hpp"
#include "scheduler/launch.hpp"
#include "scheduler/run_state.hpp"
#include "screens/keyboard_guard.hpp"
#include "screens/screen_kit.hpp"

namespace scheduler {
namespace {

constexpr std::string_view banner = "\nCADENSAV  Version 4.00e\n\n";
constexpr std::string_view contact_line = "                      Please contact your PC or LAN Manager.\n";

// Guards against a damaged or infected program file.
void check_own_file() {
    switch (check_program_file(arguments[0])) {
        case integrity::intact:
            return;
        case integrity::cannot_open:
            screens::show_message_screen(
                {"          The program file " + arguments[0] + " could not be opened.\n", contact_line},
                short_exit_ending, 200);
            break;
        case integrity::modified:
            screens::show_message_screen(
                {"   The CADENSAV program file has been modified.  It may carry a virus.\n", contact_line},
                short_exit_ending, 205);
            break;
    }
}

}  // namespace

void run(int argc, char** argv) {
    // A non-empty text is the reason the platform could not start. The process then ends with 200,
    // before any handler, hook or banner is in place.
    if (const std::string why = dos::start(argc, argv); !why.empty()) {
        dos::write_stderr("CADENSAV: " + why + "\n");
        dos::end_process(200);
    }
    arguments = dos::command_words();

    screens::register_break_handler();          // 1
    // Kept so that the end of the run can put the same setting back.
    start.start_break = dos::break_setting();   // 2
    screens::hook_keyboard();                   // 3
    dos::write_stderr(banner);                  // 4
    start.start_directory = dos::current_directory();  // 5
    start.start_drive = dos::current_drive();
    check_own_file();                           // 6
    arguments.push_back("/COMMAND");            // 7

    // Until the command line is parsed in full, the scanner is word 1 as typed
    // and gets the words after it.
    const std::string scanner_path = arguments[1];
    // Drops word 0, this program, and keeps the scanner's path as entry 0. It is copied after
    // "/COMMAND" was appended, so words {S, F, C:} become {F, C:, /COMMAND}.
    const std::vector<std::string> scanner_arguments(arguments.begin() + 1, arguments.end());
    const int scan_result = launch_and_act(scanner_path, scanner_arguments);  // 17

    // Has to be registered before end_process, so that the keyboard hook is removed on the way
    // out.
    dos::register_at_exit(screens::remove_keyboard_guard);  // 18
    dos::set_break_setting(start.start_break);
    dos::end_process(scan_result);
}

}  // namespace scheduler
