// The host's mounts, from the text of /proc/self/mountinfo: what a folder's
// file system is, where each mount is and on which, and what stands behind
// a mount (its source).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos::host {

// One mount, as a line of mountinfo gives it.
struct mount_entry {
    unsigned long long id = 0;      // the mount's id, as statx gives it (STATX_MNT_ID)
    unsigned long long parent = 0;  // the id of the mount it is mounted on
    unsigned major = 0, minor = 0;  // the device number of its file system
    std::string mount_point;        // where, as this process's paths reach it (octal escapes undone)
    std::string type;               // the file system's type: "ext4", "fuse.sshfs"
    std::string source;             // its source (octal escapes undone): "/dev/sda2", "tank/data"
};

// The mounts of the text, in its order; a line cut short is left out.
std::vector<mount_entry> mount_entries(std::string_view mountinfo);

// The mounts of this process's own view; none when /proc/self/mountinfo
// cannot be read.
std::optional<std::vector<mount_entry>> current_mounts();

// A file system whose owners and modes are what a daemon or another machine
// says they are, not what this kernel keeps: FUSE, a network file system, 9p.
bool owners_told_by_others(std::string_view type);

}  // namespace dos::host
