// How many unchanged files a run checks again although nothing says they
// changed: every file at least once a period, spread over the runs, each run
// taking the longest-unchecked files in proportion to the time since the
// previous run (a run a day after the last, with a week's period, takes about
// a seventh). A period of 0 takes every file.
#pragma once

#include <cstddef>

namespace fprot {

std::size_t recheck_share(std::size_t files, long long since_previous_ns, long long period_ns);

}  // namespace fprot
