// The mounts of the process's mount namespace, from the text of
// /proc/self/mountinfo: where each file system begins, of what type and from
// what source. The walk learns from it where a mount is, and of what kind,
// without asking the mounted file system anything; and where a file
// system's st_dev names no block device (btrfs, zfs give each subvolume or
// dataset a device number of its own), its mount's source names the device
// it lives on, so that the change-time rule can judge it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fprot {

struct mount_entry {
    long id = 0;
    long parent = 0;
    unsigned major = 0, minor = 0;
    std::string mount_point;  // octal escapes undone, as the path reaches it
    std::string type;         // "ext4", "fuse.sshfs"
    std::string source;       // octal escapes undone
};

// Every whole line, in the order the kernel lists them; a line cut short is
// left out.
std::vector<mount_entry> mount_entries(std::string_view mountinfo);

// The source of the first mount whose major:minor is the one given; none
// when no line is of it.
std::optional<std::string> mount_source(std::string_view mountinfo, unsigned major, unsigned minor);

// The mounts as a path meets them, the way the kernel follows them: from the
// namespace's root mount down, at each mount point only a mount on the one
// reached so far, the top one where several are stacked. A mount that a
// later one hides is met by no path.
class mount_table {
public:
    explicit mount_table(std::vector<mount_entry> entries = {});

    // The mounts a path (absolute, without links) passes through, from the
    // root mount to the one it lies on; none when the table has no root.
    std::vector<const mount_entry*> chain(std::string_view path) const;
    // The mount whose root the path is; nothing when it is no mount point.
    const mount_entry* at(const std::string& path) const;
    const mount_entry* by_id(long id) const;
    // The mount points met one name below a folder.
    std::vector<const mount_entry*> in_folder(const std::string& folder) const;

private:
    std::vector<mount_entry> entries_;
    std::unordered_multimap<std::string, std::size_t> by_point_;
};

}  // namespace fprot
