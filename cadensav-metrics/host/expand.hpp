// The files a configured glob names.
#pragma once

#include <string>
#include <vector>

namespace metrics::host {

// A glob whose last component is a plain name names that file in every
// folder the rest matches, there or not (so that a home without its log is
// seen as one whose log is missing); a glob with wildcards in its last
// component names the files that match. Sorted.
std::vector<std::string> expand_glob(const std::string& pattern);

}  // namespace metrics::host
