// The scan's file systems on the host (fprot/host.hpp): the mount table as
// the walk asks it, and each file system's facts once a run.
#pragma once

#include "fprot/host.hpp"
#include "fprot/posix/file_facts.hpp"
#include "fprot/posix/mounts.hpp"

namespace fprot::host {

struct file_systems {
    walk_mounts mounts;
    file_system_cache facts;
};

// Where the walk found a file: the folder it holds open and the file's name
// in it, and an O_PATH descriptor of the file where the kernel has openat2.
struct walk_place {
    const handle& folder;
    const handle& entry;
};

}  // namespace fprot::host
