// DOS paths and host paths side by side, through the objects found beneath
// the drive folders.
#include "platform/host_paths.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/host.hpp"

namespace dos::host_paths {

// The host path is read back from the object's open descriptor, not pieced together from names, so
// links are already followed in it.
place host_place_of(std::string_view dos_path) {
    const host::found_handle object = host::find_object(dos_path);
    place p;
    if (object == nullptr) return p;
    if (object->what == host::object_state::unreachable) p.what = place::state::unreachable;
    if (object->what != host::object_state::exists) return p;
    char path[4096];
    const ssize_t n = ::readlink(host::descriptor_path(object->fd.get()).c_str(), path, sizeof path - 1);
    // readlink writes no ending NUL, so the length n bounds the text. A result that does not begin
    // with "/" is no path, and p then keeps its default state.
    if (n <= 0 || path[0] != '/') return p;
    p.what = place::state::exists;
    p.host_path.assign(path, static_cast<std::size_t>(n));
    p.is_folder = S_ISDIR(object->status.st_mode);
    return p;
}

std::optional<std::string> dos_path_of(const std::string& host_path) { return host::dos_form_for_showing(host_path); }

// Keeps the host's names byte for byte, where dos_path_of may put a "?" for a character.
std::optional<exact_dos_path> exact_dos_path_of(const std::string& host_path) {
    auto on_drive = host::drive_and_host_names(host_path);
    if (!on_drive) return std::nullopt;
    return exact_dos_path{on_drive->first, std::move(on_drive->second)};
}

namespace {

using refusal = report_file::refusal;

report_file refused(refusal why, int error = 0) { return {-1, why, error}; }

// Anyone but the running user may write the folder: its owner, or others.
bool anyone_else_may_write(const struct stat& folder) {
    // A folder of another user counts even with mode 0755, since its owner can add and swap names
    // in it.
    return folder.st_uid != ::geteuid() || host::others_may_write(folder);
}

// Character device 1,3 is /dev/null on Linux; the number is compared, so the name it was reached
// by does not matter.
bool is_null_device(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3); }

// Opens (creating it with mode 0600) the regular file leaf in folder and
// empties it, once the descriptor shows it may be written.
report_file open_regular_in(int folder, const std::string& leaf) {
    struct stat folder_status;
    if (::fstat(folder, &folder_status) != 0) return refused(refusal::host_error, errno);
    // Emptied only after the checks: O_TRUNC would cut a file that is then refused.
    host::owned_fd fd(
        ::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    // With O_NOFOLLOW, ELOOP means that the leaf itself is a link. O_NONBLOCK makes a FIFO without
    // a reader fail here instead of waiting.
    if (!fd) return errno == ELOOP ? refused(refusal::no_such_place) : refused(refusal::host_error, errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return refused(refusal::not_a_file);
    // Run as user 1000 in a root-owned folder of mode 1777, a file of user 1001 is refused, while
    // one of user 1000 or root passes if it has a single link. A second link could be a file
    // elsewhere that the truncation below would empty.
    if (anyone_else_may_write(folder_status) &&
        (st.st_nlink > 1 || (st.st_uid != ::geteuid() && st.st_uid != folder_status.st_uid)))
        return refused(refusal::not_trusted);
    if (::ftruncate(fd.get(), 0) != 0) return refused(refusal::host_error, errno);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    // The caller owns the descriptor from here on and must close it.
    return {fd.release(), refusal::none, 0};
}

report_file open_report(const host::found_object& object) {
    if (object.what == host::object_state::unreachable) return refused(refusal::unreachable, EACCES);
    if (object.what == host::object_state::exists) {
        // The null device is opened as found, without the folder checks, creation or truncation
        // that a regular file goes through.
        if (is_null_device(object.status)) {
            const int fd = ::open(host::descriptor_path(object.fd.get()).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            return fd >= 0 ? report_file{fd, refusal::none, 0} : refused(refusal::host_error, errno);
        }
        if (!S_ISREG(object.status.st_mode)) return refused(refusal::not_a_file);
    } else if (!object.folder_found) {
        return refused(refusal::no_such_place);
    }
    // The last name is split off: {"LOGS", "run.txt"} gives the folder {"LOGS"} and the leaf
    // "run.txt". Opening the folder afresh with open_real refuses a link put on the way since the
    // look-up.
    host::real_path folder_path = object.real;
    folder_path.pop_back();
    const host::owned_fd folder = host::open_real(object.drive, folder_path, O_PATH | O_DIRECTORY);
    if (!folder) return refused(errno == EACCES ? refusal::unreachable : refusal::host_error, errno);
    return open_regular_in(folder.get(), object.real.back());
}

}  // namespace

// The cache is dropped after a refusal too, because the open may have created the file before a
// later step failed.
report_file create_report_file(std::string_view dos_path) {
    const host::found_handle object = host::find_object(dos_path);
    const report_file opened = object != nullptr ? open_report(*object) : refused(refusal::no_such_place);
    // The name may stand for a file now.
    host::forget_found_objects();
    return opened;
}

std::vector<drive_folder> drive_folders() {
    std::vector<drive_folder> folders;
    for (auto& [drive, folder] : host::mapped_folders()) folders.push_back({drive, folder});
    return folders;
}

// Reads from the descriptor's current position and leaves it at the end, so a second call needs a
// rewind first. The static block is shared by all calls, so two threads must not run this at once.
std::vector<folder_entry> folder_entries(int fd) {
    std::vector<folder_entry> entries;
    alignas(dirent64) static char block[8192];
    long n;
    while ((n = ::syscall(SYS_getdents64, fd, block, sizeof block)) > 0) {
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(block + at);
            // Records vary in length. The step comes before the test for "." and "..", or continue
            // would loop on the same record forever.
            at += e->d_reclen;
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            entries.push_back({std::string(name), e->d_type});
        }
    }
    // The kernel gives entries in no useful order; this sorts by byte value, so "B" comes before
    // "a".
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

}  // namespace dos::host_paths
