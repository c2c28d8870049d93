/*
 * Writes and checks the checksum line through one function, line_for, so that both sides agree on
 * its exact bytes. The digest covers what follows the line's end, not the line itself.
 */
#include "fprot/metrics_checksum.hpp"

#include <cstdio>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace fprot::metrics {
namespace {

constexpr std::string_view prefix = "# checksum xxh3-64 ";

std::string line_for(std::string_view body) {
    // Sixteen hex digits, padded with zeros, and the closing null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(XXH3_64bits(body.data(), body.size())));
    return std::string(prefix) + hex + "\n";
}

}  // namespace

std::string with_checksum(std::string_view text) { return line_for(text).append(text); }

std::string checksum_damage(std::string_view text) {
    if (text.substr(0, prefix.size()) != prefix) return {};
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return "it is cut short in its checksum";
    if (line_for(text.substr(end + 1)) != text.substr(0, end + 1)) return "its checksum does not match";
    return {};
}

}  // namespace fprot::metrics
