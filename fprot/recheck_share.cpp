/*
 * Scales the number of files by the time passed over the period, to the nearest whole: 100 files,
 * one day of seven, give 14.
 */
#include "fprot/recheck_share.hpp"

#include <cmath>

namespace fprot {

std::size_t recheck_share(std::size_t files, long long since_previous_ns, long long period_ns) {
    // Tested first, so the division below never meets a zero period.
    if (period_ns <= 0 || since_previous_ns >= period_ns) return files;
    if (since_previous_ns <= 0) return 0;
    const double share = static_cast<double>(since_previous_ns) / static_cast<double>(period_ns);
    return static_cast<std::size_t>(std::llround(share * static_cast<double>(files)));
}

}  // namespace fprot
