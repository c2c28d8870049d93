// ClamAV's daemon for a test: a configuration of the test's own (socket, pid
// file and log in a folder "clamd" of the scratch, the database and the
// temporary folder as the test says), in the foreground, in a session of its
// own, and stopped by its pid when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

#include "harness/harness.hpp"

namespace e2e {

inline const std::string clamd_program = "/usr/sbin/clamd";

class clamd_process {
public:
    // Starts it; started() says whether it came up.
    clamd_process(const scratch_dir& scratch, const std::string& database, const std::string& temporary_folder);
    ~clamd_process();
    clamd_process(const clamd_process&) = delete;
    clamd_process& operator=(const clamd_process&) = delete;

    bool started() const { return started_; }
    pid_t pid() const { return pid_; }
    const std::string& socket_path() const { return socket_path_; }
    const std::string& configuration() const { return configuration_; }
    std::string log_path() const { return home_ + "/clamd.log"; }

private:
    std::string home_, socket_path_, configuration_;
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace e2e
