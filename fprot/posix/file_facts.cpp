/*
 * Gathers what identifies an open file and whether its change time can be relied on.
 * file_system_cache::of turns a descriptor and its st_dev into an fsid and a trust flag, the
 * latter from the file system's type and the kind of block device below it, which is read from
 * /proc and /sys. key_of and folder_key hash an fsid the caller passes in, together with a file
 * handle or an inode number, while facts_of_stat only converts a stat.
 */
#include "fprot/posix/file_facts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "fprot/change_time_rule.hpp"
#include "fprot/posix/host_errors.hpp"
#include "fprot/posix/mount_source.hpp"

namespace fprot::host {
namespace {

constexpr unsigned loop_major = 7;
// Far more than any host's mount table.
constexpr std::size_t mountinfo_limit = 64u << 20;

// "1\n" or "0\n" from a file of /sys; -1 when it cannot be read.
int sys_flag(const std::string& path) {
    const handle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return -1;
    char c = 0;
    const ssize_t n = ::read(fd.get(), &c, 1);
    return n == 1 && (c == '0' || c == '1') ? c - '0' : -1;
}

// The block device of a mount whose st_dev is none (btrfs, zfs), by its source.
std::optional<dev_t> source_device(dev_t device) {
    const handle fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    const result<std::string> text = fd ? read_whole(fd, mountinfo_limit) : last_failure();
    if (!text) return std::nullopt;
    const auto source = mount_source(text.value(), ::major(device), ::minor(device));
    struct stat st;
    // The source may be a mere name, such as a zfs pool's, and no device node; the kind then stays
    // unknown.
    if (!source || ::stat(source->c_str(), &st) != 0 || !S_ISBLK(st.st_mode) || ::major(st.st_rdev) == 0)
        return std::nullopt;
    return st.st_rdev;
}

// The block device a file system is on: a partition's removable flag is its disk's.
block_device device_kind(dev_t device) {
    if (::major(device) == 0) {
        const auto source = source_device(device);
        if (!source) return block_device::unknown;  // no block device of its own
        device = *source;
    }
    // Asked after the source was put in, so btrfs on a loop device counts as loop too.
    if (::major(device) == loop_major) return block_device::loop;
    const std::string base =
        "/sys/dev/block/" + std::to_string(::major(device)) + ":" + std::to_string(::minor(device));
    int removable = sys_flag(base + "/removable");
    // A partition has no such file of its own: for 8:1 the link leads into the disk's folder, so
    // .. is the disk 8:0.
    if (removable < 0) removable = sys_flag(base + "/../removable");
    if (removable < 0) return block_device::unknown;
    return removable == 1 ? block_device::removable : block_device::fixed;
}

}  // namespace

const file_system_facts& file_system_cache::of(int fd, dev_t device) {
    const auto at = known_.find(device);
    if (at != known_.end()) return at->second;
    // If fstatfs fails, fsid 0 and trusted false are kept for the device, and later calls do not
    // ask again.
    file_system_facts facts;
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0) {
        std::memcpy(&facts.fsid, &fs.f_fsid, std::min(sizeof facts.fsid, sizeof fs.f_fsid));
        facts.trusted = change_time_trusted(static_cast<unsigned long>(fs.f_type), device_kind(device));
    }
    return known_.emplace(device, facts).first->second;
}

std::optional<file_key> key_of(int fd, std::uint64_t fsid) {
    struct {
        file_handle h;
        unsigned char bytes[MAX_HANDLE_SZ];
    } handle{};
    // Going in, this is the room for the handle; coming back, its true length, so the hash below
    // covers no unused bytes.
    handle.h.handle_bytes = MAX_HANDLE_SZ;
    int mount_id = 0;
    if (::name_to_handle_at(fd, "", &handle.h, &mount_id, AT_EMPTY_PATH) != 0) return std::nullopt;
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    // A handle is unique only within its file system, so the fsid goes into the hash as well.
    XXH3_128bits_update(&state, &fsid, sizeof fsid);
    XXH3_128bits_update(&state, &handle.h.handle_type, sizeof handle.h.handle_type);
    XXH3_128bits_update(&state, handle.h.f_handle, handle.h.handle_bytes);
    const XXH128_hash_t hash = XXH3_128bits_digest(&state);
    return file_key{hash.low64, hash.high64};
}

file_facts facts_of_stat(const struct stat& st) {
    // 2 s and 5 ns become 2000000005.
    const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
    return {static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            st.st_size,
            ns(st.st_mtim),
            ns(st.st_ctim),
            S_ISREG(st.st_mode)};
}

std::uint64_t folder_key(std::uint64_t fsid, ino_t inode) {
    const std::uint64_t both[2] = {fsid, static_cast<std::uint64_t>(inode)};
    return XXH3_64bits(both, sizeof both);
}

}  // namespace fprot::host
