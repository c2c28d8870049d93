// What cadensav-metrics reads, from its configuration file: one absolute
// host glob a line; a glob whose name ends in ".prom" finds the front end's
// metrics files, any other the scheduler's logs. '#' begins a comment line.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace metrics {

inline constexpr std::string_view default_config_path = "/etc/cadensav/metrics.conf";

// What a host without a configuration file reads.
inline constexpr std::string_view default_config_text =
    "/root/F-PROT.!LG\n"
    "/home/*/F-PROT.!LG\n"
    "/var/lib/cadensav/F-PROT.!LG\n"
    "/home/*/.cache/cadensav/fprot.prom\n"
    "/var/cache/cadensav/fprot.prom\n"
    "/var/lib/cadensav/fprot.prom\n";

struct sources {
    std::vector<std::string> log_globs;
    std::vector<std::string> frontend_globs;
};

struct config_error {
    int line;  // 1-based
    std::string reason;
};

std::variant<sources, config_error> read_config(std::string_view text);

}  // namespace metrics
