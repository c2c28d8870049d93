// Running a program and waiting for it.
//
// The program is started from the descriptor of the file that was found, so
// that no name is looked up again between the check and the start. It never
// outlives the one that started it, and neither does anything it starts. It
// runs in a process group of its own, so that everything it starts can be
// ended with it; while it runs it has the terminal's foreground, as a shell
// hands it to a job, so that it reads keys as the scanner always did. A
// termination request is passed on to its group as SIGTERM and waited for,
// with SIGKILL after a grace time; once it ends, whatever it left running is
// ended the same way; should the starter be killed outright, the kernel kills
// the program (PR_SET_PDEATHSIG). Started from the background of a terminal,
// the program stays in its starter's group, so that the shell's job control
// (stopped for terminal input until brought to the foreground) holds for both.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/dos_path.hpp"
#include "platform/posix/host.hpp"

extern char** environ;

namespace dos::host {
namespace {

constexpr std::size_t longest_command_tail = 126;
// How long a program that was asked to end, or what it left behind, may
// take before it is killed.
constexpr int grace_ms = 5000;

// The file run_program starts: the first of the candidates that is a file.
found_handle program_file(std::string_view dos_path) {
    for (const std::string& candidate : path::program_file_candidates(dos_path)) {
        found_handle object = find_object(candidate);
        if (object != nullptr && object->what == object_state::exists && S_ISREG(object->status.st_mode))
            return object;
    }
    return nullptr;
}

bool command_tail_fits(const std::vector<word>& arguments) {
    std::size_t length = 0;
    for (std::size_t i = 1; i < arguments.size() && !arguments[i].text.empty(); ++i)
        length += 1 + arguments[i].text.size();
    return length <= longest_command_tail;
}

// A word for a child's argument vector: the bytes it was typed with,
// whatever they hold, or its text in the host's encoding (characters the host
// cannot take are impossible there, since code page 437 converts whole).
std::string host_word(const word& w) {
    if (w.typed) return *w.typed;
    std::string utf8;
    cp437::append_utf8(utf8, w.text);
    return utf8;
}

// The program's name for itself (its argv[0]): where its descriptor leads,
// every link resolved.
std::optional<std::string> start_path(const found_object& program) {
    char path[4096];
    const ssize_t n = ::readlink(descriptor_path(program.fd.get()).c_str(), path, sizeof path - 1);
    if (n <= 0) return std::nullopt;
    return std::string(path, static_cast<std::size_t>(n));
}

// How the program shares the terminal.
struct job {
    bool own_group = true;
    int terminal = -1;  // the controlling terminal it takes the foreground of, or -1
};

job plan_job() {
    const int tty = console_terminal();
    const pid_t foreground = tty >= 0 ? ::tcgetpgrp(tty) : -1;
    if (foreground < 0) return {true, -1};  // no controlling terminal to share
    if (foreground == ::getpgrp()) return {true, tty};
    return {false, -1};  // in the background: one job, as the shell knows it
}

// Makes group the terminal's foreground; a caller in the background may do so
// too (SIGTTOU held back meanwhile).
void give_terminal(int tty, pid_t group) {
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    ::tcsetpgrp(tty, group);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Starts the file of the descriptor. A script's interpreter is given the
// script as /dev/fd/N, which it opens after the start: for it alone the
// descriptor stays open across the start.
void start_from_descriptor(int program_fd, char** argv) {
    ::execveat(program_fd, "", argv, environ, AT_EMPTY_PATH);
    if (errno == ENOENT && ::fcntl(program_fd, F_SETFD, 0) == 0)
        ::execveat(program_fd, "", argv, environ, AT_EMPTY_PATH);
}

// In the new process, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_program(int program_fd, char** argv, const job& j, pid_t parent, int folder_fd,
                                 const sigset_t& defaults, int error_fd) {
    if (j.own_group) ::setpgid(0, 0);
    if (j.terminal >= 0) give_terminal(j.terminal, ::getpid());
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the starter is gone already
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&defaults, s) == 1) ::signal(s, SIG_DFL);
    int why = 0;
    if (folder_fd < 0 || ::fchdir(folder_fd) != 0) {
        why = folder_fd < 0 ? ENOENT : errno;
    } else {
        start_from_descriptor(program_fd, argv);
        why = errno;
    }
    (void)::write(error_fd, &why, sizeof why);
    ::_exit(127);
}

// The start's outcome: 0 once the program runs, otherwise why it did not.
int start_error(int error_fd) {
    int why = 0;
    ssize_t n;
    while ((n = ::read(error_fd, &why, sizeof why)) < 0 && errno == EINTR) {
    }
    return n == sizeof why ? why : 0;
}

// The pipe through which the new process says why it could not start: the
// writing end closes at a good start, and the parent closes its own.
struct start_pipe {
    owned_fd read_end;
    owned_fd write_end;
};

std::optional<start_pipe> open_start_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    return start_pipe{owned_fd(ends[0]), owned_fd(ends[1])};
}

int scan_result_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT) ? 0x100 : 0x200;
    return -1;
}

// Waits for the program to end, or for a termination request (which the
// handler passes on to its group, so that the wait ends with the program);
// then ends what is left of it, and reaps it. Returns the wait status, and
// the signal of the request in asked.
int wait_for_program(pid_t pid, bool own_group, int& asked) {
    forward_termination_to(own_group ? -pid : pid);
    siginfo_t info{};
    // Not reaped yet: its number stays its own, and its group's.
    while (termination_requested() == 0 && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    const bool program_asked = termination_requested() != 0;
    forward_termination_to(0);
    end_left_behind(pid, own_group, program_asked, grace_ms);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    asked = termination_requested();
    return status;
}

}  // namespace
}  // namespace dos::host

namespace dos {

int run_program(std::string_view path, const std::vector<word>& arguments) {
    host::watch_termination_requests();
    host::end_if_termination_requested();
    const host::found_handle program = host::program_file(path);
    if (program == nullptr || !host::command_tail_fits(arguments)) return -1;
    const auto file = host::start_path(*program);
    if (!file) return -1;
    // An empty word ends the command tail, as on the PC.
    std::vector<std::string> host_arguments{*file};
    for (std::size_t i = 1; i < arguments.size() && !arguments[i].text.empty(); ++i)
        host_arguments.push_back(host::host_word(arguments[i]));
    std::vector<char*> argv;
    for (std::string& a : host_arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The program starts in the current drive's current directory. The
    // scheduler's own working directory never moves: every path it opens is
    // found beneath a drive folder's descriptor, so only a child needs the DOS one.
    const host::found_handle folder = host::current_folder();
    const int folder_fd = folder != nullptr ? folder->fd.get() : -1;
    const host::job job = host::plan_job();
    const pid_t parent = ::getpid();
    // Whatever the program starts and leaves behind comes back to this
    // process, which can then tell when all of it is gone.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    host::before_child();
    // A caller that left SIGCHLD ignored would have the kernel reap the child
    // unasked, and its result would be lost: wait with the default in force
    // (which the child then inherits too).
    struct sigaction child_default {}, child_before;
    child_default.sa_handler = SIG_DFL;
    sigemptyset(&child_default.sa_mask);
    ::sigaction(SIGCHLD, &child_default, &child_before);
    std::optional<host::start_pipe> error_pipe = host::open_start_pipe();
    pid_t pid = -1;
    if (error_pipe) {
        pid = ::fork();
        if (pid == 0) {
            error_pipe->read_end.reset();
            host::become_program(program->fd.get(), argv.data(), job, parent, folder_fd, host::child_defaults(),
                                 error_pipe->write_end.get());
        }
        error_pipe->write_end.reset();
    }
    int result = -1;
    int asked = 0;
    if (pid > 0) {
        if (job.own_group) ::setpgid(pid, pid);
        if (job.terminal >= 0) host::give_terminal(job.terminal, pid);
        const int status = host::wait_for_program(pid, job.own_group, asked);
        // What the start left in the pipe: nothing once the program ran.
        if (host::start_error(error_pipe->read_end.get()) == 0) result = host::scan_result_of(status);
        if (job.terminal >= 0) host::give_terminal(job.terminal, ::getpgrp());
    }
    ::sigaction(SIGCHLD, &child_before, nullptr);
    host::after_child();
    host::forget_found_objects();
    if (asked != 0) host::end_by_signal(asked);
    return result;
}

}  // namespace dos
