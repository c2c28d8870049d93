/*
 * Looks up one name of an open folder and sorts it into seen, gone, failed or passed over.
 * look_at_entry asks the mount table by path first, then opens the name without crossing a mount;
 * only EXDEV sends it on to look_across, which refreshes the walk_mounts it shares with the
 * caller. An open's result goes to seen, which reads errno when it gets no descriptor, so no call
 * that may change errno can come between the two.
 */
#include "fprot/posix/entry_lookup.hpp"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fprot::host {
namespace {

// Cleared at the first ENOSYS and not set again, so a kernel without openat2 is not asked for each
// name.
bool have_openat2 = true;

entry_sight passed_over(std::string path, std::string why) {
    entry_sight s;
    s.what = entry_sight::result::passed_over;
    s.path = std::move(path);
    s.why = std::move(why);
    return s;
}

entry_sight failed(int error) {
    entry_sight s;
    s.what = error == ENOENT ? entry_sight::result::gone : entry_sight::result::failed;
    s.error = error;
    return s;
}

// What the open descriptor is (errno from its open when there is none).
entry_sight seen(handle fd) {
    if (!fd) return failed(errno);
    entry_sight s;
    if (::fstat(fd.get(), &s.st) != 0) return failed(errno);
    s.what = entry_sight::result::seen;
    s.fd = std::move(fd);
    return s;
}

// The kernel found a mount at the name: the table, read again, by the path
// the folder has now; then, across the mount, by the mount reached.
entry_sight look_across(int folder, const std::string& name, const std::string& path, walk_mounts& mounts) {
    mounts.refresh();
    const std::string now = current_path_of(folder);
    // The root is dropped before the slash is added: the name mnt in / gives /mnt, not //mnt.
    const std::string here = now.empty() ? path : (now == "/" ? "" : now) + "/" + name;
    if (auto why = mounts.passed_over_at(here)) return passed_over(here, *why);
    handle fd(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd)
        if (auto why = mounts.passed_over_of(fd.get())) return passed_over(here, *why);
    // With no descriptor the mount check above was skipped, so errno is still openat's.
    return seen(std::move(fd));
}

}  // namespace

int open_in_folder(int folder, const std::string& name, int flags) {
    if (have_openat2) {
        open_how how{};
        how.flags = static_cast<unsigned long long>(flags | O_NOFOLLOW | O_CLOEXEC);
        how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
        const long fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
        // Errors other than ENOSYS, EXDEV among them, go to the caller with errno untouched.
        if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
        have_openat2 = false;
    }
    return ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

entry_sight look_at_entry(int folder, const std::string& name, const std::string& path, walk_mounts& mounts) {
    if (auto why = mounts.passed_over_at(path)) return passed_over(path, *why);
    handle fd(open_in_folder(folder, name, O_PATH));
    if (!fd && errno == EXDEV) return look_across(folder, name, path, mounts);
    return seen(std::move(fd));
}

}  // namespace fprot::host
