// The mounts as a path meets them, the way the kernel follows them: from
// the namespace's root mount down, at each mount point only a mount on the
// one reached so far, the top one where several are stacked. A mount that a
// later one hides is met by no path, and a name that merely begins like a
// mount point's is no mount point. From the lines of /proc/self/mountinfo,
// so that the walk knows where a mount is without looking at it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/posix/mount_table.hpp"

namespace fprot {

using dos::host::mount_entry;

class mount_tree {
public:
    explicit mount_tree(std::vector<mount_entry> entries = {});

    // The mounts a path (absolute, without links) passes through, from the
    // root mount to the one it lies on; none when the table has no root.
    std::vector<const mount_entry*> chain(std::string_view path) const;
    // The mount whose root the path is; nothing when it is no mount point.
    const mount_entry* at(const std::string& path) const;
    const mount_entry* by_id(unsigned long long id) const;
    // The mount points met one name below a folder.
    std::vector<const mount_entry*> in_folder(const std::string& folder) const;

private:
    std::vector<mount_entry> entries_;
    std::unordered_multimap<std::string, std::size_t> by_point_;
};

}  // namespace fprot
