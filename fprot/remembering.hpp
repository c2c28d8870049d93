// The rules of remembering clean files: which open file the memory may know
// again (one on a file system whose change times only the kernel sets), when
// a known one is passed over unread (the same content by its handle, size
// and times, and not due for a check again), and when a clean check is
// recorded (the file did not change while the engine read it, and had been
// left alone for the settle time before).
#pragma once

#include <cstdint>
#include <optional>

#include "fprot/clean_memory.hpp"
#include "fprot/host.hpp"

namespace fprot {

// A file handed to the engine that may be remembered as clean: a handle of
// its own for the look after the engine's read, and what was seen before.
struct clean_candidate {
    host::handle look;
    host::file_facts before;
    memory_entry entry;
};

// What the memory would know the open file by; nothing where it may not.
std::optional<clean_candidate> candidate_of(const host::opened_file& file, const host::walked_file& walked,
                                            host::file_systems& systems);

// The memory's entry for the file when it may be passed over unread: the
// same content as when it was checked, and not due for a check again.
const memory_entry* known_unchanged(const clean_memory& memory, const clean_candidate& c);

// Records a clean check of the candidate with the database, when the file
// is as it was before the engine read it and had settled by settled_before_ns.
void remember_clean(clean_memory& memory, const clean_candidate& c, std::uint64_t database,
                    std::int64_t settled_before_ns);

}  // namespace fprot
