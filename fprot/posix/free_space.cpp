#include "fprot/posix/free_space.hpp"

#include <errno.h>
#include <sys/statvfs.h>

#include <cstring>

namespace fprot::host {
namespace {

// A folder for each file a daemon's thread scans at once, with room for what
// it unpacks of a small one: far more than a folder a thread needs.
constexpr unsigned long long least_bytes = 1ULL << 20;
constexpr unsigned long long least_inodes = 64;

}  // namespace

result<void> room_for_scans(const std::string& folder) {
    struct statvfs fs;
    if (::statvfs(folder.c_str(), &fs) != 0) return failed(std::string("cannot be looked at: ") + std::strerror(errno));
    const unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    if (bytes < least_bytes) return failed("has only " + std::to_string(bytes / 1024) + " KiB free");
    // A file system with no count of inodes (btrfs) has no such limit.
    if (fs.f_files > 0 && fs.f_favail < least_inodes)
        return failed("has only " + std::to_string(fs.f_favail) + " inodes free");
    return {};
}

}  // namespace fprot::host
