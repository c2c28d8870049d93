/*
 * Works out where the user's cache folder lies, makes what is missing and opens it. The path is
 * chosen first, from the environment and the user database; after that the folder is reached
 * through its parent's descriptor and checked through its own, so a name that changes meanwhile
 * does not alter what was checked.
 */
#include "fprot/posix/cache_folder.hpp"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fprot/host.hpp"
#include "fprot/posix/host_errors.hpp"
#include "fprot/posix/own_folder.hpp"

namespace fprot::host {
namespace {

constexpr const char* folder_name = "cadensav";
// O_NOFOLLOW refuses a link in the folder's own place.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

failure at(const std::string& path, failure f) { return {f.what, path + ": " + f.why}; }

}  // namespace

// A relative path counts as unset. Root's HOME is not looked at, so one kept from another user
// does not matter.
std::string cache_folder_path(uid_t euid, const char* xdg_cache_home, const char* home) {
    if (absolute(xdg_cache_home)) return std::string(xdg_cache_home) + "/" + folder_name;
    if (euid == 0) return std::string("/var/cache/") + folder_name;
    if (absolute(home)) return std::string(home) + "/.cache/" + folder_name;
    return {};
}

result<folder> cache_folder() {
    const uid_t euid = ::geteuid();
    const char* home = ::getenv("HOME");
    // The user database stands in for a HOME that is missing or relative.
    if (!absolute(home))
        if (const passwd* user = ::getpwuid(euid)) home = user->pw_dir;
    const std::string path = cache_folder_path(euid, ::getenv("XDG_CACHE_HOME"), home);
    if (path.empty()) return failed("there is no cache folder: neither XDG_CACHE_HOME nor HOME is set");
    const std::string parent = path.substr(0, path.rfind('/'));
    // The folder above is the user's to choose (it may be a link); only a
    // missing one is made, and only one level of it.
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return at(parent, last_failure());
    const handle above(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above) return at(parent, last_failure());
    if (::mkdirat(above.get(), folder_name, 0700) != 0 && errno != EEXIST) return at(path, last_failure());
    handle fd(::openat(above.get(), folder_name, folder_flags));
    if (!fd)
        return errno == ELOOP || errno == ENOTDIR ? failed(failure::kind::not_a_file, path + ": it is no folder")
                                                  : at(path, last_failure());
    // Ownership is settled before the mode is touched.
    if (const auto why = why_not_own_folder(fd.get())) return at(path, *why);
    struct stat st;
    // The mask takes in the setgid and sticky bits, so a folder of mode 02700 is set to 0700 too.
    if (::fstat(fd.get(), &st) != 0 || ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0))
        return at(path, last_failure());
    return folder{std::move(fd), path};
}

}  // namespace fprot::host
