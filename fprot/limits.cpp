/*
 * Rewrites the engine's alert for a limit into a not_whole verdict:
 * "Heuristics.Limits.Exceeded.MaxFileSize" becomes "file size".
 */
#include "fprot/limits.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace fprot {

verdict past_limit(verdict v) {
    constexpr std::string_view prefix = "Heuristics.Limits.Exceeded.";
    if (v.what != verdict::kind::found || v.detail.compare(0, prefix.size(), prefix) != 0) return v;
    std::string_view limit = std::string_view(v.detail).substr(prefix.size());
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> names = {{
        {"MaxFileSize", "file size"},
        {"MaxScanSize", "scan size"},
        {"MaxRecursion", "recursion"},
        {"MaxFiles", "files per archive"},
        {"MaxScanTime", "scan time"},
    }};
    // A limit the table lacks keeps the engine's own name. Only the start is compared, so a known
    // name with something after it still matches.
    std::string which(limit);
    for (const auto& [engine_name, shown] : names)
        if (limit.substr(0, engine_name.size()) == engine_name) {
            which = shown;
            break;
        }
    return {verdict::kind::not_whole, which};
}

}  // namespace fprot
