/*
 * Works out the thread count from text and numbers passed in, reading no file itself. The quota
 * read_cpu_max parses becomes whole cores in cores_of, by which thread_count can only lower the
 * affinity's count. Text that does not fit gives no value, and without a quota the affinity alone
 * decides.
 */
#include "fprot/thread_count.hpp"

#include <algorithm>

#include "fprot/settings.hpp"

namespace fprot {

std::optional<cpu_quota> read_cpu_max(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    // "max" is refused here for not being digits, which makes no limit come out as no quota.
    const std::optional<long long> quota = positive_number(text.substr(0, blank));
    const std::optional<long long> period = positive_number(text.substr(blank + 1));
    if (!quota || !period) return std::nullopt;
    return cpu_quota{*quota, *period};
}

std::optional<std::string> cgroup_v2_path(std::string_view text) {
    constexpr std::string_view v2 = "0::";
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(v2)) continue;
        const std::string_view path = line.substr(v2.size());
        if (!path.starts_with('/')) return std::nullopt;
        // Each name of the path a cgroup's own: none that climbs or stays.
        for (std::size_t at = 1; at <= path.size();) {
            const std::size_t next = std::min(path.find('/', at), path.size());
            const std::string_view name = path.substr(at, next - at);
            // An empty name passes only at the very end, so "/" and "/a/" are taken but "/a//b" is
            // not.
            if (name == ".." || name == "." || (name.empty() && next != path.size())) return std::nullopt;
            at = next + 1;
        }
        return std::string(path);
    }
    return std::nullopt;
}

long long cores_of(const cpu_quota& quota) {
    // A quota of 150000 in a period of 100000 gives 1 and a remainder, so 2 cores.
    return std::max(1LL, quota.quota_us / quota.period_us + (quota.quota_us % quota.period_us != 0 ? 1 : 0));
}

long long thread_count(long long affinity, std::optional<cpu_quota> quota, long long requested) {
    // A requested number overrides affinity and quota alike; only max_threads bounds it.
    if (requested > 0) return std::min(requested, max_threads);
    // An unknown affinity, 0, counts as one core.
    long long cores = std::max(1LL, affinity);
    if (quota) cores = std::min(cores, cores_of(*quota));
    return std::min(cores, default_thread_limit);
}

}  // namespace fprot
