// What the scheduler's run keeps from start to end, and its two exit forms.
#pragma once

#include <string>
#include <vector>

namespace cadensav {

// Saved at start and put back by the exits.
struct start_state {
    bool start_break = false;
    int start_drive = 0;
    std::string start_directory;
};

extern start_state start;

// The command words, word 0 the program's own file, "/COMMAND" appended.
extern std::vector<std::string> arguments;

// The full exit: start drive and directory back, keyboard guard removal
// registered, BREAK setting back, end with the code.
[[noreturn]] void exit_routine(int code);

// Registers the keyboard guard removal and ends; nothing else put back.
[[noreturn]] void short_exit(int code);

// Selects the start drive and changes back to the start directory.
void restore_start_directory();

}  // namespace cadensav
