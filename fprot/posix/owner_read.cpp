// Reading a file another user owns, as that user would be expected to have
// written it, for cadensav-metrics: with that user's file-system identity,
// never through a link, only a regular file of that owner, and no more bytes
// than asked for.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "fprot/host.hpp"
#include "fprot/posix/host_errors.hpp"

namespace fprot::host {
namespace {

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

failure not_regular() { return failed("not a regular file"); }

failure open_failure(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return failed(failure::kind::absent, "no such file");
        case ELOOP:
            return failed(failure::kind::link, "a symbolic link");
        default:
            return failure_of(error);
    }
}

// The folder that holds the path's last component, reached without following
// a link; the last component's name is left in `name`.
result<handle> open_parent(std::string_view path, std::string& name) {
    handle dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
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
        handle next(::openat(dir.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!next || ::fstat(next.get(), &st) != 0) return open_failure(errno);
        if (S_ISLNK(st.st_mode)) return open_failure(ELOOP);
        if (!S_ISDIR(st.st_mode)) return open_failure(ENOTDIR);
        dir = std::move(next);
    }
}

}  // namespace

result<std::string> read_as_owner(const std::string& path, const account& owner, std::size_t limit) {
    const acting_as as_owner(owner);
    std::string name;
    const result<handle> dir = open_parent(path, name);
    if (!dir) return dir.fault();
    // The type first, so that no device or FIFO is ever opened; then again on
    // what was opened, in case the name was replaced in between.
    struct stat before {};
    if (::fstatat(dir->get(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return open_failure(errno);
    if (S_ISLNK(before.st_mode)) return open_failure(ELOOP);
    if (!S_ISREG(before.st_mode)) return not_regular();
    const handle file(::openat(dir->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return open_failure(errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return last_failure();
    if (!S_ISREG(st.st_mode)) return not_regular();
    if (st.st_uid != owner.uid) return failed("owned by another user");
    return read_whole(file, limit);
}

result<void> drop_supplementary_groups() {
    if (::geteuid() != 0 || ::setgroups(0, nullptr) == 0) return {};
    return last_failure();
}

}  // namespace fprot::host
