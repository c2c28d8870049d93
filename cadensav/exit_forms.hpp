// What the scheduler's run keeps from its start for its end, and the forms in
// which it ends the process.
#pragma once

#include <string>

namespace cadensav {

// Saved at start, put back by the exits (and the directory after the scanner).
struct start_state {
    bool start_break = false;
    int start_drive = 0;
    std::string start_directory;
};

enum class exit_form {
    full,        // exit_routine
    short_form,  // short_exit
    after_scan,  // the end after the scan: BREAK setting back (the drive and
                 // directory were put back after the scanner returned)
};

// Ends the process in the form with the code: the forms below, by name.
[[noreturn]] void end_run(exit_form form, int code, const start_state& start);

// The full exit: start drive and directory back, keyboard guard removal
// registered, BREAK setting back, end with the code.
[[noreturn]] void exit_routine(int code, const start_state& start);

// Registers the keyboard guard removal and ends; nothing else put back.
[[noreturn]] void short_exit(int code);

// Selects the start drive and changes back to the start directory.
void restore_start_directory(const start_state& start);

}  // namespace cadensav
