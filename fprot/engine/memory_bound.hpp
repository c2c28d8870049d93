// The engine's memory bounded once its database is loaded: RLIMIT_DATA,
// which holds its heap and private mappings: libclamav's allocations, the
// scanning threads' stacks, and each file being scanned, which libclamav
// maps whole into private memory and pages in as it reads. Past it an
// allocation fails, and libclamav says it is out of memory for that file.
#pragma once

#include "fprot/result.hpp"

namespace fprot::engine {

// The bound asked (bytes; 0: none), raised to a floor of what the loaded
// database takes already and, for each scanning thread, 256 MiB and the
// largest file it may be given (max_filesize; 0, no largest: no bound), so
// that a file the engine may scan is never refused its mapping. The bound
// set, or 0 for none.
result<long long> bound_memory(long long asked, long long threads, long long max_filesize);

}  // namespace fprot::engine
