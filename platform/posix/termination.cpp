// Termination requests (SIGTERM, SIGHUP and the other signals of
// termination_signals.hpp) and the wake-up pipe of the waits.
//
// The handler only notes the request, passes SIGTERM on to a program that
// runs, whatever the signal was, and writes a byte to a pipe; every wait and
// write loop of the platform watches that pipe (or is interrupted, since the
// handler does not restart calls) and then ends the process by the signal
// outside the handler: the exit-time list runs, the output is flushed and the
// console put back, so a read-only log gets its attribute back, a started
// program is not left behind, and a write under way is finished or undone
// first. A further request only hurries that along: the program's grace time
// ends at once. The process never ends from the handler itself, which could
// not do any of that safely.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos.hpp"
#include "platform/posix/host.hpp"
#include "platform/posix/termination_signals.hpp"

namespace dos::host {
namespace {

volatile sig_atomic_t requested_signal = 0;
volatile sig_atomic_t ending = 0;
volatile sig_atomic_t repeated = 0;        // a further request came after the first
volatile sig_atomic_t forward_target = 0;  // a started program's pid or -group, 0 when none runs
int wake_pipe[2] = {-1, -1};

void wake() {
    if (wake_pipe[1] < 0) return;
    const int saved = errno;
    const char byte = 1;
    (void)::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

void on_termination_request(int signal_number) {
    if (requested_signal != 0) {
        repeated = 1;
        wake();
        return;
    }
    requested_signal = signal_number;
    // A started program is asked at once, so that the wait for it ends.
    if (forward_target != 0) {
        ::kill(static_cast<pid_t>(forward_target), SIGTERM);
        ::kill(static_cast<pid_t>(forward_target), SIGCONT);
    }
    wake();
}

// The signal the process ends by for a request: the request's own, unless
// its default would leave a core dump (SIGXCPU), which a request is not.
int ending_signal(int requested) { return requested == SIGXCPU ? SIGTERM : requested; }

}  // namespace

long long now_ms() {
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void watch_termination_requests() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    struct sigaction sa {};
    sa.sa_handler = on_termination_request;
    sigemptyset(&sa.sa_mask);
    for_each_termination_signal([&](int s) { sigaddset(&sa.sa_mask, s); });
    sa.sa_flags = 0;  // no SA_RESTART: a blocked write or read returns, and its loop looks
    for_each_termination_signal([&](int s) {
        // A signal the caller left ignored (nohup) stays ignored.
        struct sigaction before;
        if (::sigaction(s, &sa, &before) == 0 && before.sa_handler == SIG_IGN) ::sigaction(s, &before, nullptr);
    });
}

int wake_fd() {
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    return wake_pipe[0];
}

void drain_wakes() {
    char bytes[64];
    if (wake_pipe[0] >= 0)
        while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {}
}

int termination_requested() { return requested_signal; }

bool termination_repeated() { return repeated != 0; }

bool termination_underway() { return ending != 0; }

void end_if_termination_requested() {
    if (requested_signal != 0 && !ending) end_by_signal(requested_signal);
}

void end_by_signal(int requested) {
    const int signal_number = ending_signal(requested);
    ending = 1;
    run_exit_functions();
    flush_output();
    restore_console(true);
    ::signal(signal_number, SIG_DFL);
    sigset_t just_it;
    sigemptyset(&just_it);
    sigaddset(&just_it, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &just_it, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

wake_reason wait_for(int fd, int timeout_ms) {
    watch_termination_requests();
    const int wake = wake_fd();
    const long long deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    for (;;) {
        if (requested_signal != 0 && !ending) return wake_reason::woken;
        int left = -1;
        if (deadline >= 0) {
            const long long remaining = deadline - now_ms();
            left = remaining > 0 ? static_cast<int>(remaining) : 0;
        }
        pollfd p[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = ::poll(p, fd >= 0 ? 2 : 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return wake_reason::timed_out;
        if (n == 0) return wake_reason::timed_out;
        if (fd >= 0 && p[1].revents != 0) return wake_reason::readable;
        if (p[0].revents & POLLIN) {
            drain_wakes();
            return wake_reason::woken;
        }
    }
}

void nap(int timeout_ms) {
    watch_termination_requests();
    pollfd p = {wake_fd(), POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) > 0) drain_wakes();
}

void forward_termination_to(pid_t target) {
    // A request that came before is passed on now; the handler is held back
    // meanwhile, so that it is passed on once.
    sigset_t requests, before;
    sigemptyset(&requests);
    for_each_termination_signal([&](int s) { sigaddset(&requests, s); });
    ::sigprocmask(SIG_BLOCK, &requests, &before);
    forward_target = static_cast<sig_atomic_t>(target);
    if (target != 0 && requested_signal != 0) {
        ::kill(target, SIGTERM);
        ::kill(target, SIGCONT);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace dos::host
