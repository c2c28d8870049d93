// The metrics of one run: every configured log and front-end file read as
// its owner would have written it, none of them stopping the others.
#pragma once

#include <vector>

#include "cadensav-metrics/config.hpp"
#include "cadensav-metrics/exposition.hpp"

namespace metrics {

// Each file that cannot be used is reported (report_error) and shows in the
// log states, or, for a front-end file, in cadensav_frontend_file_left_out;
// the others are counted as usual.
std::vector<metric_family> collect(const sources& configured);

}  // namespace metrics
