// The mount table as the walk asks it, read from /proc/self/mountinfo: a
// mount is known by its mount point's path, or by the mount an open
// descriptor lies on (its id, which /proc/self/fdinfo gives without asking
// the file system), never by a stat or statfs of the mount's root, which
// asks a FUSE daemon or a file server, or triggers an automount. The table
// is read again when the kernel flags the open file: a mount or an unmount
// in the namespace since the last read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fprot/file_system_classes.hpp"
#include "fprot/handle.hpp"
#include "fprot/posix/mount_tree.hpp"

namespace fprot::host {

class walk_mounts {
public:
    explicit walk_mounts(walked_classes walked);

    // Why the mount whose mount point path is, is passed over; nothing when
    // path is no mount point, or one that is walked.
    std::optional<std::string> passed_over_at(const std::string& path) const;
    // Why a path lies on or below a mount passed over (the first on its way
    // from the root); nothing when every mount on the way is walked.
    std::optional<std::string> passed_over_holding(const std::string& path) const;
    // Why a mount point one name below folder whose name matches a DOS name
    // (code page 437, without regard to case) is passed over.
    std::optional<std::string> passed_over_named(const std::string& folder, std::string_view dos_name) const;
    // Why the mount an open object lies on is passed over, by that mount's
    // id; nothing when it is walked. A mount the table does not hold, even
    // when read again, is passed over.
    std::optional<std::string> passed_over_of(int fd);

    // Reads the table again when the namespace's mounts changed since.
    void refresh();

private:
    void read();

    walked_classes walked_;
    handle watch_;  // /proc/self/mountinfo, open: the kernel flags it at a change
    mount_tree tree_;
};

// The path of an open folder as the kernel has it now (after any rename);
// empty when it cannot be told.
std::string current_path_of(int fd);

}  // namespace fprot::host
