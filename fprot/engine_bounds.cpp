#include "fprot/engine_bounds.hpp"

#include <algorithm>

namespace fprot {

long long default_engine_timeout_ms(long long max_scantime_ms) {
    return std::max(180000LL, max_scantime_ms + 60000LL);
}

std::optional<std::string> settle_engine_timeout(settings& s) {
    const long long asked = s.engine_timeout_ms;
    const long long fallback = default_engine_timeout_ms(s.max_scantime_ms);
    if (asked > s.max_scantime_ms) return std::nullopt;
    s.engine_timeout_ms = fallback;
    if (asked == 0) return std::nullopt;
    return "F-PROT: FPROT_ENGINE_TIMEOUT=" + std::to_string(asked / 1000) +
           " is refused: it must be more than the " + std::to_string(s.max_scantime_ms / 1000) +
           " s the engine may take to scan one file (FPROT_MAX_SCANTIME); " + std::to_string(fallback / 1000) +
           " s is used.";
}

}  // namespace fprot
