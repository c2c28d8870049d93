// A folder only the running user may change: the cache folder, and the
// folder FPROT_METRICS_DIR names.
#pragma once

#include <optional>

#include "fprot/result.hpp"

namespace fprot::host {

// Nothing when the open folder is the running user's and no one else may
// write it; else why not (not_trusted: "it is another user's", "others may
// write it").
std::optional<failure> why_not_own_folder(int fd);

}  // namespace fprot::host
