// Content the engine did not scan whole: ClamAV's alert for a limit it hit
// (Heuristics.Limits.Exceeded.*) is neither clean nor suspicious, but a file
// not scanned whole, with the limit that stopped it.
#pragma once

#include "fprot/engine_reply.hpp"

namespace fprot {

// The verdict as the user is to see it: a limit's alert becomes not_whole,
// its detail the limit ("file size", "scan size", "recursion", "files per
// archive", ...); every other verdict is left as it is.
verdict past_limit(verdict v);

}  // namespace fprot
