// The device a file system lives on, from lines of /proc/self/mountinfo.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fprot/mount_source.hpp"

namespace {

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
        unsigned major, minor;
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

// ---- The table a walk asks ------------------------------------------------------

// A container's namespace: its root's parent is a mount of the host's, which
// the table does not hold.
constexpr const char* namespace_mounts =
    "500 400 0:60 / / rw - overlay overlay rw\n"
    "501 500 0:61 / /proc rw,nosuid shared:2 master:7 - proc proc rw\n"
    "502 500 0:62 / /mnt/nas rw - nfs4 srv:/export rw\n"
    "503 500 0:63 / /mnt/nas2 rw - tmpfs tmpfs rw\n"
    "504 503 0:64 / /mnt/nas2/deep rw - ext4 /dev/sdb1 rw\n"
    // Two at one point: the second on the first.
    "505 500 0:65 / /mnt/stack rw - tmpfs tmpfs rw\n"
    "506 505 0:66 / /mnt/stack rw - fuse.sshfs user@host: rw\n"
    // A mount on /srv/old, then one on /srv that hides it.
    "507 500 0:67 / /srv/old rw - cifs //srv/share rw\n"
    "508 500 0:68 / /srv rw - tmpfs tmpfs rw\n"
    // Names with a blank, a tab, a line break and a backslash, as the kernel escapes them.
    "509 500 0:69 / /home/ann/my\\040mnt rw - fuse sleepy rw\n"
    "510 500 0:70 / /home/ann/tab\\011line\\012end rw - fuse sleepy rw\n"
    "511 500 0:71 / /home/ann/back\\134040slash rw - fuse sleepy rw\n"
    "garbage line\n"
    "512 500 x:1 / /bad rw - ext4 /dev/sdc rw\n";

TEST(FprotMountTable, ReadsEveryWholeLineWithItsEscapesUndone) {
    const std::vector<fprot::mount_entry> entries = fprot::mount_entries(namespace_mounts);
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[1].id, 501);
    EXPECT_EQ(entries[1].parent, 500);
    EXPECT_EQ(entries[1].type, "proc");
    EXPECT_EQ(entries[2].source, "srv:/export");
    EXPECT_EQ(entries[9].mount_point, "/home/ann/my mnt");
    EXPECT_EQ(entries[10].mount_point, "/home/ann/tab\tline\nend");
    EXPECT_EQ(entries[11].mount_point, "/home/ann/back\\040slash");
}

TEST(FprotMountTable, APathMeetsTheMountsTheKernelWouldFollow) {
    const fprot::mount_table table(fprot::mount_entries(namespace_mounts));
    const struct {
        const char* name;
        const char* path;
        long holding;  // the mount the path lies on
        long at;       // the mount whose root it is, 0 for none
    } cases[] = {
        {"the root", "/", 500, 500},
        {"a folder on the root", "/etc/passwd", 500, 0},
        {"a mount point", "/proc", 501, 501},
        {"below a mount point", "/proc/self/status", 501, 0},
        {"a name that begins like a mount point", "/procs", 500, 0},
        {"a mount point that begins like another", "/mnt/nas2", 503, 503},
        {"below the longer of the two", "/mnt/nas2/x", 503, 0},
        {"a mount on a mount", "/mnt/nas2/deep/y", 504, 0},
        {"stacked mounts: the top one", "/mnt/stack", 506, 506},
        {"a mount hidden by a later one", "/srv/old/file", 508, 0},
        {"a blank in the name", "/home/ann/my mnt", 509, 509},
        {"a tab and a line break in the name", "/home/ann/tab\tline\nend", 510, 510},
        {"the escape's own text in the name", "/home/ann/back\\040slash", 511, 511},
        {"the escape's text is no name", "/home/ann/my\\040mnt", 500, 0},
    };
    for (const auto& c : cases) {
        const std::vector<const fprot::mount_entry*> chain = table.chain(c.path);
        ASSERT_FALSE(chain.empty()) << c.name;
        EXPECT_EQ(chain.front()->id, 500) << c.name;
        EXPECT_EQ(chain.back()->id, c.holding) << c.name;
        const fprot::mount_entry* at = table.at(c.path);
        EXPECT_EQ(at != nullptr ? at->id : 0, c.at) << c.name;
    }
    EXPECT_TRUE(fprot::mount_table().chain("/etc").empty());
}

TEST(FprotMountTable, TheMountPointsInAFolderAreTheOnesAPathMeets) {
    const fprot::mount_table table(fprot::mount_entries(namespace_mounts));
    const auto points = [&](const std::string& folder) {
        std::vector<std::string> found;
        for (const fprot::mount_entry* m : table.in_folder(folder)) found.push_back(m->mount_point);
        return found;
    };
    EXPECT_EQ(points("/mnt"), (std::vector<std::string>{"/mnt/nas", "/mnt/nas2", "/mnt/stack"}));
    EXPECT_EQ(points("/srv"), std::vector<std::string>{});
    EXPECT_EQ(points("/"), (std::vector<std::string>{"/proc", "/srv"}));
}
