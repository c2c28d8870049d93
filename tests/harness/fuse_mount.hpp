// A FUSE file system of tests/stand_ins/ (a python3-fusepy script) mounted
// on a folder: its daemon started here and ended by its pid, its mount
// taken away with it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class fuse_mount {
public:
    // Runs the script with the words (which name the mount point among them)
    // and waits until the mount point is a mount.
    fuse_mount(const std::string& script, std::vector<std::string> words, const std::string& mount_point);
    ~fuse_mount();
    fuse_mount(const fuse_mount&) = delete;
    fuse_mount& operator=(const fuse_mount&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::string mount_point_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

}  // namespace e2e
