// The runtime's allocator, the memory the program keeps, and its way out
// when it cannot go on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace msdos {

// nullptr when no free block is large enough.
void* allocate(std::size_t n);
void release(void* p);

// The program's memory block (from its PSP) ends at this offset of the data
// segment; DOS has the rest (int 21h AH=4Ah).
void end_block_at(std::uintptr_t data_end);

// Ends the heap headroom bytes above its highest block in use, for good, and
// gives the memory above that back to DOS, for a child to have.
void give_back_unused_memory(std::size_t headroom);

// Writes "<what>" to standard error and ends the program with errorlevel 255,
// as an uncaught exception ends it on the other hosts.
[[noreturn]] void fail(const char* what);

}  // namespace msdos
