// Starting a program by its path where no one but root and the running user
// can change what the path names.
#include "platform/posix/path_start.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "platform/posix/host.hpp"
#include "platform/posix/mount_table.hpp"

namespace dos::host {
namespace {

bool trusted(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// No one but root and the running user can rename, remove or replace an
// entry of this folder that has this status.
bool entry_kept(const struct stat& folder, const struct stat& entry) {
    if (!trusted(folder.st_uid)) return false;
    if (!others_may_write(folder)) return true;
    // In a sticky folder only the folder's owner and the entry's may.
    return (folder.st_mode & S_ISVTX) != 0 && trusted(entry.st_uid);
}

// The object's file system keeps its owners and modes itself: its mount
// (by the id the kernel gives the object) is known and of no other kind.
bool owners_kept_here(int fd, const std::vector<mount_entry>& mounts) {
    struct statx status;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0 ||
        (status.stx_mask & STATX_MNT_ID) == 0)
        return false;
    for (const mount_entry& mount : mounts)
        if (mount.id == status.stx_mnt_id) return !owners_told_by_others(mount.type);
    return false;
}

}  // namespace

bool others_cannot_change_the_way(const std::string& path, const struct stat& file) {
    if (path.empty() || path.front() != '/') return false;
    const std::optional<std::vector<mount_entry>> mounts = current_mounts();
    if (!mounts) return false;
    owned_fd here(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat here_status {};
    if (!here || ::fstat(here.get(), &here_status) != 0 || !owners_kept_here(here.get(), *mounts)) return false;
    const std::vector<std::string> names = host_components(path);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "..") return false;
        const int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC | (i + 1 < names.size() ? O_DIRECTORY : 0);
        owned_fd next(::openat(here.get(), names[i].c_str(), flags));
        struct stat next_status {};
        if (!next || ::fstat(next.get(), &next_status) != 0 || S_ISLNK(next_status.st_mode) ||
            !entry_kept(here_status, next_status) || !owners_kept_here(next.get(), *mounts))
            return false;
        here = std::move(next);
        here_status = next_status;
    }
    return S_ISREG(here_status.st_mode) && here_status.st_dev == file.st_dev && here_status.st_ino == file.st_ino;
}

bool path_still_names(const char* path, int fd) {
    struct open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int reopened = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
    if (reopened < 0) return false;
    struct stat now {
    }, started{};
    const bool same = ::fstat(reopened, &now) == 0 && ::fstat(fd, &started) == 0 && now.st_dev == started.st_dev &&
                      now.st_ino == started.st_ino;
    ::close(reopened);
    return same;
}

}  // namespace dos::host
