// How many walked files the scan may hold open (fprot/host.hpp's
// room_for_open_files()). The soft limit on descriptors is often 1,024
// for the sake of select(), which the front end does not use: it is raised
// toward the hard limit as far as the held files need.
#include <sys/resource.h>

#include <algorithm>

#include "fprot/host.hpp"

namespace fprot::host {

std::size_t room_for_open_files(std::size_t wanted) {
    // Each held file with its second handle, and room for the rest of the
    // scan: the walk's folders, the engine's files in flight, the report.
    constexpr rlim_t per_file = 2, margin = 256;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const rlim_t needed = static_cast<rlim_t>(wanted) * per_file + margin;
    if (limit.rlim_cur < needed) {
        rlimit raised = limit;
        raised.rlim_cur = std::min(needed, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return wanted;
    return limit.rlim_cur <= margin ? 0 : std::min<std::size_t>(wanted, (limit.rlim_cur - margin) / per_file);
}

}  // namespace fprot::host
