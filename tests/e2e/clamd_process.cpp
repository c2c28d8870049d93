/*
 * Writes a configuration, forks and executes the daemon on it, and takes the appearance of its
 * socket as the sign that it is up; the destructor ends and reaps it.
 */
#include "clamd_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

using namespace std::chrono_literals;

// home_ is declared before socket_path_, so it is already set when the socket path is built from
// it.
clamd_process::clamd_process(const scratch_dir& scratch, const std::string& database,
                             const std::string& temporary_folder)
    : home_(scratch.make_dir("clamd", 0755)), socket_path_(home_ + "/clamd.sock") {
    configuration_ = scratch.write("clamd/clamd.conf", "LocalSocket " + socket_path_ + "\nPidFile " + home_ +
                                                           "/clamd.pid\nDatabaseDirectory " + database + "\nLogFile " +
                                                           log_path() + "\nTemporaryDirectory " + temporary_folder +
                                                           "\nForeground yes\nAlertExceedsMax yes\nLogClean yes\n");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(clamd_program.c_str(), clamd_program.c_str(), "-c", configuration_.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A failed fork skips the wait; a daemon that dies early costs the full 20 seconds.
    started_ = pid_ > 0 && eventually([&] { return exists(socket_path_); }, 20s);
}

clamd_process::~clamd_process() {
    // Without this check a failed fork would leave -1, and kill would signal every process it may
    // reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
}

}  // namespace e2e
