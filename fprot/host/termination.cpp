/*
 * Blocks the termination signals and reads them through a signalfd; watch_termination must run
 * first, since the other functions hand out what it stored.
 */
#include "fprot/host/termination.hpp"

#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/posix/termination_signals.hpp"

namespace fprot::host {
namespace {

int request_fd = -1;
int seen = 0;
sigset_t mask_for_engine;

}  // namespace

int watch_termination() {
    sigset_t watched;
    sigemptyset(&watched);
    dos::host::for_each_termination_signal([&](int s) {
        struct sigaction now;
        if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&watched, s);
    });
    ::sigprocmask(SIG_BLOCK, &watched, &mask_for_engine);
    // Made after the block, so a signal arriving in between waits to be read here instead of
    // ending the process.
    request_fd = ::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
    return request_fd;
}

int watch_descriptor() { return request_fd; }

int termination_seen() {
    // Reading takes the signal off the descriptor, so the answer is kept in seen for later calls.
    if (seen == 0 && request_fd >= 0) {
        signalfd_siginfo info;
        // Whichever signal asked, the engine is asked with SIGTERM.
        if (::read(request_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) seen = SIGTERM;
    }
    return seen;
}

const sigset_t& engine_signal_mask() { return mask_for_engine; }

}  // namespace fprot::host
