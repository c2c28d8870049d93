/*
 * Turns termination signals into a descriptor to wait on. watch_termination() comes first: it
 * blocks the signals, saves the earlier mask for the engine and opens the signalfd the others use.
 */
#include "fprot/posix/termination.hpp"

#include <sys/signalfd.h>
#include <unistd.h>

#include "fprot/host.hpp"
#include "platform/posix/termination_signals.hpp"

namespace fprot::host {
namespace {

// The process's own: one watch for the whole run, as the signals are the process's.
handle requests;
bool seen = false;
sigset_t mask_for_engine;

}  // namespace

void watch_termination() {
    sigset_t watched;
    sigemptyset(&watched);
    dos::host::for_each_termination_signal([&](int s) {
        struct sigaction now;
        // A signal already ignored, as SIGHUP is under nohup, stays ignored.
        if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&watched, s);
    });
    ::sigprocmask(SIG_BLOCK, &watched, &mask_for_engine);
    requests.reset(::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC));
}

int watch_descriptor() { return requests.get(); }

bool termination_requested() {
    if (!seen && requests) {
        signalfd_siginfo info;
        // The read takes the signal off the descriptor, so seen must remember it for later calls.
        seen = ::read(requests.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info);
    }
    return seen;
}

const sigset_t& engine_signal_mask() { return mask_for_engine; }

}  // namespace fprot::host
