// Writing the metrics file so that a scrape sees the old file or the new one
// whole, never a part.
#pragma once

#include <string>
#include <string_view>

namespace metrics::host {

// Writes text to a new file in the folder (a name node_exporter does not
// read), mode 0644, flushed to the disk, and renames it to `name`. Empty when
// that worked, otherwise what failed; a failure leaves the old file as it was.
std::string write_whole(const std::string& folder, std::string_view name, std::string_view text);

}  // namespace metrics::host
