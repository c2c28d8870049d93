/*
 * Starts a daemon that mounts a file system on a folder, and at the end detaches the mount before
 * killing and reaping the daemon.
 */
#include "harness/fuse_mount.hpp"

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness/process.hpp"

namespace e2e {

fuse_mount::fuse_mount(const std::string& script, std::vector<std::string> words, const std::string& mount_point)
    : mount_point_(mount_point) {
    const std::string python = "/usr/bin/python3";
    words.insert(words.begin(), {python, script});
    std::vector<char*> argv;
    // argv points into words, which must not change from here on.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Taken before the fork: a mount shows later as a different device number on the same path.
    struct stat before {};
    ::stat(mount_point.c_str(), &before);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::execv(python.c_str(), argv.data());
        ::_exit(127);
    }
    // A failed fork or a timeout only leaves mounted_ false.
    mounted_ = pid_ > 0 && eventually([&] {
                   struct stat now {};
                   return ::stat(mount_point.c_str(), &now) == 0 && now.st_dev != before.st_dev;
               });
}

// MNT_DETACH takes the mount away even while files in it are open.
fuse_mount::~fuse_mount() {
    ::umount2(mount_point_.c_str(), MNT_DETACH);
    // Its end also ends every request it left unanswered.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace e2e
