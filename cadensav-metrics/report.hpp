// cadensav-metrics's own errors: one line to standard error and the same to
// the system log.
#pragma once

#include <string_view>

namespace metrics {

void report_error(std::string_view text);

}  // namespace metrics
