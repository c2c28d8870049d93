// Which file systems the walk goes into. Never a pseudo file system (the
// kernel's views of itself: proc, sysfs, devtmpfs, cgroups, autofs and the
// like), whose files are no content and may block or go on for ever; a
// network or FUSE file system only when the setting FPROT_FILE_SYSTEMS names
// its class, since its server or daemon answers when it pleases (a user's
// FUSE daemon can hold root's scan) and a scan of every workstation would
// read the file server's shares many times over. Every other file system is
// local and walked: disks, removable media, tmpfs, and FUSE over a block
// device (fuseblk: ntfs-3g and the like), whose daemon root starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fprot {

enum class file_system_class { local, pseudo, network, fuse };

// By the type /proc/self/mountinfo gives ("nfs4", "fuse.sshfs").
file_system_class class_of(std::string_view type);

// The classes walked besides the local ones.
struct walked_classes {
    bool network = false;
    bool fuse = false;
};

// FPROT_FILE_SYSTEMS: a comma list of "network" and "fuse", without regard
// to case or blanks; the words that are neither, as written.
struct walked_classes_setting {
    walked_classes walked;
    std::vector<std::string> unknown;
};
walked_classes_setting read_walked_classes(std::string_view setting);

// Why a file system of this type is passed over, as the listing says it ("a
// network file system (nfs4)"); nothing when it is walked.
std::optional<std::string> why_passed_over(std::string_view type, walked_classes walked);

}  // namespace fprot
