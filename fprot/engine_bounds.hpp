// What bounds the front end's own engine process: the time it may go
// without any answer before it is taken for stalled (stopped, or stuck in a
// file) and ended, and what it may take of the machine's temporary space
// and memory.
#pragma once

#include <optional>
#include <string>

#include "fprot/engine_reply.hpp"
#include "fprot/settings.hpp"

namespace fprot {

// The time without any answer is always more than the time the engine may
// take to scan one file, so that a file scanned up to that limit is never
// taken for a stall. The bound when FPROT_ENGINE_TIMEOUT is unset: 180 s, or a minute more than
// the scan time where that is longer.
long long default_engine_timeout_ms(long long max_scantime_ms);

// Puts the bound the scan uses in s.engine_timeout_ms: the setting's, or
// the default where it is unset or not more than the scan time. A refused
// setting comes back as the line that says so.
std::optional<std::string> settle_engine_timeout(settings& s);

// What the front end's own engine may take of the machine, from its start:
// at most a quarter of the cache folder's free space for what it unpacks,
// and half the memory the machine or its cgroup allows. libclamav's
// temporary files are bounded by the size of a file it unpacks (the file
// size limit, for each file on each thread; the scan size does not bound
// them), so that limit is lowered to fit half of each thread's share, the
// other half left for what containers within containers keep meanwhile;
// the scan size is kept no larger, so that content past it is said, never
// passed.
inline constexpr long long min_file_bound = 1LL << 20;

struct engine_bounds {
    long long max_filesize = 0, max_scansize = 0;  // as the engine is given them
    bool space_bound = false;                      // lowered to fit the temporary space
    long long max_memory = 0;                      // bytes the engine may take; 0: no bound
};

// free_bytes: the free space of the cache folder's file system (< 0:
// unknown); memory_allowed: the machine's memory or its cgroup's limit,
// the smaller (0: unknown).
engine_bounds bound_engine(const settings& s, long long free_bytes, long long memory_allowed);

// The engine's verdict as the bounds make it: a size limit lowered for the
// temporary space, or memory that ran out under the bound, is content not
// scanned whole, over the "temporary space" or "memory" limit.
verdict within_bounds(verdict v, const engine_bounds& b);

}  // namespace fprot
