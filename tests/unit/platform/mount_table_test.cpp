// The host's mounts from lines of /proc/self/mountinfo, and which file
// systems have their owners and modes told by someone else.
#include "platform/posix/mount_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using dos::host::mount_entries;
using dos::host::owners_told_by_others;

// Feeds literal mountinfo text to mount_entries and type names to owners_told_by_others, so the
// results don't depend on the mounts of the machine running the tests. The parsing tests cover
// which lines count as mounts, then how escapes in a mount point are decoded. The last test needs
// no mount entries, since the ownership answer is asked of the type name alone.
TEST(MountTable, EachWholeLineIsAMountWithItsIdDeviceTypeAndSource) {
    const auto mounts = mount_entries(
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "51 32 0:44 / /tmp/my\\040mount rw,nosuid,nodev - fuse.my\\040fs my\\040source rw,user_id=0\n"
        "52 22 0:48 / /short rw\n"
        "x 22 0:49 / /bad rw - ext4 /dev/sdb1 rw\n"
        "53 22 0:50 / /last rw master:3 - 9p trans rw");
    // The line without the " - " part and the one whose id is "x" are dropped, so index 2 is id
    // 53, whose line lacks a final newline. The assertion stops the test before indexing past a
    // shorter result.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].id, 22u);
    EXPECT_EQ(mounts[0].parent, 1u);
    EXPECT_EQ(mounts[0].mount_point, "/");
    EXPECT_EQ(mounts[0].major, 8u);
    EXPECT_EQ(mounts[0].minor, 2u);
    EXPECT_EQ(mounts[0].type, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/sda2");
    EXPECT_EQ(mounts[1].id, 51u);
    EXPECT_EQ(mounts[1].parent, 32u);
    EXPECT_EQ(mounts[1].mount_point, "/tmp/my mount");
    EXPECT_EQ(mounts[1].minor, 44u);
    EXPECT_EQ(mounts[1].type, "fuse.my fs");
    EXPECT_EQ(mounts[1].source, "my source");
    EXPECT_EQ(mounts[2].id, 53u);
    EXPECT_EQ(mounts[2].type, "9p");
}

// A user names the folders a FUSE mount of theirs goes on: every escape
// mountinfo makes is undone, and only those.
TEST(MountTable, AMountPointsNameIsTheFoldersWithEveryEscapeUndone) {
    // Decoding is a single pass: \134 gives a backslash, and the 040 after it stays text instead
    // of becoming a space. An escape needs three octal digits, so \08o and a cut-off \04 stay as
    // written.
    const struct {
        const char* field;
        const char* name;
    } cases[] = {
        {"/home/ann/my\\040mnt", "/home/ann/my mnt"},
        {"/home/ann/tab\\011line\\012end", "/home/ann/tab\tline\nend"},
        {"/home/ann/back\\134040slash", "/home/ann/back\\040slash"},
        {"/home/ann/not\\08octal", "/home/ann/not\\08octal"},
        {"/home/ann/cut\\04", "/home/ann/cut\\04"},
    };
    for (const auto& c : cases) {
        const auto mounts = mount_entries(std::string("60 22 0:51 / ") + c.field + " rw - fuse sleepy rw\n");
        ASSERT_EQ(mounts.size(), 1u) << c.field;
        EXPECT_EQ(mounts[0].mount_point, c.name) << c.field;
    }
}

TEST(MountTable, FuseNetworkAnd9pFileSystemsHaveTheirOwnersToldByOthers) {
    for (const char* type : {"fuse", "fuseblk", "fuse.sshfs", "virtiofs", "nfs", "nfs4", "cifs", "smb3", "9p", "ceph"})
        EXPECT_TRUE(owners_told_by_others(type)) << type;
    // fusectl and nfsd begin like listed types, so a bare prefix match would fail here.
    for (const char* type : {"ext4", "btrfs", "xfs", "tmpfs", "overlay", "fusectl", "nfsd", ""})
        EXPECT_FALSE(owners_told_by_others(type)) << type;
}

}  // namespace
