// Starting a child process, signalling it and reaping it.
#include "platform/posix/child_process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/path_start.hpp"

extern char** environ;

namespace dos::host {
namespace {

// The lowest descriptor a starter's descriptor is moved to before the
// program's are put in place, so that none of the program's numbers
// overwrites one still to be handed on.
int handing_floor(const child_plan& plan) {
    int floor = 10;
    for (const auto& [from, to] : plan.descriptors)
        if (to >= floor) floor = to + 1;
    return floor;
}

// Between fork and exec: only async-signal-safe calls from here on.
int above(int fd, int floor) { return fd < 0 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, floor); }

// Starts the file of the descriptor. A script's interpreter is given the
// script as /dev/fd/N, which it opens after the start: for it alone the
// descriptor stays open across the start.
void start_from_descriptor(int program, char** argv) {
    ::execveat(program, "", argv, environ, AT_EMPTY_PATH);
    if (errno == ENOENT && ::fcntl(program, F_SETFD, 0) == 0) ::execveat(program, "", argv, environ, AT_EMPTY_PATH);
}

[[noreturn]] void give_up(int report, int why) {
    (void)::write(report, &why, sizeof why);
    ::_exit(127);
}

[[noreturn]] void become_program(const child_plan& plan, pid_t parent, int report) {
    if (plan.own_group) ::setpgid(0, 0);
    if (plan.terminal >= 0) give_terminal(plan.terminal, ::getpid());
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the starter is gone already
    if (plan.defaults != nullptr)
        for (int s = 1; s < NSIG; ++s)
            if (sigismember(plan.defaults, s) == 1) ::signal(s, SIG_DFL);
    if (plan.mask != nullptr) ::sigprocmask(SIG_SETMASK, plan.mask, nullptr);
    const int floor = handing_floor(plan);
    report = above(report, floor);
    const int program = above(plan.program, floor);
    const int folder = plan.folder ? above(*plan.folder, floor) : -1;
    int moved[16];
    const std::size_t count = plan.descriptors.size() < 16 ? plan.descriptors.size() : 16;
    for (std::size_t i = 0; i < count; ++i) moved[i] = above(plan.descriptors[i].first, floor);
    for (std::size_t i = 0; i < count; ++i)
        if (moved[i] < 0 || ::dup2(moved[i], plan.descriptors[i].second) < 0) give_up(report, errno);
    if (plan.folder && (folder < 0 || ::fchdir(folder) != 0)) give_up(report, folder < 0 ? ENOENT : errno);
    if (plan.path != nullptr && path_still_names(plan.path, program)) ::execve(plan.path, plan.argv, environ);
    start_from_descriptor(program, plan.argv);
    give_up(report, errno);
}

}  // namespace

child_process start_child(const child_plan& plan) {
    child_process child;
    child.own_group = plan.own_group;
    int ends[2];
    if (plan.descriptors.size() > 16 || ::pipe2(ends, O_CLOEXEC) != 0) return child;
    child.start_report.reset(ends[0]);
    const owned_fd write_end(ends[1]);
    const pid_t parent = ::getpid();
    child.pid = ::fork();
    if (child.pid == 0) become_program(plan, parent, write_end.get());
    if (child.pid > 0) {
        // Set here too, so that the group exists whichever of the two runs first.
        if (plan.own_group) ::setpgid(child.pid, child.pid);
        if (plan.terminal >= 0) give_terminal(plan.terminal, child.pid);
    }
    return child;
}

int start_error(child_process& child) {
    if (!child.start_report) return 0;
    int why = 0;
    ssize_t n;
    while ((n = ::read(child.start_report.get(), &why, sizeof why)) < 0 && errno == EINTR) {}
    child.start_report.reset();
    return n == sizeof why ? why : 0;
}

bool child_ended(const child_process& child) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

void signal_child(const child_process& child, int signal_number) {
    if (child.pid <= 0) return;
    auto send = [&](pid_t target) {
        ::kill(target, signal_number);
        if (signal_number != SIGKILL) ::kill(target, SIGCONT);
    };
    if (child.own_group) send(-child.pid);
    // One that left its group is asked apart.
    if (!child_ended(child) && (!child.own_group || ::getpgid(child.pid) != child.pid)) send(child.pid);
}

int reap_child(child_process& child) {
    int status = 0;
    if (child.pid <= 0) return status;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {}
    child.pid = -1;
    return status;
}

void give_terminal(int terminal, pid_t group) {
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    ::tcsetpgrp(terminal, group);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace dos::host
