#include "fprot/host/tree_walk.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/host_paths.hpp"

namespace fprot::host {
namespace {

constexpr std::array<std::string_view, 4> pseudo_folders = {"/proc", "/sys", "/dev", "/run"};

std::string joined(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

struct walker {
    gathered& into;
    const std::function<bool()>& stop;
    long looked = 0;

    void folder(int fd, const std::string& path) {
        for (const dos::host_paths::folder_entry& e : dos::host_paths::folder_entries(fd)) {
            if (++looked % 256 == 0 && stop()) return;
            unsigned char type = e.type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            const std::string child = joined(path, e.name);
            if (type == DT_REG) {
                into.files.push_back(child);
            } else if (type == DT_DIR) {
                if (std::find(pseudo_folders.begin(), pseudo_folders.end(), child) != pseudo_folders.end()) continue;
                const int sub = ::openat(fd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) {
                    into.problems.push_back({child, std::strerror(errno), errno == EACCES});
                    continue;
                }
                folder(sub, child);
                ::close(sub);
            }
            // Links, devices, pipes and sockets are no files to scan.
        }
    }
};

}  // namespace

void gather(const std::string& top, gathered& into, const std::function<bool()>& stop) {
    struct stat st;
    if (::lstat(top.c_str(), &st) != 0) {
        into.problems.push_back({top, std::strerror(errno), errno == EACCES});
        return;
    }
    if (S_ISREG(st.st_mode)) {
        into.files.push_back(top);
        return;
    }
    if (!S_ISDIR(st.st_mode)) return;
    const int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        into.problems.push_back({top, std::strerror(errno), errno == EACCES});
        return;
    }
    walker w{into, stop};
    w.folder(fd, top);
    ::close(fd);
}

}  // namespace fprot::host
