// Everything the scheduler's run keeps from start to end, in one place, and
// its two exit forms. The steps of the run and the exit-time functions read
// and write the run's state through this_run; nothing else is global.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cadensav/command_line.hpp"
#include "platform/dos.hpp"

namespace cadensav {

// Saved at start and put back by the exits.
struct start_state {
    bool start_break = false;
    int start_drive = 0;
    std::string start_directory;
};

// The log file as the read, the write and the exits share it.
struct log_file_state {
    std::string log_path;
    bool log_path_given = false;  // the command line named the log file
    bool log_was_read_only = false;
    dos::kept_attributes found_attributes{};  // as found, when read-only: what the run puts back
    bool read_only_put_back = false;
    std::optional<dos::file> open_file;
};

struct run_state {
    start_state start;
    // The command words: word 0 the program's own file, "/COMMAND" appended.
    std::vector<std::string> arguments;
    command_line line;  // what the command line's steps found out
    log_file_state log_file;
    std::string scanner_path;  // the scanner of a scan that is due
};

extern run_state this_run;

// The full exit: start drive and directory back, keyboard guard removal
// registered, BREAK setting back, end with the code.
[[noreturn]] void exit_routine(int code);

// Registers the keyboard guard removal and ends; nothing else put back.
[[noreturn]] void short_exit(int code);

// Selects the start drive and changes back to the start directory.
void restore_start_directory();

}  // namespace cadensav
