/*
 * Settles the engine's timeout and its shares of disk and memory before it runs, and afterwards
 * rereads its verdicts in that light. The flags bound_engine leaves in engine_bounds tell
 * within_bounds whether a limit was the user's own or one imposed here.
 */
#include "fprot/engine_bounds.hpp"

#include <algorithm>
#include <string_view>

namespace fprot {

long long default_engine_timeout_ms(long long max_scantime_ms) { return std::max(180000LL, max_scantime_ms + 60000LL); }

std::optional<std::string> settle_engine_timeout(settings& s) {
    const long long asked = s.engine_timeout_ms;
    const long long fallback = default_engine_timeout_ms(s.max_scantime_ms);
    // With a scan time of 120 s, 100 s asked is refused and 180 s used; 0 means unset and takes
    // the default without a message.
    if (asked > s.max_scantime_ms) return std::nullopt;
    s.engine_timeout_ms = fallback;
    if (asked == 0) return std::nullopt;
    return "F-PROT: FPROT_ENGINE_TIMEOUT=" + std::to_string(asked / 1000) + " is refused: it must be more than the " +
           std::to_string(s.max_scantime_ms / 1000) + " s the engine may take to scan one file (FPROT_MAX_SCANTIME); " +
           std::to_string(fallback / 1000) + " s is used.";
}

engine_bounds bound_engine(const settings& s, long long free_bytes, long long memory_allowed) {
    // An unknown memory size of 0 halves to 0, which is no bound.
    engine_bounds b{s.max_filesize, s.max_scansize, false, memory_allowed / 2};
    if (free_bytes < 0) return b;
    // Never below a floor: on a file system with less room than that, the
    // engine's writes fail, and the file is not scanned, an error.
    const long long per_file = std::max(min_file_bound, free_bytes / 4 / std::max(1LL, s.threads) / 2);
    // A limit of 0 means none, so it does not count as small enough. With 8 GiB free and 4 threads
    // per_file is 8 GiB / 4 / 4 / 2 = 256 MiB.
    if (b.max_filesize > 0 && b.max_filesize <= per_file) return b;
    b.max_filesize = per_file;
    b.max_scansize = b.max_scansize > 0 ? std::min(b.max_scansize, b.max_filesize) : b.max_filesize;
    b.space_bound = true;
    return b;
}

verdict within_bounds(verdict v, const engine_bounds& b) {
    constexpr std::string_view size_limits[] = {"Heuristics.Limits.Exceeded.MaxFileSize",
                                                "Heuristics.Limits.Exceeded.MaxScanSize"};
    // Without space_bound the size limit is the one the user set, and its alert stays a finding.
    if (b.space_bound && v.what == verdict::kind::found)
        for (const std::string_view limit : size_limits)
            if (v.detail.starts_with(limit)) return {verdict::kind::not_whole, "temporary space"};
    if (b.max_memory > 0 && v.what == verdict::kind::error && says_out_of_memory(v.detail))
        return {verdict::kind::not_whole, "memory"};
    return v;
}

}  // namespace fprot
