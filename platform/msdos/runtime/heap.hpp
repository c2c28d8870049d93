// The runtime's allocator and its way out when the program cannot go on.
#pragma once

#include <cstddef>

namespace msdos {

// nullptr when no free block is large enough.
void* allocate(std::size_t n);
void release(void* p);

// Writes "<what>" to standard error and ends the program with errorlevel 255,
// as an uncaught exception ends it on the other hosts.
[[noreturn]] void fail(const char* what);

}  // namespace msdos
