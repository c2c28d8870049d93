/*
 * Tells whether a path, a DOS name in a folder or an open descriptor lies on a mount the walk
 * passes over, and why. The answers come from table_, parsed from mountinfo; file_ stays open so
 * that refresh() can ask the kernel whether the table changed and read it again only then. The
 * path and name queries use the table as last read, so call refresh() before them;
 * passed_over_of() does so itself.
 */
#include "fprot/host/mounts.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/cp437.hpp"
#include "platform/dos_path.hpp"

namespace fprot::host {
namespace {

constexpr const char* mountinfo_path = "/proc/self/mountinfo";
constexpr const char* unknown_mount = "a mount point not in the mount table";

std::string read_whole(int fd) {
    std::string text;
    char block[65536];
    // Back to the start, since the same descriptor is read again after each change. If that fails
    // the text is empty.
    if (::lseek(fd, 0, SEEK_SET) != 0) return text;
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(n));
    return text;
}

// The id of the mount an open descriptor lies on; -1 when it cannot be told.
long mount_id_of(int fd) {
    const dos::host::owned_fd info(::open(("/proc/self/fdinfo/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
    if (!info) return -1;
    const std::string text = read_whole(info.get());
    // The newline ties the match to the start of a line. The pattern is 8 characters long, hence
    // the 8 below: "mnt_id:" followed by a tab and 29 gives 29, and no digits give -1.
    const std::size_t at = text.find("\nmnt_id:");
    if (at == std::string::npos) return -1;
    char* end = nullptr;
    const long id = std::strtol(text.c_str() + at + 8, &end, 10);
    return end != text.c_str() + at + 8 ? id : -1;
}

std::string last_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::string read_mountinfo() {
    const dos::host::owned_fd fd(::open(mountinfo_path, O_RDONLY | O_CLOEXEC));
    return fd ? read_whole(fd.get()) : std::string();
}

walk_mounts::walk_mounts(walked_classes walked) : walked_(walked), file_(::open(mountinfo_path, O_RDONLY | O_CLOEXEC)) {
    read();
}

void walk_mounts::read() { table_ = mount_table(mount_entries(file_ ? read_whole(file_.get()) : std::string())); }

void walk_mounts::refresh() {
    // A timeout of 0 never waits. Linux marks an open mountinfo with POLLPRI and POLLERR once the
    // mounts have changed.
    pollfd changed{file_.get(), POLLPRI, 0};
    if (file_ && ::poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR)) != 0) read();
}

std::optional<std::string> walk_mounts::passed_over_at(const std::string& path) const {
    const mount_entry* m = table_.at(path);
    return m != nullptr ? why_passed_over(m->type, walked_) : std::nullopt;
}

std::optional<std::string> walk_mounts::passed_over_holding(const std::string& path) const {
    // One passed-over mount anywhere in the chain is enough, even when the others are walked.
    for (const mount_entry* m : table_.chain(path))
        if (auto why = why_passed_over(m->type, walked_)) return why;
    return std::nullopt;
}

std::optional<std::string> walk_mounts::passed_over_named(const std::string& folder, std::string_view dos_name) const {
    // Both names are compared in upper case and UTF-8, so the DOS name NET finds a mount point
    // /mnt/net.
    const std::string wanted = dos::path::upper_case(dos::cp437::to_utf8(dos_name));
    for (const mount_entry* m : table_.in_folder(folder))
        if (dos::path::upper_case(last_name(m->mount_point)) == wanted)
            if (auto why = why_passed_over(m->type, walked_)) return why;
    return std::nullopt;
}

std::optional<std::string> walk_mounts::passed_over_of(int fd) {
    refresh();
    const long id = mount_id_of(fd);
    const mount_entry* m = table_.by_id(id);
    // A valid id missing from the table may be a mount made since the refresh, so the table is
    // read once more. If it is still missing, the file is passed over as unknown, not let through.
    if (m == nullptr && id >= 0) {
        read();
        m = table_.by_id(id);
    }
    if (m == nullptr) return unknown_mount;
    return why_passed_over(m->type, walked_);
}

std::string current_path_of(int fd) {
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    // Descriptors without a path, such as pipes, read as "pipe:[...]" and give an empty string.
    if (n <= 0 || path[0] != '/') return "";
    return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace fprot::host
