// The front end's fprot.prom, read back: its samples, each checked against
// what the front end writes (fprot/metrics_names.hpp), before they are copied.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace metrics {

struct frontend_sample {
    std::string metric;  // one of fprot::metrics::all_metrics
    std::string target;  // each control byte a '?' (fprot::metrics::label_text)
    std::string result;  // empty unless the metric has the result label
    std::string value;   // the number as written
};

struct frontend_refusal {
    int line;  // 1-based
    std::string reason;
};

// The file's samples, or the first line that is not as the front end writes
// one (a value as fprot/metrics_values.hpp says for its metric), or its
// checksum line (fprot/metrics_checksum.hpp) when the rest is not as the
// front end wrote it: a file that is wrong anywhere is not copied at all. Comment and blank lines are passed
// over (HELP and TYPE come from the known metrics instead).
std::variant<std::vector<frontend_sample>, frontend_refusal> read_frontend_file(std::string_view text);

}  // namespace metrics
