#include "fprot/posix/memory_allowed.hpp"

#include <algorithm>
#include <fstream>
#include <string>

namespace fprot::host {
namespace {

// MemTotal of /proc/meminfo, in bytes.
long long machine_memory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long kib = 0;
    while (meminfo >> key >> kib) {
        if (key == "MemTotal:") return kib * 1024;
        meminfo.ignore(256, '\n');
    }
    return 0;
}

// The smallest limit of a cgroup hierarchy's file along the process's
// cgroup path and those above it; 0 where none sets one ("max", or
// version 1's page-rounded largest number).
long long smallest_limit(const std::string& root, std::string path, const std::string& file) {
    if (path.find("..") != std::string::npos) return 0;
    long long smallest = 0;
    for (;;) {
        std::ifstream limit(root + path + "/" + file);
        long long bytes = 0;
        if (limit >> bytes && bytes > 0 && bytes < (1LL << 62))
            smallest = smallest == 0 ? bytes : std::min(smallest, bytes);
        if (path.empty() || path == "/") break;
        path.erase(path.rfind('/'));
    }
    return smallest;
}

// The process's cgroup memory limit: version 2's memory.max, or version 1's
// memory controller's limit; 0 where none is set.
long long cgroup_memory() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    long long smallest = 0;
    const auto take = [&](long long bytes) {
        if (bytes > 0) smallest = smallest == 0 ? bytes : std::min(smallest, bytes);
    };
    while (std::getline(groups, line)) {
        if (line.starts_with("0::")) take(smallest_limit("/sys/fs/cgroup", line.substr(3), "memory.max"));
        const std::size_t v1 = line.find(":memory:");
        if (v1 != std::string::npos)
            take(smallest_limit("/sys/fs/cgroup/memory", line.substr(v1 + 8), "memory.limit_in_bytes"));
    }
    return smallest;
}

}  // namespace

long long memory_allowed() {
    const long long machine = machine_memory(), group = cgroup_memory();
    return group > 0 && (machine == 0 || group < machine) ? group : machine;
}

}  // namespace fprot::host
