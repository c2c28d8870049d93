/*
 * Works out where the user's cache folder belongs, makes it if needed and returns it as an open
 * descriptor. The path is computed first, from the user id and the environment; the folder is then
 * opened, and its owner and mode are read from that descriptor rather than from the path, so the
 * folder checked is the very one returned. A failure gives an empty descriptor and puts the reason
 * in why.
 */
#include "fprot/host/cache_folder.hpp"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace fprot::host {
namespace {

constexpr const char* folder_name = "cadensav";
// With these flags the open fails when the last name is a plain file or a link.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string cache_folder_path(uid_t euid, const char* xdg_cache_home, const char* home) {
    // A relative XDG_CACHE_HOME counts as unset, so the result never depends on the current
    // directory.
    if (absolute(xdg_cache_home)) return std::string(xdg_cache_home) + "/" + folder_name;
    if (euid == 0) return std::string("/var/cache/") + folder_name;
    if (absolute(home)) return std::string(home) + "/.cache/" + folder_name;
    return {};
}

dos::host::owned_fd user_cache_folder(std::string& why) {
    const uid_t euid = ::geteuid();
    const char* home = ::getenv("HOME");
    // With HOME unset or relative, the password database supplies the home folder.
    if (!absolute(home))
        if (const passwd* user = ::getpwuid(euid)) home = user->pw_dir;
    const std::string path = cache_folder_path(euid, ::getenv("XDG_CACHE_HOME"), home);
    if (path.empty()) {
        why = "there is no cache folder: neither XDG_CACHE_HOME nor HOME is set";
        return {};
    }
    const std::string parent = path.substr(0, path.rfind('/'));
    // The folder above is the user's to choose (it may be a link); only a
    // missing one is made, and only one level of it.
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
        why = parent + ": " + std::strerror(errno);
        return {};
    }
    dos::host::owned_fd above(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above || (::mkdirat(above.get(), folder_name, 0700) != 0 && errno != EEXIST)) {
        why = (above ? path : parent) + ": " + std::strerror(errno);
        return {};
    }
    dos::host::owned_fd folder(::openat(above.get(), folder_name, folder_flags));
    struct stat st;
    if (!folder || ::fstat(folder.get(), &st) != 0) {
        why = path + ": " + (errno == ELOOP || errno == ENOTDIR ? "it is no folder" : std::strerror(errno));
        return {};
    }
    if (st.st_uid != euid) {
        why = path + ": it is another user's";
        return {};
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = path + ": others may write it";
        return {};
    }
    // Modes writable by group or others have been refused by now, so this narrows milder ones,
    // such as 0755, to 0700.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0) {
        why = path + ": " + std::strerror(errno);
        return {};
    }
    return folder;
}

}  // namespace fprot::host
