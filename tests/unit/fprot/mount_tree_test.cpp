// The mounts a path meets, from lines of /proc/self/mountinfo, as the
// kernel follows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fprot/posix/mount_tree.hpp"

namespace {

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
    "509 500 0:69 / /home/ann/my\\040mnt rw - fuse sleepy rw\n"
    "510 500 0:70 / /home/ann/back\\134040slash rw - fuse sleepy rw\n";

TEST(FprotMountTree, APathMeetsTheMountsTheKernelWouldFollow) {
    const fprot::mount_tree tree(dos::host::mount_entries(namespace_mounts));
    const struct {
        const char* name;
        const char* path;
        unsigned long long holding;  // the mount the path lies on
        unsigned long long at;       // the mount whose root it is, 0 for none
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
        {"the escape's own text in the name", "/home/ann/back\\040slash", 510, 510},
        {"the escape's text is no name", "/home/ann/my\\040mnt", 500, 0},
    };
    for (const auto& c : cases) {
        const std::vector<const fprot::mount_entry*> chain = tree.chain(c.path);
        ASSERT_FALSE(chain.empty()) << c.name;
        EXPECT_EQ(chain.front()->id, 500u) << c.name;
        EXPECT_EQ(chain.back()->id, c.holding) << c.name;
        const fprot::mount_entry* at = tree.at(c.path);
        EXPECT_EQ(at != nullptr ? at->id : 0, c.at) << c.name;
    }
    EXPECT_TRUE(fprot::mount_tree().chain("/etc").empty());
}

TEST(FprotMountTree, TheMountPointsInAFolderAreTheOnesAPathMeets) {
    const fprot::mount_tree tree(dos::host::mount_entries(namespace_mounts));
    const auto points = [&](const std::string& folder) {
        std::vector<std::string> found;
        for (const fprot::mount_entry* m : tree.in_folder(folder)) found.push_back(m->mount_point);
        return found;
    };
    EXPECT_EQ(points("/mnt"), (std::vector<std::string>{"/mnt/nas", "/mnt/nas2", "/mnt/stack"}));
    EXPECT_EQ(points("/srv"), std::vector<std::string>{});
    EXPECT_EQ(points("/"), (std::vector<std::string>{"/proc", "/srv"}));
}

}  // namespace
