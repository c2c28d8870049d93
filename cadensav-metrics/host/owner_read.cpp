#include "cadensav-metrics/host/owner_read.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "platform/posix/owned_fd.hpp"

namespace metrics::host {
namespace {

using dos::host::owned_fd;

// The file-system identity of one user while it lives; root's again after.
// Changing it from root drops the file capabilities too, so the kernel checks
// every permission as for that user.
class acting_as {
public:
    explicit acting_as(const account& who) {
        ::setfsgid(who.gid);
        ::setfsuid(who.uid);
    }
    ~acting_as() {
        ::setfsuid(::geteuid());
        ::setfsgid(::getegid());
    }
    acting_as(const acting_as&) = delete;
    acting_as& operator=(const acting_as&) = delete;
};

owner_read failed(read_status status, std::string reason) { return {status, {}, std::move(reason)}; }

owner_read failed_open(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return failed(read_status::missing, "no such file");
        case ELOOP:
            return failed(read_status::unreadable, "a symbolic link");
        default:
            return failed(read_status::unreadable, std::strerror(error));
    }
}

// The folder that holds the path's last component, reached without following
// a link; the last component's name is left in `name`.
owned_fd open_parent(std::string_view path, std::string& name, int& error) {
    owned_fd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t from = 1;
    for (;;) {
        const std::size_t end = path.find('/', from);
        if (end == std::string_view::npos) {
            name = path.substr(from);
            return dir;
        }
        const std::string part(path.substr(from, end - from));
        from = end + 1;
        if (part.empty()) continue;
        // O_PATH with O_NOFOLLOW opens a link itself rather than fail: the
        // type of what was opened tells.
        owned_fd next(::openat(dir.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!next || ::fstat(next.get(), &st) != 0) {
            error = errno;
            return {};
        }
        if (S_ISLNK(st.st_mode)) {
            error = ELOOP;
            return {};
        }
        if (!S_ISDIR(st.st_mode)) {
            error = ENOTDIR;
            return {};
        }
        dir = std::move(next);
    }
}

}  // namespace

owner_read read_as_owner(const std::string& path, const account& owner, std::size_t limit) {
    const acting_as as_owner(owner);
    std::string name;
    int error = 0;
    const owned_fd dir = open_parent(path, name, error);
    if (!dir) return failed_open(error);
    // The type first, so that no device or FIFO is ever opened; then again on
    // what was opened, in case the name was replaced in between.
    struct stat before {};
    if (::fstatat(dir.get(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return failed_open(errno);
    if (S_ISLNK(before.st_mode)) return failed_open(ELOOP);
    if (!S_ISREG(before.st_mode)) return failed(read_status::unreadable, "not a regular file");
    const owned_fd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return failed_open(errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return failed(read_status::unreadable, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return failed(read_status::unreadable, "not a regular file");
    if (st.st_uid != owner.uid) return failed(read_status::unreadable, "owned by another user");

    owner_read result{read_status::ok, std::string(limit + 1, '\0'), {}};
    std::size_t got = 0;
    while (got < result.bytes.size()) {
        const ssize_t n = ::read(file.get(), result.bytes.data() + got, result.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(read_status::unreadable, std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    result.bytes.resize(got);
    return result;
}

}  // namespace metrics::host
