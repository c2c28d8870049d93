// DOS paths and host paths side by side, through the objects found beneath
// the drive folders.
#include "platform/host_paths.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/host.hpp"

namespace dos::host_paths {

place host_place_of(std::string_view dos_path) {
    const host::found_object* object = host::find_object(dos_path);
    place p;
    if (object == nullptr) return p;
    if (object->what == host::object_state::unreachable) p.what = place::state::unreachable;
    if (object->what != host::object_state::exists) return p;
    char path[4096];
    const ssize_t n = ::readlink(host::descriptor_path(object->fd).c_str(), path, sizeof path - 1);
    if (n <= 0 || path[0] != '/') return p;
    p.what = place::state::exists;
    p.host_path.assign(path, static_cast<std::size_t>(n));
    p.is_folder = S_ISDIR(object->status.st_mode);
    return p;
}

std::optional<std::string> dos_path_of(const std::string& host_path) { return host::dos_form_for_showing(host_path); }

std::vector<drive_folder> drive_folders() {
    std::vector<drive_folder> folders;
    for (auto& [drive, folder] : host::mapped_folders()) folders.push_back({drive, folder});
    return folders;
}

std::vector<folder_entry> folder_entries(int fd) {
    std::vector<folder_entry> entries;
    alignas(dirent64) static char block[8192];
    long n;
    while ((n = ::syscall(SYS_getdents64, fd, block, sizeof block)) > 0) {
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(block + at);
            at += e->d_reclen;
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            entries.push_back({std::string(name), e->d_type});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

}  // namespace dos::host_paths
