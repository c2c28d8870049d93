// Runs a program and sends it a signal as it makes its Nth system call, so
// that a test can end a run at every step it takes, one run a step:
//
//   signal_at_call N SIGNAL PROGRAM [ARGUMENTS...]
//
// The program is traced until that call (the first call after its exec is
// call 1), then left to itself with the signal pending, so that it meets the
// signal in that call or on its way back from it. This stand-in ends as the
// program ended: by the same signal, or with its exit code; a program that
// makes fewer than N calls simply runs to its end.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int end_as(int status) {
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// Steps the traced program from call to call; at the Nth call's entry the
// signal is sent and the program let go. The status it ended with, or -1.
int trace_to_call(pid_t child, long n, int signal_number) {
    int status = 0;
    // Stopped at its exec.
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return status;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    long calls = 0;
    bool at_entry = false;
    int pass_on = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, pass_on) != 0) return -1;
        if (::waitpid(child, &status, 0) != child) return -1;
        if (WIFEXITED(status) || WIFSIGNALED(status)) return status;
        pass_on = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass_on = WSTOPSIG(status);  // a signal of its own: delivered as untraced
            continue;
        }
        at_entry = !at_entry;
        if (at_entry && ++calls == n) {
            ::kill(child, signal_number);
            ::ptrace(PTRACE_DETACH, child, nullptr, 0);
            if (::waitpid(child, &status, 0) != child) return -1;
            return status;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        ::fprintf(stderr, "usage: signal_at_call N SIGNAL PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const long n = ::strtol(argv[1], nullptr, 10);
    const int signal_number = static_cast<int>(::strtol(argv[2], nullptr, 10));
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[3], argv + 3);
        ::_exit(127);
    }
    const int status = trace_to_call(child, n, signal_number);
    return status < 0 ? 2 : end_as(status);
}
