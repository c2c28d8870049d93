// How many scanning threads the engine runs: one for each core the process
// may use, at most default_thread_limit, unless FPROT_THREADS names the
// number itself (at most max_threads). The cores it may use are those of its
// CPU affinity, fewer when its cgroup's cpu.max quota allows less CPU time:
// quota / period cores, rounded up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fprot {

inline constexpr long long default_thread_limit = 8;
inline constexpr long long max_threads = 64;

// A cgroup's cpu.max: quota microseconds of CPU time in each period.
struct cpu_quota {
    long long quota_us = 0;
    long long period_us = 0;
};

// The text of cpu.max, "QUOTA PERIOD" with a line end; none for "max" (no
// limit) and for any text not of that form.
std::optional<cpu_quota> read_cpu_max(std::string_view text);

// The process's place in the cgroup v2 tree from /proc/self/cgroup's
// "0::/PATH" line: the path below the tree's root ("/" for the root); none
// without such a line, or for a path that leaves the tree ("..").
std::optional<std::string> cgroup_v2_path(std::string_view text);

// The cores a quota allows, rounded up; at least 1.
long long cores_of(const cpu_quota& quota);

// affinity: the CPUs the process may run on (0: not known); quota: the
// tightest cpu.max over its cgroup and those above it; requested:
// FPROT_THREADS (0: not set).
long long thread_count(long long affinity, std::optional<cpu_quota> quota, long long requested);

}  // namespace fprot
