// Extended attributes and inode flags carried over to a file written anew.
#include "platform/posix/file_marks.hpp"

#include <errno.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/host.hpp"

namespace dos::host {
namespace {

// Attributes whose value is a signature or hash of the old bytes: on the new
// content they would be wrong (and the kernel's integrity checks would
// refuse the file).
bool bound_to_content(std::string_view name) { return name == "security.ima" || name == "security.evm"; }

// The whole value of one attribute; nothing when it cannot be read.
std::optional<std::vector<char>> attribute_value(const std::string& path, const char* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t length = ::getxattr(path.c_str(), name, nullptr, 0);
        if (length < 0) return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(length));
        const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew meanwhile
    }
    return std::nullopt;
}

// The flags a file's new copy takes over. The others belong to how the file
// system stores this inode (extents, inline data) or to its content (verity,
// encryption), and the new inode has its own.
constexpr unsigned flags_before_content = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                                          FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                                          FS_DIRSYNC_FL | FS_TOPDIR_FL | FS_NOCOW_FL | FS_DAX_FL | FS_PROJINHERIT_FL;
constexpr unsigned flags_after_rename = FS_IMMUTABLE_FL | FS_APPEND_FL;

// Sets the wanted ones of the flags in mask, the others of the file as they
// are; true when the file then has exactly those.
bool take_flags(int to_fd, unsigned old_flags, unsigned mask) {
    const std::optional<unsigned> now = inode_flags(to_fd);
    if (!now) return (old_flags & mask) == 0;
    if ((*now & mask) == (old_flags & mask)) return true;
    int wanted = static_cast<int>((*now & ~mask) | (old_flags & mask));
    if (::ioctl(to_fd, FS_IOC_SETFLAGS, &wanted) != 0) return false;
    const std::optional<unsigned> after = inode_flags(to_fd);
    return after && (*after & mask) == (old_flags & mask);
}

}  // namespace

bool copy_extended_attributes(int from_fd, int to_fd) {
    const std::string from = descriptor_path(from_fd);
    const ssize_t length = ::listxattr(from.c_str(), nullptr, 0);
    if (length < 0) return errno == ENOTSUP;  // a file system without attributes has none to keep
    std::vector<char> names(static_cast<std::size_t>(length) + 1);
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size() - 1);
    if (got < 0) return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); i += std::strlen(&names[i]) + 1) {
        const char* name = &names[i];
        if (bound_to_content(name)) continue;
        const auto value = attribute_value(from, name);
        if (!value || ::fsetxattr(to_fd, name, value->data(), value->size(), 0) != 0) return false;
    }
    return true;
}

std::optional<unsigned> inode_flags(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return static_cast<unsigned>(flags);
    // A file system that keeps no flags: there are none to keep.
    if (errno == ENOTTY || errno == ENOTSUP || errno == EINVAL) return 0u;
    return std::nullopt;
}

bool take_flags_before_content(int to_fd, unsigned old_flags) {
    return take_flags(to_fd, old_flags, flags_before_content);
}

bool take_flags_after_rename(int to_fd, unsigned old_flags) { return take_flags(to_fd, old_flags, flags_after_rename); }

}  // namespace dos::host
