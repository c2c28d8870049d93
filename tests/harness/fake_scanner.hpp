// A stand-in for the scanner: a shell script that records how it was
// started and ends as told.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct fake_scanner_spec {
    std::string name = "F-PROT";  // file name of the script
    int exit_code = 0;
    int signal = 0;                    // if set, it ends by this signal instead (whatever dispositions it inherited)
    int sleep_seconds = 0;             // sleeps this long (in a child process of its own) before it ends
    bool ignores_termination = false;  // SIGTERM and SIGHUP ignored, by it and by its sleep
    std::string leaves_on_terminal{};  // bytes it writes to its standard output as it ends
};

struct fake_scanner {
    std::string path;       // the script
    std::string args_file;  // the last run's arguments, one a line
    std::string cwd_file;   // the last run's working directory
    std::string runs_file;  // one line per run
    std::string pids_file;  // the last run's process id, and that of its sleep
    std::string name_file;  // the last run's name for itself ($0)

    std::vector<std::string> args() const;  // the last run's arguments
    std::string cwd() const;                // the last run's working directory (host path), "" if never run
    std::string name() const;               // the last run's name for itself ($0), "" if never run
    int runs() const;                       // how often it was started
    std::vector<int> pids() const;          // the last run's process and its sleep, once both are there
};

// Writes the script into `folder` (mode 0755) and its record files into
// `record_folder` (kept out of the drives a program scans, writable by any
// user so a program run as nobody can start it too).
fake_scanner make_fake_scanner(const std::string& folder, const std::string& record_folder,
                               const fake_scanner_spec& spec = {});

}  // namespace e2e
