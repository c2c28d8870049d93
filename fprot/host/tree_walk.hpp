// Walking the tree below a host path, for the files to scan: regular files
// only, no link followed (a link may lead out of the drives), the host's own
// pseudo folders (/proc, /sys, /dev, /run) left out where the root is scanned,
// and no mount entered that the mount table says is passed over (a pseudo,
// network or FUSE file system, as fprot/file_system_classes.hpp says): such a
// mount point is neither opened nor stat-ed (fprot/host/entry_lookup.hpp).
// Every name is looked up in its folder's open descriptor, never by a path
// from the top, so that no folder swapped for a link during the walk leads it
// out: the walk keeps its place on a stack of its own (no recursion), holds a
// bounded number of folders open, and each folder it goes back up to is
// checked to be the one it came down from (device and inode). A folder moved
// during the walk is passed over, with what lies below it, and said; the walk
// goes on with the rest.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

#include "fprot/host/mounts.hpp"

namespace fprot::host {

// A regular file the walk met: its name in the open folder, what the walk
// saw of it then, and its host path (for the user's eyes only); an O_PATH
// descriptor of it where the kernel has openat2 (else -1).
struct walked_file {
    int folder_fd;
    const std::string& name;
    const struct stat& seen;
    const std::string& path;
    int entry_fd = -1;
};

// A mount point the walk did not go into, and why ("a network file system
// (nfs4)").
struct passed_mount {
    std::string path;
    std::string why;
};

struct walk_problem {
    std::string path;
    std::string why;
    bool access_denied = false;  // EACCES: not the user's to read
};

struct walk_calls {
    std::function<void(const walked_file&)> file;
    std::function<void(const walk_problem&)> problem;
    std::function<bool()> stop;  // asked now and then: true breaks the walk off
    // A folder walked to its end (not called for one the walk broke off in).
    std::function<void(int fd, const struct stat& st)> folder_done = nullptr;
    // A mount passed over: the top itself when it lies on one.
    std::function<void(const passed_mount&)> passed_over = nullptr;
};

// Walks the tree below (or at) a host path.
void walk(const std::string& top, const walk_calls& calls, walk_mounts& mounts);

// Opens a walked file for reading, without following a link and without
// blocking, and checks that it is the file the walk saw; -1 with the reason
// in problem otherwise.
int open_walked(const walked_file& f, walk_problem& problem);

}  // namespace fprot::host
