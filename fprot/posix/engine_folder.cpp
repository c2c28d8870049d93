#include "fprot/posix/engine_folder.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "fprot/host.hpp"
#include "fprot/posix/entry_lookup.hpp"
#include "platform/host_paths.hpp"
#include "platform/posix/fault_hook.hpp"

namespace fprot::host {
namespace {

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::string_view run_prefix = "run.";
constexpr const char* lock_name = "lock";
constexpr const char* engine_name = "engine";
// Folders within folders the engine may make, and the removal enters.
constexpr int removal_depth = 16;

std::string random_name() {
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    static const char digits[] = "0123456789abcdef";
    std::string name(run_prefix);
    for (unsigned char b : bytes) {
        name += digits[b >> 4];
        name += digits[b & 15];
    }
    return name;
}

bool still_linked(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// A folder in the folder open as fd, entered only where no mount is crossed
// and no link followed: a name that is a mount point, even a bind mount of
// the same file system, is left as it is.
handle open_subfolder(int fd, const char* name) {
    handle sub(open_in_folder(fd, name, O_RDONLY | O_DIRECTORY));
    struct stat here, there;
    if (sub && (::fstat(fd, &here) != 0 || ::fstat(sub.get(), &there) != 0 || here.st_dev != there.st_dev)) sub.reset();
    return sub;
}

// Empties the folder open as fd: every name that is no folder is unlinked
// (that never follows a link); a folder is emptied and removed only when it
// is owner's, the making of whoever owns the folder above it.
void empty(int fd, uid_t owner, int depth) {
    for (const auto& entry : dos::host_paths::folder_entries(fd)) {
        const char* name = entry.name.c_str();
        if (::unlinkat(fd, name, 0) == 0 || errno != EISDIR || depth == 0) continue;
        const handle sub = open_subfolder(fd, name);
        struct stat st;
        if (sub && ::fstat(sub.get(), &st) == 0 && st.st_uid == owner) {
            empty(sub.get(), owner, depth - 1);
            ::unlinkat(fd, name, AT_REMOVEDIR);
        }
    }
}

// Removes the run folder open as run, named name in cache: the engine's
// folder with what its owner made in it, whoever that is (the engine's user,
// or this user's own when the run was killed before handing it over), the
// rest, and then the folder itself, only if the name still leads to it.
void remove_run(int cache, const std::string& name, int run) {
    if (const handle engine = open_subfolder(run, engine_name)) {
        struct stat st;
        if (::fstat(engine.get(), &st) == 0) empty(engine.get(), st.st_uid, removal_depth);
        ::unlinkat(run, engine_name, AT_REMOVEDIR);
    }
    empty(run, ::geteuid(), removal_depth);
    struct stat held, named;
    if (::fstat(run, &held) == 0 && ::fstatat(cache, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlinkat(cache, name.c_str(), AT_REMOVEDIR);
}

// Takes a run folder's lock without waiting: a lock file that is missing is
// made, so that a folder left before its lock was made is taken too. Its
// maker makes the lock with O_EXCL, and so never shares one taken this way.
handle take_lock(int run) {
    handle lock(::openat(run, lock_name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st;
    if (!lock || ::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode) || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 ||
        !still_linked(lock.get()))
        return {};
    return lock;
}

// Removes the run folders in cache whose lock no run holds: runs that were
// killed. The cache folder is the user's alone, so each is one of the user's
// own runs; a folder of another owner, or one a mount stands on, is left.
void remove_dead_runs(int cache) {
    for (const auto& entry : dos::host_paths::folder_entries(cache)) {
        if (entry.name.compare(0, run_prefix.size(), run_prefix) != 0) continue;
        const handle run = open_subfolder(cache, entry.name.c_str());
        struct stat st;
        if (!run || ::fstat(run.get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        const handle lock = take_lock(run.get());
        if (lock) remove_run(cache, entry.name, run.get());
    }
}

}  // namespace

result<void> engine_folder::make(uid_t owner, gid_t group) {
    result<folder> cache = cache_folder();
    if (!cache) return cache.fault();
    cache_ = std::move(cache->fd);
    remove_dead_runs(cache_.get());
    // A name taken, or a folder another run took for a dead one before its
    // lock was held, is passed over.
    for (int tries = 0; tries < 8; ++tries)
        if (make_run_folder(owner, group)) return {};
    const failure why =
        failed(std::string("no folder for the engine could be made in the cache folder: ") + std::strerror(errno));
    cache_.reset();
    return why;
}

bool engine_folder::make_run_folder(uid_t owner, gid_t group) {
    name_ = random_name();
    if (name_.empty() || ::mkdirat(cache_.get(), name_.c_str(), 0700) != 0) return false;
    run_.reset(::openat(cache_.get(), name_.c_str(), folder_flags));
    if (run_) lock_.reset(::openat(run_.get(), lock_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const bool held =
        lock_ && ::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0 && still_linked(lock_.get()) && still_linked(run_.get());
    struct stat st;
    if (held && ::mkdirat(run_.get(), engine_name, 0700) == 0) {
        engine_.reset(::openat(run_.get(), engine_name, folder_flags));
        if (engine_ && ::fstat(engine_.get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700 &&
            (owner == st.st_uid || dos::host::faulty::fchown(engine_.get(), owner, group) == 0)) {
            return true;
        }
    }
    // What was made of it goes again, unless another run took it first; the
    // cause stays in errno.
    const int error = errno;
    if (held) remove_run(cache_.get(), name_, run_.get());
    engine_.reset();
    lock_.reset();
    run_.reset();
    errno = error;
    return false;
}

void engine_folder::remove() {
    if (!engine_) return;
    engine_.reset();
    remove_run(cache_.get(), name_, run_.get());
    lock_.reset();
    run_.reset();
    cache_.reset();
}

}  // namespace fprot::host
