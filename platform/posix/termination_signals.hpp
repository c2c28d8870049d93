// The signals that ask a program to end, which the scheduler and the front
// end both handle as termination requests: the ones the system sends to end
// a process (SIGTERM, SIGHUP at a hang-up, SIGPWR at a power failure, SIGXCPU
// at a processor time limit), and every other one whose default would end the
// process at once, without a crash behind it: user signals, timers, I/O and
// the real-time signals. A crash signal is not among them; neither are
// SIGINT and SIGQUIT (the keyboard guard's), nor SIGPIPE and SIGXFSZ, which
// the programs ignore so that a failed write says so.
#pragma once

#include <signal.h>

namespace dos::host {

inline constexpr int named_termination_signals[] = {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                                                    SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU};

template <typename Each>
void for_each_termination_signal(Each each) {
    for (int s : named_termination_signals) each(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
}

}  // namespace dos::host
