// The memory this process may have: the machine's, or less where its cgroup
// (or one above it) sets memory.max.
#pragma once

namespace fprot::host {

// Bytes; 0 when the machine says nothing of it.
long long memory_allowed();

}  // namespace fprot::host
