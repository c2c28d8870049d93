// Termination requests for the front end (SIGTERM, SIGHUP and the other
// signals of platform/posix/termination_signals.hpp, as for the scheduler):
// held back and read from a descriptor, so that every wait of the scan sees
// them, passes them on to the engine as SIGTERM and ends the scan with its own
// errorlevel. A request the caller chose to ignore (nohup) stays ignored.
#pragma once

#include <signal.h>

namespace fprot::host {

// Starts holding the requests back; a descriptor that is readable once one
// came (-1 when none can be had).
int watch_termination();

// The descriptor watch_termination gave, for a wait to watch beside its own.
int watch_descriptor();

// SIGTERM once a request came, whichever signal it was: the signal to pass on
// to the engine. 0 before; does not wait.
int termination_seen();

// The signal mask a started engine is to run with: the requests no longer held.
const sigset_t& engine_signal_mask();

}  // namespace fprot::host
