/*
 * Keeps a mount tree in step with the kernel's table and answers from it whether a mount is passed
 * over. passed_over_of() refreshes the tree itself; the const questions by path use it as last
 * read, so a caller that needs current answers calls refresh() first. The verdict on a mount's
 * type is left to why_passed_over(), with the classes given at construction.
 */
#include "fprot/posix/mounts.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/dos_path.hpp"

namespace fprot::host {
namespace {

constexpr const char* unknown_mount = "a mount point not in the mount table";

// The id of the mount an open descriptor lies on, from its fdinfo; nothing
// when it cannot be told.
std::optional<unsigned long long> mount_id_of(int fd) {
    const handle info(::open(("/proc/self/fdinfo/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
    char text[512];
    const ssize_t n = info ? ::read(info.get(), text, sizeof text - 1) : -1;
    if (n <= 0) return std::nullopt;
    text[n] = '\0';
    // The newline ties the match to the start of a line; the 8 skips "\nmnt_id:" itself.
    const char* field = std::strstr(text, "\nmnt_id:");
    if (field == nullptr) return std::nullopt;
    char* end = nullptr;
    const unsigned long long id = std::strtoull(field + 8, &end, 10);
    return end != field + 8 ? std::optional(id) : std::nullopt;
}

std::string last_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

walk_mounts::walk_mounts(walked_classes walked)
    : walked_(walked), watch_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {
    // Read only after watch_ is open, so that a mount made in between is still flagged.
    read();
}

void walk_mounts::read() { tree_ = mount_tree(dos::host::current_mounts().value_or(std::vector<mount_entry>{})); }

void walk_mounts::refresh() {
    // The timeout of 0 makes this a check without waiting.
    pollfd changed{watch_.get(), POLLPRI, 0};
    if (watch_ && ::poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR)) != 0) read();
}

std::optional<std::string> walk_mounts::passed_over_at(const std::string& path) const {
    const mount_entry* m = tree_.at(path);
    return m != nullptr ? why_passed_over(m->type, walked_) : std::nullopt;
}

std::optional<std::string> walk_mounts::passed_over_holding(const std::string& path) const {
    for (const mount_entry* m : tree_.chain(path))
        if (auto why = why_passed_over(m->type, walked_)) return why;
    return std::nullopt;
}

std::optional<std::string> walk_mounts::passed_over_named(const std::string& folder, std::string_view dos_name) const {
    const std::string wanted = dos::path::upper_case(dos::cp437::to_utf8(dos_name));
    for (const mount_entry* m : tree_.in_folder(folder))
        if (dos::path::upper_case(last_name(m->mount_point)) == wanted)
            if (auto why = why_passed_over(m->type, walked_)) return why;
    return std::nullopt;
}

std::optional<std::string> walk_mounts::passed_over_of(int fd) {
    refresh();
    const std::optional<unsigned long long> id = mount_id_of(fd);
    if (!id) return unknown_mount;
    const mount_entry* m = tree_.by_id(*id);
    if (m == nullptr) {
        // The mount may have come after the refresh, so one more read is tried before giving up.
        read();
        m = tree_.by_id(*id);
    }
    if (m == nullptr) return unknown_mount;
    return why_passed_over(m->type, walked_);
}

std::string current_path_of(int fd) {
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    // readlink ends the text with no null, hence the length from n; a pipe's or socket's target
    // does not begin with a slash and gives "".
    if (n <= 0 || path[0] != '/') return "";
    return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace fprot::host
