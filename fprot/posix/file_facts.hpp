// What the host says of an open file that lets the memory of clean files
// know it again without reading it: its file system's identity (f_fsid,
// which stays across reboots where st_dev may not), whether that file system
// keeps change times only the kernel sets, and the file's handle.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "fprot/host.hpp"

namespace fprot::host {

struct file_system_facts {
    std::uint64_t fsid = 0;
    bool trusted = false;  // its change times say every change of content
};

// Each file system once a run, by st_dev.
class file_system_cache {
public:
    const file_system_facts& of(int fd, dev_t device);

private:
    std::unordered_map<dev_t, file_system_facts> known_;
};

// The open file's key: none when the file system gives no handles.
std::optional<file_key> key_of(int fd, std::uint64_t fsid);

std::uint64_t folder_key(std::uint64_t fsid, ino_t inode);

// A stat as the front end's facts.
file_facts facts_of_stat(const struct stat& st);

}  // namespace fprot::host
