// Prometheus's text exposition format, as node_exporter's textfile collector
// reads it: per metric a HELP and a TYPE line, then its samples.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace metrics {

struct label {
    std::string name;
    std::string value;  // UTF-8, unescaped
};

struct sample {
    std::vector<label> labels;
    std::string value;  // a number in the format's notation
};

struct metric_family {
    std::string name;
    std::string type;
    std::string help;
    std::vector<sample> samples;
};

// A label value as the format writes it between quotes: \, " and line ends
// escaped, each other control byte a '?' (fprot::metrics::label_text).
std::string escape_label_value(std::string_view value);

// The families in their order, each with its HELP and TYPE lines even when
// it has no samples, so the file says which metrics it offers.
std::string exposition_text(const std::vector<metric_family>& families);

}  // namespace metrics
