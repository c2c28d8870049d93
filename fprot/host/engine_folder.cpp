#include "fprot/host/engine_folder.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/host_paths.hpp"

namespace fprot::host {
namespace {

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Folders within folders the engine may make, and the removal enters.
constexpr int removal_depth = 16;

std::string random_name() {
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    static const char digits[] = "0123456789abcdef";
    std::string name = "fprot-engine.";
    for (unsigned char b : bytes) {
        name += digits[b >> 4];
        name += digits[b & 15];
    }
    return name;
}

// Empties the folder open as fd: every name that is no folder is unlinked
// (that never follows a link); a folder is emptied and removed only when it
// is owner's, the engine's own making.
void empty(int fd, uid_t owner, int depth) {
    for (const auto& entry : dos::host_paths::folder_entries(fd)) {
        const char* name = entry.name.c_str();
        if (::unlinkat(fd, name, 0) == 0 || errno != EISDIR || depth == 0) continue;
        const int sub = ::openat(fd, name, folder_flags);
        if (sub < 0) continue;
        struct stat st;
        if (::fstat(sub, &st) == 0 && st.st_uid == owner) {
            empty(sub, owner, depth - 1);
            ::unlinkat(fd, name, AT_REMOVEDIR);
        }
        ::close(sub);
    }
}

}  // namespace

bool engine_folder::make(uid_t owner, gid_t group, std::string& why) {
    const char* tmpdir = ::getenv("TMPDIR");
    const std::string where = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
    parent_ = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_ < 0) {
        why = where + ": " + std::strerror(errno);
        return false;
    }
    // A name another user made first is passed over, never used.
    for (int tries = 0; tries < 8 && fd_ < 0; ++tries) {
        name_ = random_name();
        if (name_.empty() || ::mkdirat(parent_, name_.c_str(), 0700) != 0) continue;
        fd_ = ::openat(parent_, name_.c_str(), folder_flags);
        struct stat st;
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700 &&
            (owner == st.st_uid || ::fchown(fd_, owner, group) == 0)) {
            owner_ = owner;
            return true;
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    why = "no temporary folder could be made in " + where;
    ::close(parent_);
    parent_ = -1;
    return false;
}

void engine_folder::remove() {
    if (fd_ < 0) return;
    empty(fd_, owner_, removal_depth);
    // Only the folder made here, should its name have been taken over since.
    struct stat held, named;
    if (::fstat(fd_, &held) == 0 && ::fstatat(parent_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
    ::close(fd_);
    ::close(parent_);
    fd_ = parent_ = -1;
}

}  // namespace fprot::host
