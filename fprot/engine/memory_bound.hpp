// The engine's memory bounded once its database is loaded: RLIMIT_DATA,
// which holds its heap and private mappings (libclamav's allocations and
// the scanning threads' stacks; the files it scans are mapped read-only and
// not counted). Past it an allocation fails, and libclamav says it is out
// of memory for that file.
#pragma once

#include "fprot/result.hpp"

namespace fprot::engine {

// The bound asked (bytes; 0: none), raised to a floor of what the loaded
// database takes already and 256 MiB for each scanning thread. The bound
// set, or 0 for none.
result<long long> bound_memory(long long asked, long long threads);

}  // namespace fprot::engine
