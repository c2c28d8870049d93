/*
 * Ties the memory of clean files to open files by comparing size and times. candidate_of() takes
 * down the facts before the engine reads, known_unchanged() holds them against the stored entry,
 * and remember_clean() looks at the file again afterwards before it records anything.
 */
#include "fprot/remembering.hpp"

namespace fprot {
namespace {

bool same_facts(const host::file_facts& a, const host::file_facts& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtime_ns == b.mtime_ns &&
           a.ctime_ns == b.ctime_ns;
}

bool same_facts(const memory_entry& a, const memory_entry& b) {
    return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns;
}

}  // namespace

std::optional<clean_candidate> candidate_of(const host::opened_file& file, const host::walked_file& walked,
                                            host::file_systems& systems) {
    const std::optional<host::memory_key> key = host::memory_key_of(file, walked, systems);
    if (!key) return std::nullopt;
    // The candidate needs a handle of its own, as the one in file may be moved away to the engine
    // before remember_clean() looks.
    clean_candidate c{host::second_handle(file.fd), file.facts, {}};
    if (!c.look) return std::nullopt;
    c.entry.key = key->file;
    c.entry.folder = key->folder;
    c.entry.size = file.facts.size;
    c.entry.mtime_ns = file.facts.mtime_ns;
    c.entry.ctime_ns = file.facts.ctime_ns;
    return c;
}

const memory_entry* known_unchanged(const clean_memory& memory, const clean_candidate& c) {
    const memory_entry* known = memory.find(c.entry.key);
    return known != nullptr && same_facts(*known, c.entry) && !memory.due(known->key) ? known : nullptr;
}

void remember_clean(clean_memory& memory, const clean_candidate& c, std::uint64_t database,
                    std::int64_t settled_before_ns) {
    const std::optional<host::file_facts> after = host::facts_of(c.look);
    // A change time equal to the limit is too late: with a limit of 940, a file changed at 939 is
    // recorded and one changed at 940 is not.
    if (!after || !same_facts(c.before, *after) || c.before.ctime_ns >= settled_before_ns) return;
    memory_entry e = c.entry;
    e.database = database;
    e.checked_ns = host::now_ns();
    memory.record(e);
}

}  // namespace fprot
