// Handing the files to ClamAV: its command-line scanner, or its daemon when
// one answers on its local socket. Either way the first file is the front
// end's own self-test file, whose clean verdict shows that the engine runs and
// its database loaded, so that a broken database is never taken for a path
// that could not be scanned, or for a clean scan.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fprot/engine_reply.hpp"

namespace fprot::host {

// Called for each file the engine gave a verdict on (index into files).
using on_verdict = std::function<void(std::size_t index, const verdict& v)>;

struct engine_run {
    bool self_test_passed = false;
    std::string trouble;  // what the engine said when it could not start or load
    bool out_of_memory = false;
    int ended_by = 0;     // the termination request passed on to it
};

struct clamscan_setup {
    std::string program;   // the scanner's host path
    std::string database;  // a database of one's own, or empty for ClamAV's
};

// The command-line scanner over a list of files, in a process group of its
// own that dies with the front end.
engine_run scan_with_clamscan(const clamscan_setup& setup, const std::string& self_test_file,
                              const std::vector<std::string>& files, const on_verdict& report);

// The daemon's local socket from its configuration file, when the daemon
// answers on it.
std::optional<std::string> answering_daemon(const std::string& configuration);

// The daemon, each file passed to it by descriptor (so that it reads only what
// the user may read), several at a time in one session.
engine_run scan_with_daemon(const std::string& socket_path, const std::string& self_test_file,
                            const std::vector<std::string>& files, const on_verdict& report);

}  // namespace fprot::host
