// Running a program under test with pipes: exit status, standard output and
// standard error apart, and a time limit so a hanging program fails its test
// instead of hanging the run.
#pragma once

#include "harness/environment.hpp"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

inline constexpr std::chrono::milliseconds default_timeout{10'000};

// A host path bound over another.
struct bind_mount {
    std::string source;
    std::string target;
};

// What to start and how.
struct command {
    std::string program{};            // host path of the file to execute (no PATH search)
    std::vector<std::string> args{};  // argv[1...]
    environment env = environment::standard();
    std::string cwd{};             // working directory; empty: this process's
    bool as_nobody = false;        // run as nobody:nogroup without supplementary groups (needs root)
    std::string argv0{};           // argv[0]; empty: program
    long file_size_limit = -1;     // the soft limit on file size in bytes (RLIMIT_FSIZE); -1: as inherited
    bool without_openat2 = false;  // openat2 fails with ENOSYS, as on a kernel before 5.6 (seccomp)
    // On a terminal: its output stopped from the start, as by Ctrl+S typed
    // before it starts, so that its first write waits until Ctrl+Q is typed.
    bool output_held = false;
    // Bound in this order in a mount namespace of the program's own, which no
    // other process sees (needs root).
    std::vector<bind_mount> private_mounts{};
};

// How a program ended.
struct exit_status {
    int code = -1;           // exit code, -1 unless it exited
    int signal = 0;          // terminating signal, 0 unless it was killed
    bool timed_out = false;  // did not end within the time given

    friend bool operator==(const exit_status&, const exit_status&) = default;
};
exit_status exited(int code);
exit_status killed_by(int signal);
exit_status from_wait_status(int status);
std::ostream& operator<<(std::ostream& out, const exit_status& status);

struct piped_options {
    std::optional<std::string> input{};  // these bytes on standard input, then its end; unset: /dev/null
    bool close_stdin = false;            // start with descriptor 0 closed instead
    std::chrono::milliseconds timeout = default_timeout;  // then the program is killed: status.timed_out
};

struct run_result {
    exit_status status;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
};

// Runs the command to its end with pipes, in a session of its own (no
// controlling terminal). Whatever it leaves running in its process group
// is killed when it ends.
run_result run_piped(const command& cmd, const piped_options& options = {});

bool running_as_root();

// True as soon as ready() is, looked at every 10 ms; false after the timeout.
bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds timeout = default_timeout);

namespace detail {

// Everything the child needs, prepared before the fork: after it only
// async-signal-safe calls are made. argv and envp point into arg_text and
// env_text, which stay put when the plan is moved (vector moves keep their
// elements).
struct child_plan {
    std::string program;
    std::string cwd;
    std::vector<std::string> arg_text;
    std::vector<std::string> env_text;
    std::vector<char*> argv;
    std::vector<char*> envp;
    bool drop_privileges = false;
    uid_t uid = 0;
    gid_t gid = 0;
    bool keep_faketime_private = false;  // libfaketime is preloaded: see exec_child
    long file_size_limit = -1;
    bool without_openat2 = false;
    bool output_held = false;
    std::vector<bind_mount> private_mounts;
};
child_plan plan_child(const command& cmd);
// In the forked child: working directory, user, default signal handling,
// then execve. On failure the stage and errno go to error_fd and the child ends.
[[noreturn]] void exec_child(const child_plan& plan, int error_fd);
// In the parent: reads error_fd to its end (closed by the exec); "" if the
// exec succeeded, otherwise what failed.
std::string read_start_error(int error_fd, const child_plan& plan);
// A descriptor that polls readable when the process ends (pidfd); -1 where
// the host has none.
int open_exit_fd(pid_t pid);
// The processes of a session that still run (a program under test leads one
// of its own; the programs it starts may have groups of their own in it).
std::vector<pid_t> session_members(pid_t session);
// Kills every process of the session.
void kill_session(pid_t session);
// After the child is reaped: removes what exec_child left for libfaketime.
void release_child(const child_plan& plan, pid_t pid);

}  // namespace detail

}  // namespace e2e
