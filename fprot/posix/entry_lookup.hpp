// A name in a folder the walk holds open, looked at without entering a file
// system mounted there that the walk passes over. A mount point the mount
// table names is known by its path and not touched at all. Any other name is
// looked up with openat2's RESOLVE_NO_XDEV, which fails with EXDEV before
// the kernel crosses into a mount: so a mount made after the table was read
// (a user's fusermount3 during the scan) or met at a path the table does not
// know (a folder renamed on the way) is found without a request to its file
// system. Only then is the name opened across the mount, as an O_PATH
// descriptor (no open of the file system, no automount), whose mount's id
// tells from the table, read again, what it is; only one the walk goes
// into is looked at further. Where the kernel lacks openat2 the table's
// paths alone keep the walk out.
#pragma once

#include <sys/stat.h>

#include <string>

#include "fprot/handle.hpp"
#include "fprot/posix/mounts.hpp"

namespace fprot::host {

struct entry_sight {
    enum class result { seen, gone, failed, passed_over };
    result what = result::gone;
    struct stat st {};  // seen
    handle fd;          // seen: an O_PATH descriptor of it, where openat2 is there
    int error = 0;      // failed: errno
    std::string path;   // passed over: the mount point's path, as it is now
    std::string why;    // passed over
};

// The name in folder, whose path is path.
entry_sight look_at_entry(int folder, const std::string& name, const std::string& path, walk_mounts& mounts);

// openat that never crosses into a mount (EXDEV when the name is a mount
// point), and never follows a link in the name; plain openat where the
// kernel lacks openat2.
int open_in_folder(int folder, const std::string& name, int flags);

}  // namespace fprot::host
