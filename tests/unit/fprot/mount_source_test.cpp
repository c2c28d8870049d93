// The device a file system lives on, from lines of /proc/self/mountinfo.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fprot/posix/mount_source.hpp"

namespace {

// The number of fields before the lone "-" varies: the zfs line has two optional ones, the line
// with the blank in its name has none. So the source can be found only by counting from the dash,
// as the second field after it. The blank itself is written as the octal escape \040.
constexpr const char* mountinfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "40 22 0:45 /@home /home rw,relatime shared:20 - btrfs /dev/nvme0n1p3 rw,ssd,subvol=/@home\n"
    "41 22 0:46 / /tank/data rw,xattr shared:21 master:3 - zfs tank/data rw,xattr,noacl\n"
    "42 22 0:47 / /mnt/my\\040disk rw - btrfs /dev/disk/by-label/my\\040disk rw\n"
    "43 22 0:26 / /tmp rw,nosuid - tmpfs tmpfs rw,size=1024k\n"
    "44 22 0:48 / /short rw\n"
    "45 22 0:49 / /mnt/again rw - btrfs /dev/sdb1 rw\n"
    "46 22 0:49 / /mnt/twice rw - btrfs /dev/sdc1 rw\n";

TEST(FprotMountSource, FindsTheSourceOfTheMountOfADeviceNumber) {
    const struct {
        const char* name;
        // Both numbers must match: 0:45 is in the table, so 1:45 has to find nothing.
        unsigned major, minor;
        // The source comes unescaped and need not be a device path, as tank/data and tmpfs show.
        // It is empty when no line matches, or when the matching line ends before its dash.
        std::optional<std::string> source;
    } cases[] = {
        {"a partition", 8, 2, "/dev/sda2"},
        {"a btrfs subvolume", 0, 45, "/dev/nvme0n1p3"},
        {"a zfs dataset, no device", 0, 46, "tank/data"},
        {"a source with a space", 0, 47, "/dev/disk/by-label/my disk"},
        {"tmpfs", 0, 26, "tmpfs"},
        {"a line cut short", 0, 48, std::nullopt},
        {"mounted twice: the first", 0, 49, "/dev/sdb1"},
        {"no such mount", 0, 99, std::nullopt},
        {"the minor alone does not match", 1, 45, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::mount_source(mountinfo, c.major, c.minor), c.source) << c.name;
}

}  // namespace
