// The front end's termination requests on the host (fprot/host.hpp says
// what they are): held back and read from a signalfd, which every wait of the
// scan watches beside its own, and passed on to the engine as SIGTERM.
#pragma once

#include <signal.h>

namespace fprot::host {

// The descriptor watch_termination made, readable once a request came (-1
// when none could be had).
int watch_descriptor();

// The signal mask a started engine is to run with: the requests no longer held.
const sigset_t& engine_signal_mask();

}  // namespace fprot::host
