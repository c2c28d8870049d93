// Which file systems the walk goes into, by the type the mount table gives,
// and the setting that lets it into network and FUSE ones.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fprot/file_system_classes.hpp"

namespace {

using fprot::file_system_class;

// Pins down how the type string of a mount decides whether the walk goes in. class_of sorts a type
// into local, pseudo, network or fuse, read_walked_classes turns a comma-separated setting into
// the two switches for network and fuse, and why_passed_over weighs a type against such switches
// and gives a reason or nothing. A type that is not known counts as local, so a new kind of file
// system is walked and not silently left out. The tables share no state, so a row can be added
// without touching the others.
TEST(FprotFileSystemClasses, EachTypeHasItsClass) {
    const struct {
        const char* type;
        file_system_class is;
    } cases[] = {
        {"ext4", file_system_class::local},
        {"xfs", file_system_class::local},
        {"btrfs", file_system_class::local},
        {"vfat", file_system_class::local},
        {"iso9660", file_system_class::local},
        {"tmpfs", file_system_class::local},
        {"overlay", file_system_class::local},
        {"squashfs", file_system_class::local},
        {"fuseblk", file_system_class::local},
        {"fuseblk.ntfs-3g", file_system_class::local},
        {"a-type-of-tomorrow", file_system_class::local},
        {"proc", file_system_class::pseudo},
        {"sysfs", file_system_class::pseudo},
        {"devtmpfs", file_system_class::pseudo},
        {"devpts", file_system_class::pseudo},
        {"cgroup", file_system_class::pseudo},
        {"cgroup2", file_system_class::pseudo},
        {"debugfs", file_system_class::pseudo},
        {"tracefs", file_system_class::pseudo},
        {"securityfs", file_system_class::pseudo},
        {"bpf", file_system_class::pseudo},
        {"pstore", file_system_class::pseudo},
        {"configfs", file_system_class::pseudo},
        {"efivarfs", file_system_class::pseudo},
        {"fusectl", file_system_class::pseudo},
        {"mqueue", file_system_class::pseudo},
        {"hugetlbfs", file_system_class::pseudo},
        {"binfmt_misc", file_system_class::pseudo},
        {"autofs", file_system_class::pseudo},
        {"nsfs", file_system_class::pseudo},
        {"rpc_pipefs", file_system_class::pseudo},
        {"nfs", file_system_class::network},
        {"nfs4", file_system_class::network},
        {"cifs", file_system_class::network},
        {"smb3", file_system_class::network},
        {"9p", file_system_class::network},
        {"ceph", file_system_class::network},
        {"afs", file_system_class::network},
        {"virtiofs", file_system_class::network},
        {"fuse", file_system_class::fuse},
        {"fuse.sshfs", file_system_class::fuse},
        {"fuse.glusterfs", file_system_class::fuse},
        // Only the whole name, or the family and its subtype, counts.
        {"fusefs", file_system_class::local},
        {"nfsx", file_system_class::local},
        {"PROC", file_system_class::local},
    };
    // A plain prefix match would fail these rows: "fuseblk" begins with "fuse" yet is local, while
    // "fuse.sshfs" is fuse because a dot follows the family name. Letter case counts too, so
    // "PROC" does not match "proc" and falls through to local.
    for (const auto& c : cases) EXPECT_EQ(fprot::class_of(c.type), c.is) << c.type;
}

// Words are trimmed and compared without regard to case, and empty ones are dropped, so
// "network,," reports nothing unknown. A wrong word does not spoil the rest: "nfs,fuse" still
// turns fuse on and hands back "nfs", which is a type and not a class. "local" and "pseudo" are
// unknown here as well, because the setting has no say over those two classes.
TEST(FprotFileSystemClasses, TheSettingNamesTheClassesWalkedBesidesTheLocalOnes) {
    const struct {
        const char* setting;
        bool network, fuse;
        std::vector<std::string> unknown;
    } cases[] = {
        {"", false, false, {}},
        {"network", true, false, {}},
        {"fuse", false, true, {}},
        {"fuse,network", true, true, {}},
        {" Network , FUSE ", true, true, {}},
        {"network,,", true, false, {}},
        {"nfs,fuse", false, true, {"nfs"}},
        {"local, pseudo", false, false, {"local", "pseudo"}},
    };
    for (const auto& c : cases) {
        const fprot::walked_classes_setting s = fprot::read_walked_classes(c.setting);
        EXPECT_EQ(s.walked.network, c.network) << c.setting;
        EXPECT_EQ(s.walked.fuse, c.fuse) << c.setting;
        // Compares whole vectors, so the unknown words must come back in the order written and
        // without the blank after a comma.
        EXPECT_EQ(s.unknown, c.unknown) << c.setting;
    }
}

// An empty optional means the walk goes in. A switch opens its own class alone: nfs4 stays shut
// with only fuse on, and proc stays shut even with both on.
TEST(FprotFileSystemClasses, APassedOverFileSystemIsSaidByItsClassAndType) {
    const fprot::walked_classes none{}, network{.network = true}, fuse{.fuse = true};
    const struct {
        const char* type;
        fprot::walked_classes walked;
        std::optional<std::string> why;
    } cases[] = {
        {"ext4", none, std::nullopt},
        {"tmpfs", none, std::nullopt},
        {"fuseblk", none, std::nullopt},
        {"proc", none, "a pseudo file system (proc)"},
        {"proc", {.network = true, .fuse = true}, "a pseudo file system (proc)"},
        {"nfs4", none, "a network file system (nfs4)"},
        {"nfs4", fuse, "a network file system (nfs4)"},
        {"nfs4", network, std::nullopt},
        {"fuse.sshfs", none, "a FUSE file system (fuse.sshfs)"},
        {"fuse.sshfs", network, "a FUSE file system (fuse.sshfs)"},
        {"fuse.sshfs", fuse, std::nullopt},
    };
    // The two switches are printed after the type, network first, because the same type stands in
    // several rows and would not tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ(fprot::why_passed_over(c.type, c.walked), c.why)
            << c.type << " " << c.walked.network << c.walked.fuse;
}

}  // namespace
