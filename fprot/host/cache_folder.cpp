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

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder the suite's own goes in, and whether it may be made.
std::string base_folder(bool& make) {
    make = true;
    const char* xdg = ::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    make = false;
    if (::geteuid() == 0) return "/var/cache";
    make = true;
    const char* home = ::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* self = ::getpwuid(::geteuid());
        home = self != nullptr ? self->pw_dir : nullptr;
    }
    return home != nullptr ? std::string(home) + "/.cache" : std::string();
}

}  // namespace

dos::host::owned_fd user_cache_folder(std::string& why) {
    bool make = false;
    const std::string base = base_folder(make);
    if (base.empty()) {
        why = "the user has no home folder";
        return {};
    }
    if (make) ::mkdir(base.c_str(), 0700);
    dos::host::owned_fd parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
        why = base + ": " + std::strerror(errno);
        return {};
    }
    ::mkdirat(parent.get(), "cadensav", 0700);
    dos::host::owned_fd folder(::openat(parent.get(), "cadensav", folder_flags));
    struct stat st;
    if (!folder || ::fstat(folder.get(), &st) != 0) {
        why = base + "/cadensav: " + std::strerror(errno);
        return {};
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        why = base + "/cadensav is not the user's own";
        return {};
    }
    return folder;
}

}  // namespace fprot::host
