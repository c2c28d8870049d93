/*
 * Compares the device numbers entry by entry in table order and moves the source out of the first
 * match.
 */
#include "fprot/posix/mount_source.hpp"

#include "platform/posix/mount_table.hpp"

namespace fprot {

std::optional<std::string> mount_source(std::string_view mountinfo, unsigned major, unsigned minor) {
    for (dos::host::mount_entry& entry : dos::host::mount_entries(mountinfo))
        if (entry.major == major && entry.minor == minor) return std::move(entry.source);
    return std::nullopt;
}

}  // namespace fprot
