/*
 * Works out a memory limit from what the process holds now and what its threads may need, and sets
 * it as RLIMIT_DATA. The present use is part of the sum, so the database must be loaded before the
 * call.
 */
#include "fprot/engine/memory_bound.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace fprot::engine {
namespace {

constexpr long long per_thread = 256LL << 20;

// VmData of /proc/self/status, in bytes; 0 when it cannot be read.
long long data_now() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmData:") {
            long long kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

}  // namespace

result<long long> bound_memory(long long asked, long long threads, long long max_filesize) {
    if (asked <= 0 || max_filesize <= 0) return 0LL;
    // With 1000 MiB in use, 4 threads and a 100 MiB file limit the floor is 1000 + 4 * 356 = 2424
    // MiB, so 2048 MiB asked becomes 2424.
    const long long bound = std::max(asked, data_now() + (per_thread + max_filesize) * std::max(1LL, threads));
    const rlimit limit{static_cast<rlim_t>(bound), static_cast<rlim_t>(bound)};
    if (::setrlimit(RLIMIT_DATA, &limit) != 0) return failed("the engine's memory could not be bounded");
    return bound;
}

}  // namespace fprot::engine
