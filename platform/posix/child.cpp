// Running a program and waiting for it.
//
// The program is started by its path where no one but root and the running
// user can change a folder on the way, so that a script sees its own name
// ($0), and the path still names the file that was found; otherwise from the
// descriptor of that file, so that no name is looked up again between the
// check and the start. It never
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
#include "platform/posix/child_process.hpp"
#include "platform/posix/host.hpp"
#include "platform/posix/path_start.hpp"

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
        if (object != nullptr && object->what == object_state::exists && S_ISREG(object->status.st_mode)) return object;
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

int scan_result_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT) ? 0x100 : 0x200;
    return -1;
}

// Waits for the program to end, or for a termination request (which the
// handler passes on to its group, so that the wait ends with the program);
// then ends what is left of it, and reaps it. Returns the wait status, and
// the signal of the request in asked; nothing for a program that could not be
// ended (only one asked to end can be left running: the run then ends).
std::optional<int> wait_for_program(child_process& program, int& asked) {
    forward_termination_to(program.own_group ? -program.pid : program.pid);
    siginfo_t info{};
    // Not reaped yet: its number stays its own, and its group's.
    while (termination_requested() == 0 &&
           ::waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
    const bool program_asked = termination_requested() != 0;
    forward_termination_to(0);
    const bool ended = end_left_behind(program, program_asked, grace_ms);
    asked = termination_requested();
    if (!ended) return std::nullopt;
    return reap_child(program);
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
    const host::job job = host::plan_job();
    // Whatever the program starts and leaves behind comes back to this
    // process, which can then tell when all of it is gone.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    host::before_child();
    // A caller that left SIGCHLD ignored would have the kernel reap the child
    // unasked, and its result would be lost: wait with the default in force
    // (which the child then inherits too).
    struct sigaction child_default {
    }, child_before;
    child_default.sa_handler = SIG_DFL;
    sigemptyset(&child_default.sa_mask);
    ::sigaction(SIGCHLD, &child_default, &child_before);
    host::child_plan plan;
    plan.program = program->fd.get();
    plan.path = host::others_cannot_change_the_way(*file, program->status) ? file->c_str() : nullptr;
    plan.argv = argv.data();
    plan.folder = folder != nullptr ? folder->fd.get() : -1;
    plan.own_group = job.own_group;
    plan.terminal = job.terminal;
    plan.defaults = &host::child_defaults();
    host::child_process child = host::start_child(plan);
    int result = -1;
    int asked = 0;
    if (child.pid > 0) {
        const std::optional<int> status = host::wait_for_program(child, asked);
        // What the start left in the pipe: nothing once the program ran.
        if (status && host::start_error(child) == 0) result = host::scan_result_of(*status);
        if (job.terminal >= 0) host::give_terminal(job.terminal, ::getpgrp());
    }
    ::sigaction(SIGCHLD, &child_before, nullptr);
    host::after_child();
    host::forget_found_objects();
    if (asked != 0) host::end_by_signal(asked);
    return result;
}

}  // namespace dos
